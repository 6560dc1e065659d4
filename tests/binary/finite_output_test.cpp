// Whatever arrives at the input and whatever values the host stored, the effect hands
// the host finite samples within ±1: one NaN or infinity on a host's bus would poison
// every plug-in mixed after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/support/digest.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/signals.h"

namespace {

using zemtest::LoadedPlugin;
using zemtest::Stereo;

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kLargest = std::numeric_limits<float>::max();
constexpr float kDenormal = std::numeric_limits<float>::denorm_min();
constexpr std::size_t kLength = 6000;

// An input that no audio signal holds, mixed into ordinary noise from sample 1000 on.
struct Input {
  const char* name;
  float value;   // every 97th sample from 1000 on, or the amplitude of the noise
  bool asNoise;  // noise at that amplitude rather than single samples
};

const Input kInputs[] = {
    {"NaN", kNan, false},
    {"PlusInfinity", kInf, false},
    {"MinusInfinity", -kInf, false},
    {"LargestFloat", kLargest, false},
    {"Noise1e30", 1e30F, true},
    {"Noise1e38", 3e38F, true},
    {"DenormalNoise", kDenormal * 1000.0F, true},
};

std::vector<float> signalOf(const Input& in) {
  std::vector<float> x = zemtest::noise(kLength, 0.5F, 7);
  const std::vector<float> loud = zemtest::noise(kLength, 1.0F, 8);
  for (std::size_t k = 1000; k < kLength; ++k) {
    if (in.asNoise) {
      x[k] = in.value * loud[k];
    } else if (k % 97 == 0) {
      x[k] = in.value;
    }
  }
  return x;
}

// Parameter states, host-range ones and stored values far outside 0..1.
struct State {
  const char* name;
  std::vector<std::pair<std::int32_t, float>> sets;
};

const State kStates[] = {
    {"Default", {}},
    {"TwoPoles", {{kPoles, kTwoPolesValue}}},
    {"FastTriangle", {{kSweep, kSweepTriangleValue}, {kSweepTime, 0.0F}, {kSweepRange, 1.0F}}},
    {"SharpestResonance", {{kResonance, 1.0F}, {kQ, 1.0F}, {kFres, 0.05F}}},
    {"HalfDry", {{kMix, 0.5F}}},
    {"PanLeftTwoPoles", {{kPoles, kTwoPolesValue}, {kPan, 0.0F}}},
    {"StoredBeyondRange",
     {{kPan, 1e30F}, {kMix, -1e30F}, {kQ, 1e30F}, {kResonance, 1e30F}, {kSweepRange, 1e30F}}},
    {"StoredBeyondRangeTwoPoles", {{kPoles, kTwoPolesValue}, {kPan, -1e30F}, {kResonance, -1e30F}}},
};

struct Case {
  Input input;
  State state;
  bool accumulate;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.input.name << " into " << c.state.name << (c.accumulate ? " (process)" : "");
}

std::vector<Case> allCases() {
  std::vector<Case> cases;
  for (const Input& in : kInputs) {
    for (const State& s : kStates) {
      for (bool accumulate : {false, true}) cases.push_back({in, s, accumulate});
    }
  }
  return cases;
}

class FiniteOutput : public ::testing::TestWithParam<Case> {};

TEST_P(FiniteOutput, EverySampleIsFiniteAndWithinFullScale) {
  const Case& c = GetParam();
  LoadedPlugin plugin;
  for (const auto& [index, value] : c.state.sets) plugin.set(index, value);
  const std::vector<float> x = signalOf(c.input);

  // process adds onto what the outputs hold: start from a level, and look at what it added.
  constexpr float kPrefill = 0.25F;
  Stereo out{std::vector<float>(kLength, kPrefill), std::vector<float>(kLength, kPrefill)};
  for (std::size_t start = 0, n = 1; start < kLength; start += n, n = n * 3 % 1021 + 1) {
    n = std::min(n, kLength - start);
    float* ins[] = {const_cast<float*>(x.data() + start)};
    float* outs[] = {out.left.data() + start, out.right.data() + start};
    vst::AEffect* e = plugin.effect();
    if (c.accumulate) {
      e->process(e, ins, outs, static_cast<vst::int32>(n));
    } else {
      e->processReplacing(e, ins, outs, static_cast<vst::int32>(n));
    }
  }
  const float base = c.accumulate ? kPrefill : 0.0F;
  for (std::size_t k = 0; k < kLength; ++k) {
    for (float s : {out.left[k], out.right[k]}) {
      ASSERT_TRUE(std::isfinite(s)) << "sample " << k;
      ASSERT_LE(std::fabs(s - base), 1.0F + 1e-6F) << "sample " << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AnyInput, FiniteOutput, ::testing::ValuesIn(allCases()),
                         [](const auto& info) {
                           return std::string(info.param.input.name) + "Into" +
                                  info.param.state.name +
                                  (info.param.accumulate ? "Process" : "Replacing");
                         });

// After a block holding an absurd input the filter starts the next block from silence:
// it then plays exactly as an instance that heard silence there and was switched off.
TEST(FiniteOutput, PlaysNormallyFromTheNextBlockOn) {
  for (const Input& in : kInputs) {
    if (std::string(in.name) == "DenormalNoise") continue;  // nothing to recover from
    LoadedPlugin poisoned;
    LoadedPlugin reference;
    std::vector<float> bad = signalOf(in);
    bad.resize(2048);
    poisoned.processReplacing(bad, bad.size());
    reference.processReplacing(std::vector<float>(bad.size(), 0.0F), bad.size());
    reference.dispatch(vst::effMainsChanged, 0, 0);

    const std::vector<float> probe = zemtest::noise(4096, 0.5F, 9);
    const Stereo after = poisoned.processReplacing(probe, 256);
    const Stereo expected = reference.processReplacing(probe, 256);
    EXPECT_EQ(after.left, expected.left) << in.name;
    EXPECT_EQ(after.right, expected.right) << in.name;
  }
}

// Loud but finite input up to ±1e20 plays exactly as it always did: the recorded digests
// come from the library before silence replaced what the filter could not compute.
struct LoudCase {
  const char* name;
  std::vector<std::pair<std::int32_t, float>> sets;
  std::uint64_t digest;
};

TEST(FiniteOutput, LoudFiniteInputPlaysAsBefore) {
  const LoudCase cases[] = {
      {"Default", {}, 0x6307dc797313f165ULL},
      {"SharpestResonance", {{kResonance, 1.0F}, {kQ, 1.0F}, {kFres, 0.0F}}, 0x2f3538642a3ee10dULL},
      {"TwoPolesTriangle",
       {{kPoles, kTwoPolesValue}, {kSweep, kSweepTriangleValue}, {kSweepTime, 0.0F}},
       0xdbac9397b30df16dULL},
      {"HalfDry", {{kMix, 0.5F}, {kSweep, kSweepOffValue}}, 0x05847d59914192a1ULL},
  };
  for (const LoudCase& c : cases) {
    LoadedPlugin plugin;
    for (const auto& [index, value] : c.sets) plugin.set(index, value);
    zemtest::Digest digest;
    for (float amplitude : {1e20F, -1e20F, 3e19F, 1e10F, 1.0F}) {
      std::vector<float> x = zemtest::noise(20000, amplitude, 11);
      const Stereo out = plugin.processReplacing(x, 500);
      digest.add(out.left);
      digest.add(out.right);
    }
    RecordProperty(c.name, std::to_string(digest.value()));
    EXPECT_EQ(digest.value(), c.digest) << c.name << ": 0x" << std::hex << digest.value();
  }
}

}  // namespace
