// When the sweep moves the cutoff, as heard through the loaded plug-in.
//
// A step of the sweep changes the filter's coefficients, and with a steady input the
// output changes from the very sample on which the new coefficients apply. Each case runs
// two instances through the same history: one as the case says, the other with its sweep
// frozen at a chosen sample (sweep range 0 and the triangle: every later step lands on
// the cutoff it already has, and the set itself recomputes the same coefficients). The two
// play the same samples up to the first step taken after the freeze, and differ from it on.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/support/case_name.h"
#include "tests/support/loaded_plugin.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

using zemtest::LoadedPlugin;

// SweepTime 0 gives the sine its largest phase step, so that its very first step already
// leaves the bottom entry of the raised cosine and moves the cutoff.
constexpr float kFastestSweep = 0.0F;

constexpr float kSteadyInput = 0.25F;
constexpr std::size_t kLength = 480;

struct Event {
  enum class Kind { kSet, kSuspend };
  std::size_t at;  // applied before this sample is processed
  Kind kind;
  vst::int32 index;
  float value;
};

Event set(std::size_t at, vst::int32 index, float value) {
  return {at, Event::Kind::kSet, index, value};
}
Event suspendAt(std::size_t at) {
  return {at, Event::Kind::kSuspend, 0, 0.0F};
}

void apply(const LoadedPlugin& plugin, const Event& e) {
  if (e.kind == Event::Kind::kSuspend) {
    plugin.dispatch(vst::effMainsChanged, 0, 0);
    plugin.dispatch(vst::effMainsChanged, 0, 1);
  } else {
    plugin.set(e.index, e.value);
  }
}

void freeze(const LoadedPlugin& plugin) {
  plugin.set(kSweepRange, 0.0F);
  plugin.set(kSweep, kSweepTriangleValue);
}

// Plays a steady input through a new instance, applying the events (up to and including
// `freezeAt`, when given) and processing the samples between them in one block each.
std::vector<float> play(const std::vector<Event>& events, bool accumulate, bool frozen,
                        std::size_t freezeAt) {
  LoadedPlugin plugin;
  std::vector<Event> due;
  for (const Event& e : events) {
    if (!frozen || e.at <= freezeAt) due.push_back(e);
  }
  std::stable_sort(due.begin(), due.end(),
                   [](const Event& a, const Event& b) { return a.at < b.at; });

  std::vector<float> in(kLength, kSteadyInput);
  std::vector<float> left(kLength, 0.0F);
  std::vector<float> right(kLength, 0.0F);
  std::size_t next = 0;
  std::size_t cursor = 0;
  while (cursor < kLength) {
    while (next < due.size() && due[next].at == cursor) apply(plugin, due[next++]);
    if (frozen && cursor == freezeAt) freeze(plugin);
    std::size_t end = kLength;
    if (next < due.size()) end = std::min(end, due[next].at);
    if (frozen && freezeAt > cursor) end = std::min(end, freezeAt);
    float* ins[] = {in.data() + cursor};
    float* outs[] = {left.data() + cursor, right.data() + cursor};
    const auto frames = static_cast<vst::int32>(end - cursor);
    if (accumulate) {
      plugin.effect()->process(plugin.effect(), ins, outs, frames);
    } else {
      plugin.effect()->processReplacing(plugin.effect(), ins, outs, frames);
    }
    cursor = end;
  }
  return left;
}

std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
  std::size_t k = 0;
  while (k < a.size() && a[k] == b[k]) ++k;
  return k;
}

struct TimingCase {
  const char* name;
  std::vector<Event> events;
  std::size_t freezeAt;
  std::size_t firstChange;  // sample index (from 0) of the first step after the freeze
  bool accumulate = false;  // process instead of processReplacing
};

class SweepTimingTest : public ::testing::TestWithParam<TimingCase> {};

TEST_P(SweepTimingTest, TheCutoffMovesOnlyOnStepSamples) {
  const TimingCase& c = GetParam();
  const auto sweeping = play(c.events, c.accumulate, false, 0);
  const auto frozen = play(c.events, c.accumulate, true, c.freezeAt);
  EXPECT_EQ(firstDifference(sweeping, frozen), c.firstChange)
      << c.name << ": frozen before sample " << c.freezeAt
      << (c.accumulate ? ", process" : ", processReplacing");
}

