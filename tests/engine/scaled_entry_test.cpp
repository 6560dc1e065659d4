// The editions' entry into the engine: the input gain taken inside the block loop, and
// whether each output holds a sample at the limiter's bound. Each case plays one engine through
// processScaled and a twin through processReplacing fed the input scaled in a pass of its own,
// block by block: the outputs bit for bit, and each output's flag exactly when a scan of what it
// holds finds a sample at ±1 or beyond (or no number).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

#include "engine/order_free_zem.h"
#include "engine/zem.h"
#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/support/case_name.h"
#include "tests/support/limit_scan.h"
#include "tests/support/signals.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

enum class Signal {
  kLoudNoise,   // clips often, at random
  kQuietNoise,  // never reaches the limiter
  kNaNInside,   // loud noise with one sample that is no number
  kInfinity,    // loud noise with one infinite sample, which ruins the filter's state
  kOnes,        // exactly ±1 in turn
  kJustUnder,   // ± the largest float under 1 in turn
};

struct Case {
  const char* name;
  float gain;
  std::int32_t block;
  bool twoPoles;
  float pan;
  float mix;
  bool sweepOff;
  Signal signal;
  int clips;  // 1: some block reaches the limit, 0: none does, -1: either
};

constexpr float kMinus18Db = 0.125892541F;
constexpr float kJustUnderOne = 0.99999994F;

const Case kCases[] = {
    {"DefaultGainBlocksOfOne", kMinus18Db, 1, false, 0.5F, 0.0F, false, Signal::kLoudNoise, -1},
    {"LoudBlocksOfOne", 4.0F, 1, false, 0.5F, 0.0F, false, Signal::kLoudNoise, 1},
    {"LoudBlocksOf16", 4.0F, 16, false, 0.5F, 0.0F, false, Signal::kLoudNoise, 1},
    {"LoudBlocksOf300", 4.0F, 300, false, 0.5F, 0.0F, false, Signal::kLoudNoise, 1},
    {"UnityGainBlocksOf64", 1.0F, 64, false, 0.5F, 0.0F, false, Signal::kLoudNoise, 1},
    {"QuietNeverClips", 1.0F, 64, false, 0.5F, 0.0F, false, Signal::kQuietNoise, 0},
    {"QuietTwoPolesNeverClip", 0.5F, 16, true, 0.3F, 0.0F, false, Signal::kQuietNoise, 0},
    {"LoudTwoPolesPannedLeft", 40.0F, 64, true, 0.2F, 0.0F, false, Signal::kLoudNoise, 1},
    {"LoudTwoPolesBlocksOfOne", 40.0F, 1, true, 0.7F, 0.0F, false, Signal::kLoudNoise, 1},
    {"LoudPannedOneSideFull", 4.0F, 64, false, 0.25F, 0.0F, false, Signal::kLoudNoise, 1},
    {"LoudPannedHardRight", 4.0F, 64, false, 1.0F, 0.0F, false, Signal::kLoudNoise, 1},
    {"LoudPannedRightBlocksOfThree", 4.0F, 3, false, 0.75F, 0.0F, false, Signal::kLoudNoise, 1},
    {"LoudBlocksOfFive", 4.0F, 5, false, 0.5F, 0.0F, false, Signal::kLoudNoise, 1},
    {"LoudTwoPolesBlocksOfSeven", 40.0F, 7, true, 0.6F, 0.0F, false, Signal::kLoudNoise, 1},
    {"NaNInputGoesSilent", 2.0F, 64, false, 0.5F, 0.0F, false, Signal::kNaNInside, -1},
    {"InfiniteInput", 2.0F, 64, false, 0.5F, 0.0F, false, Signal::kInfinity, -1},
    {"InfiniteInputTwoPoles", 2.0F, 16, true, 0.5F, 0.0F, false, Signal::kInfinity, -1},
    {"DryOnesReachTheBound", 1.0F, 32, false, 0.5F, 1.0F, true, Signal::kOnes, 1},
    {"DryJustUnderOneStaysUnder", 1.0F, 32, false, 0.5F, 1.0F, true, Signal::kJustUnder, 0},
    {"HalfDryLoud", 2.0F, 64, false, 0.5F, 0.5F, false, Signal::kLoudNoise, 1},
};

