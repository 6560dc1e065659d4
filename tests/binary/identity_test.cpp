// The effect's exact output over long runs: every float that reaches the two outputs, in
// every filter order, sweep waveform and processing entry, for block sizes from 1 to 4096,
// folded into one digest per case. The digests were recorded from the library before its
// block loop was rewritten for speed; a faster loop must give the same samples, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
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

// About a million samples: several full sweep cycles at the fastest sweep, and thousands of
// blocks of every size below.
constexpr std::size_t kSamples = std::size_t{1} << 20;
constexpr float kSlowestSweep = 1.0F;
constexpr float kFastestSweep = 0.0F;  // SweepTime 0: phase steps that pass the table's ends

// One change a host makes between two blocks: a parameter, or a program switch.
struct Change {
  std::size_t at;  // applied before the first block that starts at or after this sample
  std::int32_t index;
  float value;
  bool program = false;  // `value` is then the program number
};

enum class Input {
  kNoise,          // ±0.5 white noise
  kFullScale,      // ±1 white noise, so that a sharp resonance drives the limiter
  kHostileBursts,  // noise with NaN, infinity and absurd values every 100 000 samples
};

// One way of calling the plug-in for the whole run.
enum class Call {
  kReplacing512,
  kReplacing1,
  kAccumulatingCycled,  // process adding into prefilled outputs, cycling block sizes
  kInPlaceCycled,       // processReplacing with the input buffer as the first output
  kCount
};

const char* callName(Call call) {
  switch (call) {
    case Call::kReplacing512:
      return "Replacing512";
    case Call::kReplacing1:
      return "Replacing1";
    case Call::kAccumulatingCycled:
      return "AccumulatingCycled";
    case Call::kInPlaceCycled:
      return "InPlaceCycled";
    case Call::kCount:
      break;
  }
  return "?";
}

struct Case {
  const char* name;
  Input input;
  std::vector<Change> changes;  // those at 0 set up the instance before the first block
  std::uint64_t digests[static_cast<int>(Call::kCount)];
};

const std::vector<std::size_t> kCycledBlocks = {1, 7, 64, 4096, 3, 500};

std::vector<float> inputOf(Input input) {
  if (input == Input::kFullScale) return zemtest::noise(kSamples, 1.0F, 21);
  std::vector<float> x = zemtest::noise(kSamples, 0.5F, 17);
  if (input == Input::kHostileBursts) {
    const float bursts[] = {std::numeric_limits<float>::quiet_NaN(),
                            std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(),
                            1e30F,
                            -3e38F,
                            1e20F,
                            std::numeric_limits<float>::denorm_min()};
    std::size_t b = 0;
    for (std::size_t at = 33333; at < kSamples; at += 100000) {
      x[at] = bursts[b % std::size(bursts)];
      x[at + 1] = bursts[(b + 3) % std::size(bursts)];
      ++b;
    }
  }
  return x;
}

void apply(const LoadedPlugin& plugin, const Change& change) {
  if (change.program) {
    plugin.setProgram(static_cast<vst::int32>(change.value));
  } else {
    plugin.set(change.index, change.value);
  }
}

// Runs the whole input through a fresh instance and digests both outputs.
std::uint64_t digestOf(const Case& c, Call call) {
  const LoadedPlugin plugin;
  vst::AEffect* effect = plugin.effect();
  const std::vector<float> input = inputOf(c.input);

  Stereo out{std::vector<float>(kSamples, 0.0F), std::vector<float>(kSamples, 0.0F)};
  std::vector<std::size_t> blocks = kCycledBlocks;
  if (call == Call::kReplacing512) blocks = {512};
  if (call == Call::kReplacing1) blocks = {1};
  if (call == Call::kAccumulatingCycled) {
    out.left = zemtest::noise(kSamples, 0.25F, 5);
    out.right = zemtest::noise(kSamples, 0.25F, 6);
  }
  if (call == Call::kInPlaceCycled) out.left = input;

  std::size_t next = 0;
  std::size_t start = 0;
  for (std::size_t b = 0; start < kSamples; ++b) {
    while (next < c.changes.size() && c.changes[next].at <= start) apply(plugin, c.changes[next++]);
    const std::size_t n = std::min(blocks[b % blocks.size()], kSamples - start);
    float* ins[] = {const_cast<float*>(input.data()) + start};
    if (call == Call::kInPlaceCycled) ins[0] = out.left.data() + start;
    float* outs[] = {out.left.data() + start, out.right.data() + start};
    const auto frames = static_cast<vst::int32>(n);
    if (call == Call::kAccumulatingCycled) {
      effect->process(effect, ins, outs, frames);
    } else {
      effect->processReplacing(effect, ins, outs, frames);
    }
    start += n;
  }

  zemtest::Digest digest;
  digest.add(out.left);
  digest.add(out.right);
  return digest.value();
}