// From construction the count runs 100 samples, then 50: steps on samples 100, 151, 202,
// 253, ... counted from 0 (the 101st, 152nd, 203rd sample).
const std::vector<Event> kFastSine = {set(0, kSweepTime, kFastestSweep)};
const std::vector<Event> kTriangleFromStart = {set(0, kSweep, kSweepTriangleValue)};
const std::vector<Event> kTwoPoleFastSine = {
    set(0, kSweepTime, kFastestSweep), set(0, kPoles, kTwoPolesValue), set(0, kResonance, 0.25F)};
const std::vector<Event> kTwoPoleTriangle = {set(0, kPoles, kTwoPolesValue),
                                             set(0, kSweep, kSweepTriangleValue)};

const TimingCase kTimingCases[] = {
    {"SineFirstStep", kFastSine, 0, 100},
    {"SineFirstStepNotEarlier", kFastSine, 99, 100},
    {"SineFirstStepItself", kFastSine, 100, 100},
    {"SineSecondStep", kFastSine, 101, 151},
    {"SineSecondStepItself", kFastSine, 151, 151},
    {"SineThirdStep", kFastSine, 152, 202},
    {"SineFourthStep", kFastSine, 203, 253},
    {"TriangleFirstStep", kTriangleFromStart, 0, 100},
    {"TriangleSecondStep", kTriangleFromStart, 101, 151},
    {"TriangleThirdStep", kTriangleFromStart, 152, 202},
    {"ProcessSineSecondStep", kFastSine, 101, 151, true},
    {"ProcessTriangleThirdStep", kTriangleFromStart, 152, 202, true},
    {"TwoPoleSineFirstStep", kTwoPoleFastSine, 0, 100},
    {"TwoPoleSineThirdStep", kTwoPoleFastSine, 152, 202},
    {"TwoPoleProcessTriangleSecondStep", kTwoPoleTriangle, 101, 151, true},
    // The default program's sine: phase steps of about 0.145 from a phase below 0.02 keep
    // the raised cosine at its bottom entry (the cutoff at the lower bound) for six steps;
    // the seventh, on sample 100 + 6 × 51, is the first one heard.
    {"DefaultProgramFirstAudibleStep", {}, 0, 406},
    // A new waveform takes over the count where the old one left it.
    {"SineToTriangleKeepsTheCount",
     {set(0, kSweepTime, kFastestSweep), set(120, kSweep, kSweepTriangleValue)},
     120,
     151},
    {"TriangleToSineKeepsTheCount",
     {set(0, kSweep, kSweepTriangleValue), set(120, kSweep, kSweepSineValue)},
     120,
     151},
    // Off for 10 samples: the count stands still and the next step comes 10 samples late.
    {"SweepOffHoldsTheCount",
     {set(0, kSweepTime, kFastestSweep), set(120, kSweep, kSweepOffValue),
      set(130, kSweep, kSweepSineValue)},
     130,
     161},
    {"SuspendKeepsTheCount", {set(0, kSweepTime, kFastestSweep), suspendAt(120)}, 120, 151},
};

INSTANTIATE_TEST_SUITE_P(Sweep, SweepTimingTest, ::testing::ValuesIn(kTimingCases),
                         zemtest::caseName);

// The countdown is not restarted by a block boundary: splitting the same history into
// blocks that end just before, on and after the step samples changes nothing.
TEST(SweepTiming, BlockBoundariesAroundStepsChangeNothing) {
  auto playInBlocks = [](const std::vector<std::size_t>& ends) {
    LoadedPlugin plugin;
    plugin.set(kSweepTime, kFastestSweep);
    std::vector<float> in(kLength, kSteadyInput);
    std::vector<float> left(kLength, 0.0F);
    std::vector<float> right(kLength, 0.0F);
    std::size_t cursor = 0;
    for (std::size_t end : ends) {
      float* ins[] = {in.data() + cursor};
      float* outs[] = {left.data() + cursor, right.data() + cursor};
      plugin.effect()->processReplacing(plugin.effect(), ins, outs,
                                        static_cast<vst::int32>(end - cursor));
      cursor = end;
    }
    return left;
  };
  const auto whole = playInBlocks({kLength});
  EXPECT_EQ(playInBlocks({99, 100, 101, 150, 151, 152, 201, 202, 203, kLength}), whole);
  EXPECT_EQ(playInBlocks({100, 151, 202, 253, kLength}), whole);
}

}  // namespace