std::vector<float> signalOf(Signal signal, std::size_t n) {
  std::vector<float> x;
  switch (signal) {
    case Signal::kQuietNoise:
      return zemtest::noise(n, 0.001F, 5);
    case Signal::kOnes:
    case Signal::kJustUnder:
      x.resize(n);
      for (std::size_t i = 0; i < n; ++i) {
        const float magnitude = signal == Signal::kOnes ? 1.0F : kJustUnderOne;
        x[i] = i % 2 == 0 ? magnitude : -magnitude;
      }
      return x;
    default:
      x = zemtest::noise(n, 1.0F, 3);
      if (signal == Signal::kNaNInside) x[n / 3] = std::numeric_limits<float>::quiet_NaN();
      if (signal == Signal::kInfinity) x[n / 3] = std::numeric_limits<float>::infinity();
      return x;
  }
}

void configure(ZEM& zem, const Case& c) {
  if (c.sweepOff) zem.setParameter(kSweep, kSweepOffValue);
  zem.setParameter(kPoles, c.twoPoles ? kTwoPolesValue : kFourPolesValue);
  zem.setParameter(kPan, c.pan);
  zem.setParameter(kMix, c.mix);
  zem.CalcAB();
  zem.CalcFil();
}

class ScaledEntry : public testing::TestWithParam<Case> {};