const Case kCases[] = {
    {"FreshInstance",  // four poles, sine sweep
     Input::kNoise,
     {},
     {0x34162763a41281a1ULL, 0x34162763a41281a1ULL, 0x702c165e7ac89899ULL, 0x34162763a41281a1ULL}},
    {"FourPoleTriangle",
     Input::kNoise,
     {{0, kSweep, kSweepTriangleValue}, {0, kSweepRange, 0.7F}, {0, kSweepTime, 0.05F}},
     {0xe7a4314f37aa25f1ULL, 0xe7a4314f37aa25f1ULL, 0x0cddca33def2fff7ULL, 0xe7a4314f37aa25f1ULL}},
    {"FourPoleSweepOff",
     Input::kNoise,
     {{0, kSweep, kSweepOffValue}, {0, kResonance, 0.7F}, {0, kFres, 0.6F}, {500000, kFres, 0.3F}},
     {0xa9ca38f61de6a6a5ULL, 0x82e0415793dacfedULL, 0xf723b4145f1d6950ULL, 0x069729830ec8a869ULL}},
    {"TwoPoleSine",
     Input::kNoise,
     {{0, kPoles, kTwoPolesValue}, {0, kResonance, 0.4F}, {0, kSweepTime, 0.08F}},
     {0x3e4002c34b715d85ULL, 0x3e4002c34b715d85ULL, 0x50b990e56df5e380ULL, 0x3e4002c34b715d85ULL}},
    {"TwoPoleTriangle",
     Input::kNoise,
     {{0, kPoles, kTwoPolesValue}, {0, kSweep, kSweepTriangleValue}, {0, kResonance, 0.6F}},
     {0x96104e27888d1c31ULL, 0x96104e27888d1c31ULL, 0x206647aef16bdb67ULL, 0x96104e27888d1c31ULL}},
    {"TwoPoleSweepOff",
     Input::kNoise,
     {{0, kPoles, kTwoPolesValue},
      {0, kSweep, kSweepOffValue},
      {0, kResonance, 0.5F},
      {0, kFres, 0.4F}},
     {0x54174e7c9961f6a5ULL, 0x54174e7c9961f6a5ULL, 0x86d5be14272176dfULL, 0x54174e7c9961f6a5ULL}},
    // Two poles to four reads the second section's ring slots as four poles left them;
    // with the sweep off, the second section's coefficients stay as they were.
    {"PoleSwitches",
     Input::kNoise,
     {{0, kSweepTime, 0.1F},
      {150000, kPoles, kTwoPolesValue},
      {300001, kPoles, kFourPolesValue},
      {450000, kPoles, kTwoPolesValue},
      {600000, kSweep, kSweepOffValue},
      {650000, kPoles, kFourPolesValue},
      {800000, kPoles, kTwoPolesValue},
      {900000, kSweep, kSweepTriangleValue},
      {950000, kPoles, kFourPolesValue}},
     {0x708bd6c2fe675669ULL, 0x84a8a41602b9c09dULL, 0xca984cfff3f5cb32ULL, 0x8e2c988755079269ULL}},
    {"MixAndPan",
     Input::kNoise,
     {{0, kMix, 0.35F},
      {0, kPan, 0.8F},
      {400000, kPan, 0.1F},
      {400000, kMix, 0.8F},
      {700000, kPoles, kTwoPolesValue},
      {700000, kPan, 0.3F},
      {850000, kPan, 1.0F}},
     {0x2e8139c10de0c14fULL, 0x5216612a8a7b6fb1ULL, 0xb9f4e6d0ddda3df6ULL, 0x0f0e3cae89c653c8ULL}},
    {"LimiterAtSharpestResonance",
     Input::kFullScale,
     {{0, kResonance, 1.0F},
      {0, kQ, 1.0F},
      {0, kFres, 0.1F},
      {0, kSweepRange, 1.0F},
      {600000, kPoles, kTwoPolesValue},
      {600000, kResonance, 1.0F}},
     {0xc3d25a68f24fd381ULL, 0x1c32720a9f158a1dULL, 0x118177a7a1deeb8bULL, 0x591668b05588b389ULL}},
    {"FastestSine",
     Input::kNoise,
     {{0, kSweepTime, kFastestSweep}, {0, kSweepRange, 1.0F}, {0, kResonance, 0.6F}},
     {0xb6e365574801e769ULL, 0xb6e365574801e769ULL, 0x58c1d54e63ed06b8ULL, 0xb6e365574801e769ULL}},
    {"FastestTriangle",
     Input::kNoise,
     {{0, kSweepTime, kFastestSweep},
      {0, kSweep, kSweepTriangleValue},
      {0, kSweepRange, 1.0F},
      {500000, kPoles, kTwoPolesValue},
      {500000, kResonance, 0.8F}},
     {0x14b83dfabe5b7bd1ULL, 0x0b9f8666b94b7f9dULL, 0x6af81e4cc40307a4ULL, 0x69971d52fe99dd39ULL}},
    {"HostileBursts",
     Input::kHostileBursts,
     {{0, kResonance, 0.8F}, {520000, kPoles, kTwoPolesValue}, {780000, kSweep, kSweepOffValue}},
     {0xb0b68e040f66373dULL, 0x192055f49c8843c5ULL, 0xe35deba52ea99950ULL, 0xf20f69bf0dafdd85ULL}},
    // Controls moving while the sweep runs: every change redesigns the filter between steps.
    {"MovingControls",
     Input::kNoise,
     {{0, kSweepTime, 0.05F},
      {100000, kFres, 0.3F},
      {200000, kResonance, 0.9F},
      {300000, kQ, 0.7F},
      {400000, kSweepRange, 0.5F},
      {500000, kSweepTime, kSlowestSweep},
      {600000, kSweep, kSweepTriangleValue},
      {700000, 3, 3.0F, true},
      {800000, kSweepRange, 0.0F},
      {900000, kFres, 0.8F}},
     {0xfb6f898cf6e53f1dULL, 0xc26eb56b2cd81291ULL, 0x5f81293809449f12ULL, 0x17f1c66aac1df1b1ULL}},
    // A sweep over no range: the cutoff steps in place.
    {"SweepWithoutRange",
     Input::kNoise,
     {{0, kSweepRange, 0.0F},
      {0, kSweepTime, 0.03F},
      {500000, kSweep, kSweepTriangleValue},
      {750000, kPoles, kTwoPolesValue}},
     {0x192eeb789f097c1dULL, 0xacf94c3e6f781ac1ULL, 0x79b27d035740a09dULL, 0x466241f649ca15a1ULL}},
};

struct LongRun {
  const Case* c;
  Call call;
};

void PrintTo(const LongRun& run, std::ostream* os) {
  *os << run.c->name << " " << callName(run.call);
}

std::vector<LongRun> allRuns() {
  std::vector<LongRun> runs;
  for (const Case& c : kCases) {
    for (int call = 0; call < static_cast<int>(Call::kCount); ++call) {
      runs.push_back({&c, static_cast<Call>(call)});
    }
  }
  return runs;
}

class Identity : public ::testing::TestWithParam<LongRun> {};

TEST_P(Identity, SamplesAreAsRecorded) {
  const LongRun& run = GetParam();
  const std::uint64_t expected = run.c->digests[static_cast<int>(run.call)];
  const std::uint64_t actual = digestOf(*run.c, run.call);
  EXPECT_EQ(actual, expected) << run.c->name << " " << callName(run.call) << ": 0x" << std::hex
                              << actual << "ULL";
}

INSTANTIATE_TEST_SUITE_P(LongRuns, Identity, ::testing::ValuesIn(allRuns()),
                         [](const ::testing::TestParamInfo<LongRun>& info) {
                           return std::string(info.param.c->name) + "_" + callName(info.param.call);
                         });

}  // namespace
