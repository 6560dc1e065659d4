// Setting and reading parameters the way a host does: through the record's set and get.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/support/loaded_plugin.h"
#include "tests/support/unknown_indices.h"

namespace {

using vst::int32;

// The indices that readout() walks. Position i here also labels entry i of both Readout vectors,
// so expectSameReadout() can name the index that moved. An index missing from this list could
// change without the no-effect tests below noticing.
constexpr int32 kAnswered[] = {kFres, kResonance, kQ,     kSweepTime, kSweepRange, kSweep,
                               kPan,  kMix,       kPoles, kFmin,      kFmax,       kFeedback};

// Everything a host can read back: every value and every value text.
struct Readout {
  // Parallel to texts: entry i of each belongs to kAnswered[i].
  std::vector<float> values;
  std::vector<std::string> texts;
};

Readout readout(const zemtest::LoadedPlugin& plugin) {
  Readout r;
  for (int32 index : kAnswered) {
    r.values.push_back(plugin.get(index));
    r.texts.push_back(plugin.display(index));
  }
  return r;
}

// Compares exactly, with no tolerance, since a write that has no effect must leave the very same
// floats. The loop is bounded by before.values alone, so both arguments must come from readout().
// EXPECT rather than ASSERT lets one run list each index that differs.
void expectSameReadout(const Readout& before, const Readout& after, const std::string& what) {
  for (std::size_t i = 0; i < before.values.size(); ++i) {
    EXPECT_EQ(before.values[i], after.values[i]) << what << ": value of index " << kAnswered[i];
    EXPECT_EQ(before.texts[i], after.texts[i]) << what << ": text of index " << kAnswered[i];
  }
}

// The report of kSweep for each mode: off, triangle, sine.
constexpr float kOffReport = 0.0F;
// Narrowed from double so that EXPECT_EQ compares against the nearest float; a float never equals
// the unrounded double here.
constexpr float kTriangleReport = static_cast<float>(0.5263157894736842);
constexpr float kSineReport = static_cast<float>(0.99);

}  // namespace

TEST(Parameters, ReportsTheValueAsStoredFloorsIncluded) {
  struct Case {
    const char* name;
    int32 index;
    float value;
    float reported;
  };
  // Resonance, Q and sweep time are raised to a floor, while the other indices give back what was
  // set, even outside 0 to 1: kQ set to 0.04 reads 0.05, but kPan set to 5.0 reads 5.0.
  const Case cases[] = {
      {"resonance 0.0 reports its floor", kResonance, 0.0F, static_cast<float>(0.03)},
      {"resonance below 0 reports its floor", kResonance, -0.4F, static_cast<float>(0.03)},
      {"resonance above the floor", kResonance, 0.7F, 0.7F},
      {"q 0.04 reports its floor", kQ, 0.04F, static_cast<float>(0.05)},
      {"q at its floor stays", kQ, 0.05F, 0.05F},
      {"sweep time 0.0 reports its floor", kSweepTime, 0.0F, static_cast<float>(0.015)},
      {"sweep time 0.01 reports its floor", kSweepTime, 0.01F, static_cast<float>(0.015)},
      {"sweep time 0.5", kSweepTime, 0.5F, 0.5F},
      {"fres above 1 as received", kFres, 1.5F, 1.5F},
      {"fres negative as received", kFres, -0.5F, -0.5F},
      {"fres 0.0", kFres, 0.0F, 0.0F},
      {"sweep range as received, not the width", kSweepRange, 1.5F, 1.5F},
      {"sweep range 0.0", kSweepRange, 0.0F, 0.0F},
      {"pan", kPan, 0.25F, 0.25F},
      {"pan outside the bar", kPan, 5.0F, 5.0F},
      {"mix", kMix, 0.3F, 0.3F},
      {"poles reports the value, not the order", kPoles, 0.53F, 0.53F},
      {"poles four-pole value", kPoles, 0.5F, 0.5F},
  };
  for (const Case& c : cases) {
    // A new instance for each case keeps one case's setting from reaching the next.
    zemtest::LoadedPlugin plugin;
    plugin.set(c.index, c.value);
    EXPECT_EQ(plugin.get(c.index), c.reported)
        << c.name << ": set(" << c.index << ", " << c.value << ")";
  }
}

TEST(Parameters, SweepReportsItsModeAndTheReportSelectsItAgain) {
  struct Case {
    float value;
    float reported;
  };
  // The values bracket both switch points: 0.34 is still off and 0.35 is triangle, 0.68 is still
  // triangle and 0.69 is sine. Each report falls inside its own band, which is why writing it back
  // selects the same mode.
  const Case cases[] = {
      {0.0F, kOffReport},       {0.2F, kOffReport},      {0.34F, kOffReport},
      {0.35F, kTriangleReport}, {0.5F, kTriangleReport}, {0.68F, kTriangleReport},
      {0.69F, kSineReport},     {0.9F, kSineReport},     {1.0F, kSineReport},
  };
  for (const Case& c : cases) {
    zemtest::LoadedPlugin plugin;
    plugin.set(kSweep, c.value);
    EXPECT_EQ(plugin.get(kSweep), c.reported) << "kSweep set to " << c.value;
    // A host that writes back what it read keeps the waveform.
    plugin.set(kSweep, plugin.get(kSweep));
    EXPECT_EQ(plugin.get(kSweep), c.reported) << "kSweep set to " << c.value << ", then its report";
  }
}

