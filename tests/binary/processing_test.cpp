// The audio path as a host hears it: what reaches the two outputs for a given input,
// through both processing entries of the loaded plug-in, and how the effect copes with
// the buffers hosts actually hand over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/support/case_name.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/reference_filter.h"
#include "tests/support/signals.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

using zemtest::LoadedPlugin;
using zemtest::Stereo;

constexpr float kFastestSweep = 0.0F;  // SweepTime 0: the largest steps the sweep can take

constexpr double kInputOffset = 0.0001;  // added to every sample before the filter

enum class Entry { kReplacing, kAccumulating };

const char* entryName(Entry entry) {
  return entry == Entry::kReplacing ? "processReplacing" : "process";
}

// One processing call, straight through the record.
void call(const LoadedPlugin& plugin, Entry entry, float** inputs, float** outputs,
          vst::int32 frames) {
  vst::AEffect* effect = plugin.effect();
  if (entry == Entry::kReplacing) {
    effect->processReplacing(effect, inputs, outputs, frames);
  } else {
    effect->process(effect, inputs, outputs, frames);
  }
}

// Runs a whole signal in consecutive blocks whose sizes cycle through `blocks`; the
// outputs start from `prefill` on both channels (what `process` adds to).
Stereo run(const LoadedPlugin& plugin, Entry entry, const std::vector<float>& input,
           const std::vector<std::size_t>& blocks, const std::vector<float>& prefill) {
  Stereo out{prefill, prefill};
  std::vector<float> in = input;
  std::size_t start = 0;
  for (std::size_t b = 0; start < in.size(); ++b) {
    const std::size_t n = std::min(blocks[b % blocks.size()], in.size() - start);
    float* ins[] = {in.data() + start};
    float* outs[] = {out.left.data() + start, out.right.data() + start};
    call(plugin, entry, ins, outs, static_cast<vst::int32>(n));
    start += n;
  }
  return out;
}

Stereo run(const LoadedPlugin& plugin, Entry entry, const std::vector<float>& input,
           std::size_t block = 512) {
  return run(plugin, entry, input, {block}, std::vector<float>(input.size(), 0.0F));
}

using zemtest::noise;

// A fixed filter with the sweep off. Applied in an order that leaves no term of the
// previous filter order behind: Resonance and Q recompute the terms for the order just
// chosen, and Fres then derives the cutoff under the sweep-off ceiling.
struct Setting {
  bool twoPole = false;
  float fres = 0.5F;
  float resonance = 0.25F;
  float q = 0.1F;
  float pan = 0.5F;
  float mix = 0.0F;
};

void apply(const LoadedPlugin& plugin, const Setting& s) {
  plugin.set(kSweep, kSweepOffValue);
  plugin.set(kPoles, s.twoPole ? kTwoPolesValue : kFourPolesValue);
  plugin.set(kResonance, s.resonance);
  plugin.set(kQ, s.q);
  plugin.set(kFres, s.fres);
  plugin.set(kPan, s.pan);
  plugin.set(kMix, s.mix);
}

std::string describe(const Setting& s) {
  return std::string(s.twoPole ? "two-pole" : "four-pole") + " fres " + std::to_string(s.fres) +
         " res " + std::to_string(s.resonance) + " q " + std::to_string(s.q) + " pan " +
         std::to_string(s.pan) + " mix " + std::to_string(s.mix);
}

// The filter a Setting asks for, from the reference model of the design.
zemtest::reference::Design designOf(const Setting& s) {
  return zemtest::reference::designForValues(s.fres, s.resonance, s.q, !s.twoPole);
}

// Gain at zero frequency of the whole path (before mix, limiter and pan).
double dcGain(const zemtest::reference::Design& d, bool twoPole) {
  const double g1 = d.s1.g;
  const double g2 = d.s2.g;
  return twoPole ? 1.0 : 1.0 - g2 + g1 * g2;
}

// ---------------------------------------------------------------------------------------
// Silence in, a constant out: the offset added to every sample settles to its DC gain.

struct SettleCase {
  const char* name;
  Setting setting;
  Entry entry;
  double leftShare;  // of 0.0001 × the path's DC gain
  double rightShare;
};

class SettlingTest : public ::testing::TestWithParam<SettleCase> {};