TEST_P(ScaledEntry, PlaysThePassThenTheBlockAndFlagsAsTheScan) {
  const Case& c = GetParam();
  constexpr std::size_t kFrames = 6000;
  const std::vector<float> input = signalOf(c.signal, kFrames);
  ZEM scaled;
  ZEM twoPass;
  ASSERT_TRUE(scaled.complete() && twoPass.complete());
  configure(scaled, c);
  configure(twoPass, c);
  const auto block = static_cast<std::size_t>(c.block);
  std::vector<float> pass(block);
  std::vector<float> a1(block), a2(block), b1(block), b2(block);
  bool anyLimit = false;
  for (std::size_t at = 0; at + block <= kFrames; at += block) {
    const ZEM::AtLimit flags =
        scaled.processScaled(input.data() + at, a1.data(), a2.data(), c.block, c.gain);
    for (std::size_t i = 0; i < block; ++i) pass[i] = c.gain * input[at + i];
    float* ins[] = {pass.data()};
    float* outs[] = {b1.data(), b2.data()};
    twoPass.processReplacing(ins, outs, c.block);
    ASSERT_EQ(std::memcmp(a1.data(), b1.data(), block * sizeof(float)), 0) << "at " << at;
    ASSERT_EQ(std::memcmp(a2.data(), b2.data(), block * sizeof(float)), 0) << "at " << at;
    ASSERT_EQ(flags.first, anyAtTheBound(b1.data(), block)) << "at " << at;
    ASSERT_EQ(flags.second, anyAtTheBound(b2.data(), block)) << "at " << at;
    anyLimit = anyLimit || flags.first || flags.second;
  }
  if (c.clips >= 0) {
    EXPECT_EQ(anyLimit, c.clips == 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ScaledEntry, testing::ValuesIn(kCases), zemtest::caseName);

// The entry refuses what processReplacing refuses, and flags nothing for it.
TEST(ScaledEntry, NothingToPlayFlagsNothing) {
  ZEM zem;
  float x[4] = {1.0F, 1.0F, 1.0F, 1.0F};
  float y[4] = {};
  for (const std::int32_t frames : {0, -1, std::numeric_limits<std::int32_t>::lowest()}) {
    const ZEM::AtLimit flags = zem.processScaled(x, y, y, frames, 1.0F);
    EXPECT_FALSE(flags.first || flags.second) << frames;
  }
  const ZEM::AtLimit none = zem.processScaled(nullptr, y, y, 4, 1.0F);
  EXPECT_FALSE(none.first || none.second);
  EXPECT_FALSE(zem.processScaled(x, nullptr, y, 4, 1.0F).second);
  EXPECT_FALSE(zem.processScaled(x, y, nullptr, 4, 1.0F).first);
}

// With both outputs one buffer, the buffer holds the second output's samples, and what the
// flags say of it is what a scan of it finds, on whichever side the pan leans.
TEST(ScaledEntry, OneBufferForBothFlagsWhatItHolds) {
  struct Pan {
    bool twoPoles;
    float pan;
  };
  for (const Pan p : {Pan{false, 0.25F}, Pan{false, 0.5F}, Pan{false, 0.75F}, Pan{true, 0.25F}}) {
    ZEM zem;
    ASSERT_TRUE(zem.complete());
    zem.setParameter(kPoles, p.twoPoles ? kTwoPolesValue : kFourPolesValue);
    zem.setParameter(kPan, p.pan);
    zem.CalcAB();
    zem.CalcFil();
    const std::vector<float> input = zemtest::noise(4096, 1.0F, 11);
    std::vector<float> y(64);
    bool anyHeld = false;
    for (std::size_t at = 0; at + 64 <= input.size(); at += 64) {
      const ZEM::AtLimit flags = zem.processScaled(input.data() + at, y.data(), y.data(), 64, 8.0F);
      const bool held = anyAtTheBound(y.data(), y.size());
      ASSERT_EQ(flags.heldIn(y.data(), y.data()), held) << p.pan << " at " << at;
      anyHeld = anyHeld || held;
    }
    EXPECT_EQ(anyHeld, p.twoPoles || p.pan >= 0.5F) << p.pan;
  }
}

// The editions' engine with an input gain plays what it played when the gain was a pass of
// its own over the input, in pieces of 256 frames, before the block loop: bit for bit, at any
// block size, an infinite sample among the input included (its ruined state is cleared at
// the end of the piece it fell in).
struct GainCase {
  const char* name;
  std::uint32_t block;
  float gain;
};

const GainCase kGainCases[] = {
    {"BlocksOfOne", 1, kMinus18Db},     {"BlocksOf100", 100, kMinus18Db},
    {"BlocksOf256", 256, 2.0F},         {"BlocksOf1000", 1000, 2.0F},
    {"BlocksOf4096", 4096, kMinus18Db}, {"UnityGainBlocksOf1000", 1000, 1.0F},
};

class GainInTheLoop : public testing::TestWithParam<GainCase> {};

TEST_P(GainInTheLoop, PlaysAsTheSeparatePassDid) {
  const GainCase& c = GetParam();
  constexpr std::size_t kFrames = 3 * 4096;
  std::vector<float> input = zemtest::noise(kFrames, 1.0F, 9);
  input[kFrames / 2 + 77] = std::numeric_limits<float>::infinity();
  OrderFreeZEM inLoop;
  OrderFreeZEM byPass;  // unity gain, fed the scaled input piece by piece
  ASSERT_TRUE(inLoop.ready() && byPass.ready());
  inLoop.setInputGain(c.gain);
  constexpr std::uint32_t kPiece = 256;
  const std::uint32_t piece = c.gain == 1.0F ? c.block : kPiece;
  std::vector<float> a1(c.block), a2(c.block), b1(c.block), b2(c.block), scaled(kPiece);
  for (std::size_t at = 0; at + c.block <= kFrames; at += c.block) {
    const ZEM::AtLimit flags = inLoop.process(input.data() + at, a1.data(), a2.data(), c.block);
    for (std::uint32_t done = 0; done < c.block; done += piece) {
      const std::uint32_t n = std::min(piece, c.block - done);
      scaled.resize(n);
      for (std::uint32_t i = 0; i < n; ++i) scaled[i] = c.gain * input[at + done + i];
      byPass.process(scaled.data(), b1.data() + done, b2.data() + done, n);
    }
    ASSERT_EQ(std::memcmp(a1.data(), b1.data(), c.block * sizeof(float)), 0) << "at " << at;
    ASSERT_EQ(std::memcmp(a2.data(), b2.data(), c.block * sizeof(float)), 0) << "at " << at;
    ASSERT_EQ(flags.first, anyAtTheBound(b1.data(), c.block)) << "at " << at;
    ASSERT_EQ(flags.second, anyAtTheBound(b2.data(), c.block)) << "at " << at;
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, GainInTheLoop, testing::ValuesIn(kGainCases), zemtest::caseName);

}  // namespace