TEST(Parameters, SweepRangeReportsTheValueWhileTheBoundsStopAtTheCeiling) {
  // The three instances differ only in sweep range, so any difference in their bounds comes from
  // it.
  zemtest::LoadedPlugin atOne;
  zemtest::LoadedPlugin beyond;
  zemtest::LoadedPlugin closed;
  atOne.set(kSweepRange, 1.0F);
  beyond.set(kSweepRange, 1.5F);
  closed.set(kSweepRange, 0.0F);

  EXPECT_EQ(atOne.get(kSweepRange), 1.0F);
  EXPECT_EQ(beyond.get(kSweepRange), 1.5F);
  EXPECT_EQ(closed.get(kSweepRange), 0.0F);
  // Beyond 1.0 the sweep cannot grow any wider.
  EXPECT_EQ(beyond.get(kFmin), atOne.get(kFmin));
  EXPECT_EQ(beyond.get(kFmax), atOne.get(kFmax));
  // Equal texts for stored values 1.5 and 1.0 show that the text does not simply print the stored
  // value.
  EXPECT_EQ(beyond.display(kSweepRange), atOne.display(kSweepRange));
  // Without this, the equal bounds above would also pass if the range never opened the sweep at
  // all.
  EXPECT_LT(atOne.get(kFmin), atOne.get(kFmax));
  // A closed range holds the sweep at the base cutoff.
  EXPECT_EQ(closed.get(kFmin), closed.get(kFmax));
  // The lower bound is the same for range 0 and range 1, so the range moves only the upper one.
  EXPECT_EQ(closed.get(kFmin), atOne.get(kFmin));
  EXPECT_EQ(closed.display(kSweepRange), "f = 0");
}

TEST(Parameters, EachInstanceKeepsItsOwnSweepRange) {
  zemtest::LoadedPlugin first;
  zemtest::LoadedPlugin second;
  // Both writes come before both reads; a range shared between instances would make first read
  // 0.4.
  first.set(kSweepRange, 0.7F);
  second.set(kSweepRange, 0.4F);
  EXPECT_EQ(first.get(kSweepRange), 0.7F);
  EXPECT_EQ(second.get(kSweepRange), 0.4F);
}

TEST(Parameters, FresMovesTheBaseCutoffOnly) {
  zemtest::LoadedPlugin plugin;
  plugin.set(kFres, 0.0F);
  // The base cutoff's floor is 0.002 of half the rate; the sweep starts there.
  EXPECT_EQ(plugin.get(kFmin), static_cast<float>(0.002));
  // At a rate of 44100, for example, 0.002 of 22050 is 44.1, shown without its fraction.
  EXPECT_EQ(plugin.display(kFres), " 44 ");
  plugin.set(kFres, 0.8F);
  EXPECT_GT(plugin.get(kFmin), static_cast<float>(0.002));
  EXPECT_LT(plugin.get(kFmin), plugin.get(kFmax));
}

TEST(Parameters, IndicesWithoutASettingChangeNothingAndReadZero) {
  const std::vector<int32> kIndices = zemtest::indicesWithoutASetting();
  for (int32 index : kIndices) {
    for (float value : {0.0F, 0.77F, 1.0F, -3.0F}) {
      // Rebuilt for each index and value, so the first get runs before any set has touched the
      // instance.
      zemtest::LoadedPlugin plugin;
      const Readout before = readout(plugin);
      EXPECT_EQ(plugin.get(index), 0.0F) << "get(" << index << ") on a new instance";
      plugin.set(index, value);
      EXPECT_EQ(plugin.get(index), 0.0F) << "get(" << index << ") after set " << value;
      expectSameReadout(before, readout(plugin),
                        "set(" + std::to_string(index) + ", " + std::to_string(value) + ")");
    }
  }
}

TEST(Parameters, BoundsAndFeedbackAreReadOnly) {
  struct Case {
    const char* name;
    int32 index;
    float value;
  };
  const Case cases[] = {
      {"Fmin up", kFmin, 0.9F},      {"Fmin down", kFmin, 0.0F},
      {"Fmax down", kFmax, 0.0F},    {"Fmax up", kFmax, 1.0F},
      {"Feedback", kFeedback, 0.5F}, {"Feedback negative", kFeedback, -1.0F},
  };
  for (const Case& c : cases) {
    zemtest::LoadedPlugin plugin;
    // Opens the range so that Fmin lies below Fmax. The snapshot must follow this call, or the
    // range change itself would count as a difference.
    plugin.set(kSweepRange, 0.6F);
    const Readout before = readout(plugin);
    plugin.set(c.index, c.value);
    expectSameReadout(before, readout(plugin), c.name);
    // Absolute checks, because the before and after comparison would also pass if a wrong value
    // simply stayed the same.
    EXPECT_EQ(plugin.get(kFeedback), 0.0F) << c.name;
    EXPECT_LT(plugin.get(kFmin), plugin.get(kFmax)) << c.name;
    EXPECT_EQ(plugin.display(kFeedback), " i 0") << c.name;
  }
}