TEST_P(SettlingTest, SilenceSettlesToTheOffsetTimesTheDcGain) {
  const SettleCase& c = GetParam();
  LoadedPlugin plugin;
  apply(plugin, c.setting);
  const Stereo out = run(plugin, c.entry, std::vector<float>(16384, 0.0F));

  const double settled = kInputOffset * dcGain(designOf(c.setting), c.setting.twoPole);
  const double tolerance = 1e-4 * settled;
  for (std::size_t k = out.left.size() - 64; k < out.left.size(); ++k) {
    ASSERT_NEAR(out.left[k], c.leftShare * settled, tolerance)
        << entryName(c.entry) << ", " << describe(c.setting) << ", sample " << k;
    ASSERT_NEAR(out.right[k], c.rightShare * settled, tolerance)
        << entryName(c.entry) << ", " << describe(c.setting) << ", sample " << k;
  }
}

Setting fourPole(float pan, float mix) {
  return Setting{false, 0.5F, 0.25F, 0.1F, pan, mix};
}
Setting twoPole(float pan, float mix) {
  return Setting{true, 0.5F, 0.25F, 0.1F, pan, mix};
}

const SettleCase kSettleCases[] = {
    {"FourPoleProcess", fourPole(0.5F, 0.0F), Entry::kAccumulating, 1.0, 1.0},
    {"FourPoleProcessIgnoresMix", fourPole(0.5F, 0.6F), Entry::kAccumulating, 1.0, 1.0},
    {"FourPoleReplacing", fourPole(0.5F, 0.0F), Entry::kReplacing, 1.0, 1.0},
    {"FourPoleReplacingMixesSilenceIn", fourPole(0.5F, 0.6F), Entry::kReplacing, 0.4, 0.4},
    {"FourPoleReplacingAllDry", fourPole(0.5F, 1.0F), Entry::kReplacing, 0.0, 0.0},
    {"FourPolePanQuarter", fourPole(0.25F, 0.0F), Entry::kReplacing, 1.0, 0.5},
    {"FourPoleResonantHighCutoff", Setting{false, 0.9F, 0.6F, 0.6F, 0.5F, 0.0F},
     Entry::kAccumulating, 1.0, 1.0},
    {"TwoPoleProcess", twoPole(0.5F, 0.0F), Entry::kAccumulating, 0.5, 0.5},
    {"TwoPoleReplacingIgnoresMix", twoPole(0.5F, 1.0F), Entry::kReplacing, 0.5, 0.5},
    {"TwoPolePanQuarter", twoPole(0.25F, 0.0F), Entry::kReplacing, 0.25, 0.75},
    {"TwoPoleProcessPanQuarter", twoPole(0.25F, 0.0F), Entry::kAccumulating, 0.25, 0.75},
    {"TwoPoleLowCutoff", Setting{true, 0.2F, 0.5F, 0.1F, 0.5F, 0.0F}, Entry::kReplacing, 0.5, 0.5},
};

INSTANTIATE_TEST_SUITE_P(Audio, SettlingTest, ::testing::ValuesIn(kSettleCases), zemtest::caseName);

// ---------------------------------------------------------------------------------------
// The two pan laws. Four poles: limit, then gains 2(1 − pan) and 2·pan held at 1, with
// pan 0 on the first output. Two poles: pan·t1 to the first output and (1 − pan)·t1 to
// the second, so pan 0 lands on the second. Checked against a reference instance whose
// pan exposes the unpanned signal: the centre for four poles (both gains 1), pan 1 for two.

struct PanCase {
  const char* name;
  bool twoPole;
  float pan;
  double leftGain;
  double rightGain;
};

class PanLawTest : public ::testing::TestWithParam<PanCase> {};

TEST_P(PanLawTest, ScalesTheFilteredSignalOntoTheTwoOutputs) {
  const PanCase& c = GetParam();
  const auto input = noise(6000, 0.05F, 11);
  auto prepare = [&](const LoadedPlugin& plugin, float pan) {
    plugin.set(kSweepTime, kFastestSweep);  // the default program's sine, sweeping fast
    plugin.set(kPoles, c.twoPole ? kTwoPolesValue : kFourPolesValue);
    plugin.set(kResonance, 0.25F);
    plugin.set(kPan, pan);
  };
  LoadedPlugin reference;
  prepare(reference, c.twoPole ? 1.0F : 0.5F);
  LoadedPlugin panned;
  prepare(panned, c.pan);
  const Stereo ref = run(reference, Entry::kReplacing, input);
  const Stereo out = run(panned, Entry::kReplacing, input);

  for (std::size_t k = 0; k < input.size(); ++k) {
    const double unpanned = ref.left[k];
    const double tolerance = 1e-6 * std::fabs(unpanned);
    ASSERT_NEAR(out.left[k], c.leftGain * unpanned, tolerance) << c.name << " sample " << k;
    ASSERT_NEAR(out.right[k], c.rightGain * unpanned, tolerance) << c.name << " sample " << k;
  }
}

const PanCase kPanCases[] = {
    {"FourPoleLeft", false, 0.0F, 1.0, 0.0},     {"FourPoleQuarter", false, 0.25F, 1.0, 0.5},
    {"FourPoleCentre", false, 0.5F, 1.0, 1.0},   {"FourPoleThreeQuarter", false, 0.75F, 0.5, 1.0},
    {"FourPoleRight", false, 1.0F, 0.0, 1.0},    {"TwoPoleZero", true, 0.0F, 0.0, 1.0},
    {"TwoPoleQuarter", true, 0.25F, 0.25, 0.75}, {"TwoPoleCentre", true, 0.5F, 0.5, 0.5},
    {"TwoPoleOne", true, 1.0F, 1.0, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Audio, PanLawTest, ::testing::ValuesIn(kPanCases), zemtest::caseName);

// ---------------------------------------------------------------------------------------
// The limiter, with a steady input: four poles limit before the pan, two poles after it.

struct LimitCase {
  const char* name;
  Setting setting;
  Entry entry;
  float input;
  float left;
  float right;
  double tolerance;
};

class LimiterTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(LimiterTest, HoldsEachOutputWithinOne) {
  const LimitCase& c = GetParam();
  LoadedPlugin plugin;
  apply(plugin, c.setting);
  const Stereo out = run(plugin, c.entry, std::vector<float>(8192, c.input));
  for (std::size_t k = out.left.size() - 64; k < out.left.size(); ++k) {
    ASSERT_NEAR(out.left[k], c.left, c.tolerance)
        << entryName(c.entry) << ", " << describe(c.setting) << ", input " << c.input;
    ASSERT_NEAR(out.right[k], c.right, c.tolerance)
        << entryName(c.entry) << ", " << describe(c.setting) << ", input " << c.input;
  }
}

// With MIX at 1 the four-pole result o is exactly the dry input.
const LimitCase kLimitCases[] = {
    {"FourPoleOThreeAtCentre", fourPole(0.5F, 1.0F), Entry::kReplacing, 3.0F, 1.0F, 1.0F, 0.0},
    {"FourPoleOMinusThreeAtCentre", fourPole(0.5F, 1.0F), Entry::kReplacing, -3.0F, -1.0F, -1.0F,
     0.0},
    {"FourPoleOThreeAtQuarter", fourPole(0.25F, 1.0F), Entry::kReplacing, 3.0F, 1.0F, 0.5F, 0.0},
    {"FourPoleFilteredThree", fourPole(0.5F, 0.0F), Entry::kAccumulating, 3.0F, 1.0F, 1.0F, 0.0},
    // x + 0.0001 = 3.0 and stage 1 passes DC with gain 1: t1 settles at 3.0.
    {"TwoPoleT1ThreeAtCentre", twoPole(0.5F, 0.0F), Entry::kReplacing, 2.9999F, 1.0F, 1.0F, 0.0},
    {"TwoPoleT1ThreeAtQuarter", twoPole(0.25F, 0.0F), Entry::kReplacing, 2.9999F, 0.75F, 1.0F,
     1e-4},
    {"TwoPoleT1ThreeAtQuarterProcess", twoPole(0.25F, 0.0F), Entry::kAccumulating, 2.9999F, 0.75F,
     1.0F, 1e-4},
    {"TwoPoleT1MinusThreeAtQuarter", twoPole(0.25F, 0.0F), Entry::kReplacing, -3.0001F, -0.75F,
     -1.0F, 1e-4},
};

INSTANTIATE_TEST_SUITE_P(Audio, LimiterTest, ::testing::ValuesIn(kLimitCases), zemtest::caseName);

// ---------------------------------------------------------------------------------------
// Dry/wet: only replacing four-pole processing mixes the input back in, before the limiter.

struct MixCase {
  const char* name;
  bool twoPole;
  Entry entry;
  float mix;
  double wetShare;  // of the unmixed output
  double dryShare;  // of the input sample
};

class MixTest : public ::testing::TestWithParam<MixCase> {};

TEST_P(MixTest, BlendsTheDryInputOnlyWhenReplacingFourPoles) {
  const MixCase& c = GetParam();
  const auto input = noise(4000, 0.05F, 12);
  auto prepare = [&](const LoadedPlugin& plugin, float mix) {
    plugin.set(kSweepTime, kFastestSweep);
    plugin.set(kPoles, c.twoPole ? kTwoPolesValue : kFourPolesValue);
    plugin.set(kResonance, 0.25F);
    plugin.set(kPan, c.twoPole ? 1.0F : 0.5F);
    plugin.set(kMix, mix);
  };
  LoadedPlugin wet;
  prepare(wet, 0.0F);
  LoadedPlugin mixed;
  prepare(mixed, c.mix);
  const Stereo ref = run(wet, c.entry, input);
  const Stereo out = run(mixed, c.entry, input);

  for (std::size_t k = 0; k < input.size(); ++k) {
    const double expected = c.wetShare * ref.left[k] + c.dryShare * input[k];
    ASSERT_NEAR(out.left[k], expected, 1e-6 * (std::fabs(ref.left[k]) + std::fabs(input[k])))
        << c.name << ": " << entryName(c.entry) << ", mix " << c.mix << ", sample " << k;
  }
}

const MixCase kMixCases[] = {
    {"FourPoleReplacingThirtyPercent", false, Entry::kReplacing, 0.3F, 0.7, 0.3},
    {"FourPoleReplacingAllDry", false, Entry::kReplacing, 1.0F, 0.0, 1.0},
    {"FourPoleProcessUnmixed", false, Entry::kAccumulating, 1.0F, 1.0, 0.0},
    {"TwoPoleReplacingUnmixed", true, Entry::kReplacing, 1.0F, 1.0, 0.0},
    {"TwoPoleProcessUnmixed", true, Entry::kAccumulating, 0.3F, 1.0, 0.0},
};

INSTANTIATE_TEST_SUITE_P(Audio, MixTest, ::testing::ValuesIn(kMixCases), zemtest::caseName);

// ---------------------------------------------------------------------------------------
// Adding versus storing.

struct OutputModeCase {
  const char* name;
  bool twoPole;
  float pan;
};

class OutputModeTest : public ::testing::TestWithParam<OutputModeCase> {
 protected:
  void prepare(const LoadedPlugin& plugin) const {
    plugin.set(kSweepTime, kFastestSweep);
    plugin.set(kPoles, GetParam().twoPole ? kTwoPolesValue : kFourPolesValue);
    plugin.set(kResonance, 0.25F);
    plugin.set(kPan, GetParam().pan);
  }
  const std::vector<float> input = noise(3000, 0.3F, 13);
  const std::vector<float> zeros = std::vector<float>(3000, 0.0F);
};

TEST_P(OutputModeTest, ProcessAddsOntoWhatTheOutputsHold) {
  const std::vector<float> prefill = noise(input.size(), 0.5F, 14);
  LoadedPlugin adding;
  prepare(adding);
  LoadedPlugin storing;
  prepare(storing);
  const Stereo added = run(adding, Entry::kAccumulating, input, {256}, prefill);
  const Stereo stored = run(storing, Entry::kReplacing, input, {256}, zeros);

  for (std::size_t k = 0; k < input.size(); ++k) {
    const double old = prefill[k];
    ASSERT_EQ(added.left[k], static_cast<float>(old + stored.left[k]))
        << GetParam().name << " sample " << k;
    ASSERT_EQ(added.right[k], static_cast<float>(old + stored.right[k]))
        << GetParam().name << " sample " << k;
  }
}

TEST_P(OutputModeTest, ProcessReplacingLeavesNothingOfTheOldContents) {
  std::vector<float> garbage = noise(input.size(), 100.0F, 15);
  garbage[7] = std::numeric_limits<float>::quiet_NaN();
  garbage[8] = std::numeric_limits<float>::infinity();
  LoadedPlugin ontoGarbage;
  prepare(ontoGarbage);
  LoadedPlugin ontoZeros;
  prepare(ontoZeros);
  const Stereo dirty = run(ontoGarbage, Entry::kReplacing, input, {256}, garbage);
  const Stereo clean = run(ontoZeros, Entry::kReplacing, input, {256}, zeros);
  EXPECT_EQ(dirty.left, clean.left) << GetParam().name;
  EXPECT_EQ(dirty.right, clean.right) << GetParam().name;
}

const OutputModeCase kOutputModeCases[] = {
    {"FourPoleCentre", false, 0.5F},
    {"FourPoleQuarter", false, 0.25F},
    {"TwoPoleCentre", true, 0.5F},
    {"TwoPoleQuarter", true, 0.25F},
};

INSTANTIATE_TEST_SUITE_P(Audio, OutputModeTest, ::testing::ValuesIn(kOutputModeCases),
                         zemtest::caseName);

// ---------------------------------------------------------------------------------------
// The filter state, ring position and sweep carry over from block to block: any split of
// a signal plays bit for bit as one long block, with the sweep running.

struct SweepSetting {
  const char* name;
  bool twoPole;
  float sweep;
};

const std::vector<std::size_t> kBlockPatterns[] = {
    {1}, {7}, {64}, {511}, {512}, {513}, {4096}, {1, 0, 513, 7, 0, 64, 511, 3},
};

class BlockSplitTest
    : public ::testing::TestWithParam<std::tuple<std::vector<std::size_t>, SweepSetting>> {};

TEST_P(BlockSplitTest, AnySplitPlaysAsOneBlock) {
  const std::vector<std::size_t>& blocks = std::get<0>(GetParam());
  const SweepSetting& setting = std::get<1>(GetParam());
  const auto input = noise(20000, 0.4F, 16);
  const auto prefill = noise(input.size(), 0.2F, 17);
  for (Entry entry : {Entry::kReplacing, Entry::kAccumulating}) {
    auto prepare = [&](const LoadedPlugin& plugin) {
      plugin.set(kSweepTime, kFastestSweep);
      plugin.set(kPoles, setting.twoPole ? kTwoPolesValue : kFourPolesValue);
      plugin.set(kSweep, setting.sweep);  // recomputes the terms for the order chosen
      plugin.set(kPan, 0.3F);
      plugin.set(kMix, 0.2F);
    };
    LoadedPlugin whole;
    prepare(whole);
    LoadedPlugin split;
    prepare(split);
    const Stereo one = run(whole, entry, input, {input.size()}, prefill);
    const Stereo many = run(split, entry, input, blocks, prefill);
    std::string pattern;
    for (std::size_t b : blocks) pattern += std::to_string(b) + " ";
    EXPECT_EQ(many.left, one.left)
        << entryName(entry) << ", " << setting.name << ", blocks " << pattern;
    EXPECT_EQ(many.right, one.right)
        << entryName(entry) << ", " << setting.name << ", blocks " << pattern;
  }
}

const SweepSetting kSweepSettings[] = {
    {"FourPoleSine", false, kSweepSineValue},
    {"TwoPoleTriangle", true, kSweepTriangleValue},
};

std::string blockSplitName(
    const ::testing::TestParamInfo<std::tuple<std::vector<std::size_t>, SweepSetting>>& info) {
  const auto& [blocks, setting] = info.param;
  std::string name = std::string(setting.name) + "Blocks";
  for (std::size_t b : blocks) name += "_" + std::to_string(b);
  return name;
}

INSTANTIATE_TEST_SUITE_P(Audio, BlockSplitTest,
                         ::testing::Combine(::testing::ValuesIn(kBlockPatterns),
                                            ::testing::ValuesIn(kSweepSettings)),
                         blockSplitName);

// ---------------------------------------------------------------------------------------
// Host buffers: in place, one scratch buffer for both outputs, degenerate calls.

struct InPlaceCase {
  const char* name;
  bool twoPole;
  Entry entry;
  int sharedOutput;  // the output channel that is also the input, 0 or 1
};

class InPlaceTest : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(InPlaceTest, PlaysAsWithSeparateBuffers) {
  const InPlaceCase& c = GetParam();
  const auto input = noise(2048, 0.4F, 18);
  const auto prefill = noise(input.size(), 0.2F, 19);
  auto prepare = [&](const LoadedPlugin& plugin) {
    plugin.set(kSweepTime, kFastestSweep);
    plugin.set(kPoles, c.twoPole ? kTwoPolesValue : kFourPolesValue);
    plugin.set(kResonance, 0.25F);
    plugin.set(kPan, 0.3F);
    plugin.set(kMix, 0.4F);
  };
  LoadedPlugin separate;
  prepare(separate);
  LoadedPlugin inPlace;
  prepare(inPlace);

  // The separate buffers start as the in-place ones do: the shared channel holds the input.
  std::vector<float> sepIn = input;
  std::vector<float> sepOut[2] = {prefill, prefill};
  sepOut[c.sharedOutput] = input;
  std::vector<float> ipOut[2] = {prefill, prefill};
  ipOut[c.sharedOutput] = input;

  constexpr std::size_t kBlock = 300;
  for (std::size_t start = 0; start < input.size(); start += kBlock) {
    const auto n = static_cast<vst::int32>(std::min(kBlock, input.size() - start));
    float* ins[] = {sepIn.data() + start};
    float* outs[] = {sepOut[0].data() + start, sepOut[1].data() + start};
    call(separate, c.entry, ins, outs, n);
    float* ipIns[] = {ipOut[c.sharedOutput].data() + start};
    float* ipOuts[] = {ipOut[0].data() + start, ipOut[1].data() + start};
    call(inPlace, c.entry, ipIns, ipOuts, n);
  }
  EXPECT_EQ(ipOut[0], sepOut[0]) << c.name;
  EXPECT_EQ(ipOut[1], sepOut[1]) << c.name;
}

const InPlaceCase kInPlaceCases[] = {
    {"FourPoleReplacingIntoFirst", false, Entry::kReplacing, 0},
    {"FourPoleReplacingIntoSecond", false, Entry::kReplacing, 1},
    {"FourPoleProcessIntoFirst", false, Entry::kAccumulating, 0},
    {"FourPoleProcessIntoSecond", false, Entry::kAccumulating, 1},
    {"TwoPoleReplacingIntoFirst", true, Entry::kReplacing, 0},
    {"TwoPoleReplacingIntoSecond", true, Entry::kReplacing, 1},
    {"TwoPoleProcessIntoFirst", true, Entry::kAccumulating, 0},
    {"TwoPoleProcessIntoSecond", true, Entry::kAccumulating, 1},
};

INSTANTIATE_TEST_SUITE_P(Audio, InPlaceTest, ::testing::ValuesIn(kInPlaceCases), zemtest::caseName);

TEST(HostBuffers, OneScratchBufferForBothOutputsEndsWithTheSecondOutput) {
  const auto input = noise(1500, 0.4F, 20);
  for (bool twoPole : {false, true}) {
    auto prepare = [&](const LoadedPlugin& plugin) {
      plugin.set(kSweepTime, kFastestSweep);
      plugin.set(kPoles, twoPole ? kTwoPolesValue : kFourPolesValue);
      plugin.set(kResonance, 0.25F);
      plugin.set(kPan, 0.25F);  // the two outputs differ
    };
    LoadedPlugin separate;
    prepare(separate);
    LoadedPlugin shared;
    prepare(shared);
    const Stereo ref = run(separate, Entry::kReplacing, input, 500);
    std::vector<float> in = input;
    std::vector<float> scratch(input.size(), 0.0F);
    for (std::size_t start = 0; start < input.size(); start += 500) {
      float* ins[] = {in.data() + start};
      float* outs[] = {scratch.data() + start, scratch.data() + start};
      call(shared, Entry::kReplacing, ins, outs, 500);
    }
    EXPECT_EQ(scratch, ref.right) << (twoPole ? "two-pole" : "four-pole");
    EXPECT_NE(ref.left, ref.right) << "the case must tell the outputs apart";

    // Adding both outputs into one buffer must not fail either.
    std::vector<float> accumulated(input.size(), 0.0F);
    float* ins[] = {in.data()};
    float* outs[] = {accumulated.data(), accumulated.data()};
    call(shared, Entry::kAccumulating, ins, outs, static_cast<vst::int32>(input.size()));
    for (float s : accumulated) ASSERT_TRUE(std::isfinite(s));
  }
}

// Calls that must do nothing: no output written, no state moved (the following audio,
// sweep steps included, is that of an instance that never saw the call).
struct IdleCallCase {
  const char* name;
  bool nullInputs;
  bool nullOutputs;
  bool nullInput;
  bool nullFirstOutput;
  bool nullSecondOutput;
  vst::int32 frames;
};

class IdleCallTest : public ::testing::TestWithParam<IdleCallCase> {};

TEST_P(IdleCallTest, DoesNothing) {
  const IdleCallCase& c = GetParam();
  constexpr float kUntouched = 12.5F;
  const auto probe = noise(600, 0.3F, 21);
  for (Entry entry : {Entry::kReplacing, Entry::kAccumulating}) {
    auto prepare = [](const LoadedPlugin& plugin) {
      plugin.set(kSweepTime, kFastestSweep);  // the sweep's steps show in the sound
    };
    LoadedPlugin called;
    prepare(called);
    LoadedPlugin fresh;
    prepare(fresh);

    std::vector<float> in(64, 0.7F);
    std::vector<float> left(64, kUntouched);
    std::vector<float> right(64, kUntouched);
    float* ins[] = {c.nullInput ? nullptr : in.data()};
    float* outs[] = {c.nullFirstOutput ? nullptr : left.data(),
                     c.nullSecondOutput ? nullptr : right.data()};
    call(called, entry, c.nullInputs ? nullptr : ins, c.nullOutputs ? nullptr : outs, c.frames);

    for (std::size_t k = 0; k < left.size(); ++k) {
      ASSERT_EQ(left[k], kUntouched) << c.name << ", " << entryName(entry);
      ASSERT_EQ(right[k], kUntouched) << c.name << ", " << entryName(entry);
    }
    const Stereo after = run(called, Entry::kReplacing, probe, 100);
    const Stereo expected = run(fresh, Entry::kReplacing, probe, 100);
    EXPECT_EQ(after.left, expected.left) << c.name << ", " << entryName(entry);
    EXPECT_EQ(after.right, expected.right) << c.name << ", " << entryName(entry);
  }
}

const IdleCallCase kIdleCallCases[] = {
    {"ZeroFrames", false, false, false, false, false, 0},
    {"MinusOneFrame", false, false, false, false, false, -1},
    {"MostNegativeFrames", false, false, false, false, false,
     std::numeric_limits<vst::int32>::min()},
    {"NullInputsArray", true, false, false, false, false, 64},
    {"NullOutputsArray", false, true, false, false, false, 64},
    {"NullInputChannel", false, false, true, false, false, 64},
    {"NullFirstOutput", false, false, false, true, false, 64},
    {"NullSecondOutput", false, false, false, false, true, 64},
};

INSTANTIATE_TEST_SUITE_P(Audio, IdleCallTest, ::testing::ValuesIn(kIdleCallCases),
                         zemtest::caseName);

// ---------------------------------------------------------------------------------------
// Silencing the state: the host's suspend, and a non-finite sample. Either way the audio
// that follows is that of a new instance with the same settings (the ring position the
// two differ in is not audible once every slot is silent).

struct ResetCase {
  const char* name;
  Setting setting;
  Entry entry;
};

class StateResetTest : public ::testing::TestWithParam<ResetCase> {
 protected:
  const std::vector<float> history = noise(777, 0.5F, 22);
  const std::vector<float> probe = noise(3000, 0.5F, 23);
};

TEST_P(StateResetTest, SuspendInMidStreamRestartsFromSilence) {
  const ResetCase& c = GetParam();
  LoadedPlugin suspended;
  apply(suspended, c.setting);
  LoadedPlugin fresh;
  apply(fresh, c.setting);

  run(suspended, c.entry, history, 100);
  suspended.dispatch(vst::effMainsChanged, 0, 0);
  suspended.dispatch(vst::effMainsChanged, 0, 1);
  const Stereo after = run(suspended, c.entry, probe, 256);
  const Stereo expected = run(fresh, c.entry, probe, 256);
  EXPECT_EQ(after.left, expected.left) << c.name;
  EXPECT_EQ(after.right, expected.right) << c.name;

  // With every state at 0 the first sample is the scaled input u = g1 · (x + 0.0001),
  // panned (four poles: gain 1 at the centre; two poles: half of it).
  const double u = designOf(c.setting).s1.g * (probe[0] + kInputOffset);
  const double panned = c.setting.twoPole ? 0.5 * u : u;
  EXPECT_NEAR(after.left[0], panned, 1e-5 * std::fabs(panned)) << c.name;
  EXPECT_NEAR(after.right[0], panned, 1e-5 * std::fabs(panned)) << c.name;
}

TEST_P(StateResetTest, NonFiniteSampleDoesNotSilenceTheNextBlock) {
  const ResetCase& c = GetParam();
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Poison {
    float value;
    std::size_t at;
  };
  for (const Poison& poison : {Poison{kNan, 0}, Poison{kNan, 300}, Poison{kNan, 776},
                               Poison{kInf, 300}, Poison{-kInf, 776}}) {
    LoadedPlugin poisoned;
    apply(poisoned, c.setting);
    LoadedPlugin fresh;
    apply(fresh, c.setting);

    std::vector<float> bad = history;
    bad[poison.at] = poison.value;
    run(poisoned, c.entry, bad, {bad.size()}, std::vector<float>(bad.size(), 0.0F));
    const Stereo after = run(poisoned, c.entry, probe, 256);
    const Stereo expected = run(fresh, c.entry, probe, 256);
    for (std::size_t k = 0; k < probe.size(); ++k) {
      ASSERT_TRUE(std::isfinite(after.left[k]) && std::isfinite(after.right[k]))
          << c.name << ": " << poison.value << " at " << poison.at << ", sample " << k;
    }
    EXPECT_EQ(after.left, expected.left) << c.name << ": " << poison.value << " at " << poison.at;
    EXPECT_EQ(after.right, expected.right) << c.name << ": " << poison.value << " at " << poison.at;
  }
}

const ResetCase kResetCases[] = {
    {"FourPoleReplacing", fourPole(0.5F, 0.0F), Entry::kReplacing},
    {"FourPoleProcess", fourPole(0.5F, 0.0F), Entry::kAccumulating},
    {"TwoPoleReplacing", twoPole(0.5F, 0.0F), Entry::kReplacing},
    {"TwoPoleProcess", twoPole(0.5F, 0.0F), Entry::kAccumulating},
};

INSTANTIATE_TEST_SUITE_P(Audio, StateResetTest, ::testing::ValuesIn(kResetCases),
                         zemtest::caseName);

// ---------------------------------------------------------------------------------------

TEST(LevelMeter, AnswersZeroInEveryState) {
  LoadedPlugin plugin;
  EXPECT_EQ(plugin.dispatch(vst::effGetVu), 0) << "new instance";
  std::vector<float> loud(2048);
  for (std::size_t k = 0; k < loud.size(); ++k) loud[k] = 0.9F * std::sin(0.05F * k);
  run(plugin, Entry::kReplacing, loud);
  EXPECT_EQ(plugin.dispatch(vst::effGetVu), 0) << "after a loud block";
  EXPECT_EQ(plugin.dispatch(vst::effGetVu), 0) << "asked twice";
  run(plugin, Entry::kAccumulating, std::vector<float>(512, 3.0F));
  EXPECT_EQ(plugin.dispatch(vst::effGetVu), 0) << "after a limited block through process";
  plugin.dispatch(vst::effMainsChanged, 0, 0);
  EXPECT_EQ(plugin.dispatch(vst::effGetVu), 0) << "after suspend";
}

// ---------------------------------------------------------------------------------------
// Parameter states at the edges of what the effect admits still play: finite samples
// within the limiter's range, however the sweep carries the cutoff.

struct EdgeStateCase {
  const char* name;
  std::vector<std::pair<vst::int32, float>> sets;   // before any audio
  std::vector<std::pair<vst::int32, float>> later;  // between the two entries' runs
};

class EdgeStateTest : public ::testing::TestWithParam<EdgeStateCase> {};

TEST_P(EdgeStateTest, PlaysFiniteAndLimited) {
  const EdgeStateCase& c = GetParam();
  LoadedPlugin plugin;
  for (const auto& [index, value] : c.sets) plugin.set(index, value);
  const auto input = noise(30000, 0.9F, 24);
  for (Entry entry : {Entry::kReplacing, Entry::kAccumulating}) {
    const Stereo out = run(plugin, entry, input);
    for (std::size_t k = 0; k < input.size(); ++k) {
      ASSERT_TRUE(std::isfinite(out.left[k]) && std::isfinite(out.right[k]))
          << c.name << ", " << entryName(entry) << ", sample " << k;
      ASSERT_LE(std::fabs(out.left[k]), 1.0F) << c.name << ", " << entryName(entry);
      ASSERT_LE(std::fabs(out.right[k]), 1.0F) << c.name << ", " << entryName(entry);
    }
    for (const auto& [index, value] : c.later) plugin.set(index, value);
  }
}

const EdgeStateCase kEdgeStateCases[] = {
    {"TwoPoleLeastResonance", {{kPoles, kTwoPolesValue}, {kResonance, 0.0F}}, {}},
    {"TwoPoleLeastResonanceSweepOff",
     {{kSweep, kSweepOffValue}, {kPoles, kTwoPolesValue}, {kResonance, 0.0F}},
     {}},
    {"FastestSineFullRange", {{kSweepTime, 0.0F}, {kSweepRange, 1.0F}}, {}},
    {"FastestTriangleBeyondFullRange",
     {{kSweep, kSweepTriangleValue}, {kSweepTime, 0.0F}, {kSweepRange, 1.5F}},
     {}},
    {"TriangleNegativeRange",
     {{kSweep, kSweepTriangleValue}, {kSweepTime, 0.0F}, {kSweepRange, -1.0F}},
     {}},
    {"SineNegativeRange", {{kSweepTime, 0.0F}, {kSweepRange, -1.0F}}, {}},
    // Fres at 1 with the sweep off puts the top bound above the ceiling; the sweep then
    // carries the cutoff there, and a two-pole, least resonant section lowers the ceiling.
    {"SweepAboveTheCeiling",
     {{kSweep, kSweepOffValue}, {kFres, 1.0F}, {kSweepTime, 0.0F}, {kSweep, kSweepTriangleValue}},
     {{kPoles, kTwoPolesValue}, {kResonance, 0.0F}}},
    // Switching a running sine to the triangle steps the cutoff up by 1.0 at once.
    {"TriangleFromSineMidway",
     {{kSweepTime, 0.0F}, {kSweepRange, 1.0F}},
     {{kSweep, kSweepTriangleValue}}},
    {"HighestResonanceAndQ", {{kResonance, 1.0F}, {kQ, 1.0F}, {kFres, 1.0F}}, {}},
};

INSTANTIATE_TEST_SUITE_P(Audio, EdgeStateTest, ::testing::ValuesIn(kEdgeStateCases),
                         zemtest::caseName);

}  // namespace
