// Whatever a host sends (values without meaning, indices far outside the table, null
// buffers, endless names) the effect stays in one piece: texts stay inside 24 bytes and
// finite input still gives finite output.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/support/loaded_plugin.h"

namespace {

using vst::int32;

constexpr std::size_t kLongestText = 24;  // bytes a text may take, its NUL included

constexpr int32 kInt32Min = std::numeric_limits<int32>::min();
constexpr int32 kInt32Max = std::numeric_limits<int32>::max();

// Every index a set can name: the parameters, the internal ones and a few of the rest.
constexpr int32 kSetIndices[] = {0,    1,    2,    3,    4, 5,  6,         7,        1111,
                                 2000, 2001, 3100, 1000, 8, -1, kInt32Min, kInt32Max};
// Every index with a text, and a few without.
constexpr int32 kTextIndices[] = {0,    1,    2,    3,    4,         5,        6,    7,
                                  1000, 1001, 1002, 1003, 1004,      1005,     1006, 1007,
                                  1008, 1009, 1111, 2000, 2001,      3100,     8,    -1,
                                  4000, 1112, 3101, 1010, kInt32Min, kInt32Max};
// The indices whose state a snapshot compares.
constexpr int32 kReadIndices[] = {0, 1, 2, 3, 4, 5, 6, 7, 1111, 2000, 2001, 3100};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

struct HostileValue {
  const char* name;
  float value;
};
const HostileValue kFiniteHostile[] = {
    {"1e30", 1e30F},   {"-1e30", -1e30F},    {"1e37", 1e37F},
    {"-1e37", -1e37F}, {"denormal", 1e-40F}, {"negative denormal", -1e-40F},
    {"-0", -0.0F},     {"2.0", 2.0F},        {"-0.5", -0.5F},
    {"5.0", 5.0F},     {"-5.0", -5.0F},      {"1e9", 1e9F},
};

// A finite test signal: two partials, a step and a click, within ±1.
std::vector<float> testSignal(std::size_t samples) {
  std::vector<float> signal(samples);
  for (std::size_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i);
    double x = 0.5 * std::sin(0.031 * t) + 0.3 * std::sin(0.47 * t);
    if (i % 700 < 40) x += 0.15;
    if (i % 1024 == 0) x = 0.99;
    signal[i] = static_cast<float>(x);
  }
  return signal;
}

::testing::AssertionResult allFinite(const zemtest::Stereo& out) {
  for (std::size_t i = 0; i < out.left.size(); ++i) {
    if (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i])) {
      return ::testing::AssertionFailure()
             << "sample " << i << " is " << out.left[i] << " / " << out.right[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// Runs both processing entries on a finite signal and checks that both stay finite.
void expectFiniteProcessing(const zemtest::LoadedPlugin& plugin, const std::string& what) {
  const std::vector<float> input = testSignal(2600);
  EXPECT_TRUE(allFinite(plugin.processReplacing(input, 256))) << what << ", processReplacing";
  zemtest::Stereo added{std::vector<float>(input.size(), 0.25F),
                        std::vector<float>(input.size(), -0.25F)};
  plugin.process(input, added, 300);
  EXPECT_TRUE(allFinite(added)) << what << ", process";
}

// Every name, label, value text and the program name: none may reach past 24 bytes.
void expectBoundedTexts(const zemtest::LoadedPlugin& plugin, const std::string& what) {
  for (int32 index : kTextIndices) {
    plugin.name(index);
    EXPECT_LE(zemtest::LoadedPlugin::writtenBytes(), kLongestText) << what << ": name " << index;
    plugin.label(index);
    EXPECT_LE(zemtest::LoadedPlugin::writtenBytes(), kLongestText) << what << ": label " << index;
    const std::string text = plugin.display(index);
    EXPECT_LE(zemtest::LoadedPlugin::writtenBytes(), kLongestText)
        << what << ": display " << index << " \"" << text << "\"";
  }
  plugin.programName();
  EXPECT_LE(zemtest::LoadedPlugin::writtenBytes(), kLongestText) << what << ": program name";
}

// What a host can read of the state.
std::vector<std::string> snapshot(const zemtest::LoadedPlugin& plugin) {
  std::vector<std::string> seen;
  for (int32 index : kReadIndices) {
    std::ostringstream line;
    line << index << " = " << std::hexfloat << plugin.get(index) << " \"" << plugin.display(index)
         << "\"";
    seen.push_back(line.str());
  }
  seen.push_back("program " + std::to_string(plugin.program()) + " \"" + plugin.programName() +
                 "\"");
  return seen;
}

}  // namespace

TEST(HostileInput, ValuesWithoutMeaningAreIgnored) {
  const float kNonFinite[] = {kNaN, -kNaN, kInf, -kInf};
  // Two instances take the same steps; one is also sent NaN and infinity on every index
  // between them. Nothing of it may show.
  zemtest::LoadedPlugin clean;
  zemtest::LoadedPlugin hit;
  const auto hitEverywhere = [&] {
    for (int32 index : kSetIndices) {
      for (float value : kNonFinite) hit.set(index, value);
    }
  };
  const auto both = [&](auto step) {
    step(clean);
    step(hit);
    hitEverywhere();
    ASSERT_EQ(snapshot(clean), snapshot(hit));
  };
  hitEverywhere();
  ASSERT_EQ(snapshot(clean), snapshot(hit));
  both([](const zemtest::LoadedPlugin& p) { p.set(kSweepRange, 0.6F); });
  both([](const zemtest::LoadedPlugin& p) { p.set(kSweep, 0.5F); });
  both([](const zemtest::LoadedPlugin& p) { p.setProgram(4); });
  both([](const zemtest::LoadedPlugin& p) { p.set(kResonance, 0.1F); });
  both([](const zemtest::LoadedPlugin& p) { p.setProgram(0); });
  both([](const zemtest::LoadedPlugin& p) { p.setProgram(4); });
  both([](const zemtest::LoadedPlugin& p) { p.set(kPoles, 1.0F); });

  // Same state, same sound.
  const std::vector<float> input = testSignal(3000);
  const zemtest::Stereo a = clean.processReplacing(input);
  const zemtest::Stereo b = hit.processReplacing(input);
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
  EXPECT_TRUE(allFinite(b));
  expectBoundedTexts(hit, "after NaN and infinity");
}

TEST(HostileInput, ExtremeValuesOnAnyIndexLeaveAWorkingEffect) {
  for (const HostileValue& v : kFiniteHostile) {
    for (int32 index : kSetIndices) {
      const std::string what = std::string("set(") + std::to_string(index) + ", " + v.name + ")";
      zemtest::LoadedPlugin plugin;
      plugin.set(index, v.value);
      expectBoundedTexts(plugin, what);
      expectFiniteProcessing(plugin, what);
      // Then run every filter order with each sweep; the hostile value stays in force
      // unless it was the one set now.
      for (float poles : {0.0F, 1.0F}) {
        for (float sweep : {0.5F, 0.9F}) {
          if (index != kPoles) plugin.set(kPoles, poles);
          if (index != kSweep) plugin.set(kSweep, sweep);
          expectFiniteProcessing(plugin, what + ", poles " + std::to_string(poles) + ", sweep " +
                                             std::to_string(sweep));
        }
      }
      expectBoundedTexts(plugin, what + ", after processing");
    }
  }
}

TEST(HostileInput, EveryExtremeOnEveryIndexInTurn) {
  zemtest::LoadedPlugin plugin;
  for (const HostileValue& v : kFiniteHostile) {
    for (int32 index : kSetIndices) plugin.set(index, v.value);
    expectBoundedTexts(plugin, std::string("everything set to ") + v.name);
    expectFiniteProcessing(plugin, std::string("everything set to ") + v.name);
  }
  // Program 0 recorded all of it; applying it again is survived as well.
  plugin.setProgram(0);
  expectBoundedTexts(plugin, "program 0 applied again");
  expectFiniteProcessing(plugin, "program 0 applied again");
  // Another program is an ordinary effect again.
  plugin.setProgram(1);
  EXPECT_EQ(plugin.get(kMix), 0.0F);
  EXPECT_EQ(plugin.get(kPan), 0.5F);
  expectFiniteProcessing(plugin, "program 1");
}

TEST(HostileInput, OutOfRangeValueTextsStayInsideTheirBounds) {
  struct Case {
    const char* name;
    int32 index;
    float value;
    const char* text;
  };
  const Case cases[] = {
      {"pan far right", kPan, 5.0F, "------------------I"},
      {"pan just beyond 1", kPan, 1.06F, "------------------I"},
      {"pan huge", kPan, 1e30F, "------------------I"},
      {"pan far left", kPan, -1.0F, "I------------------"},
      {"pan hugely negative", kPan, -1e30F, "I------------------"},
      {"sweep 2.0", kSweep, 2.0F, "i=5 f=2.000000"},
      {"sweep -0.5", kSweep, -0.5F, "i=-1 f=-0.500000"},
      {"sweep 1.1", kSweep, 1.1F, "i=3 f=1.100000"},
      {"mix 5.0", kMix, 5.0F, " 500 %"},
      {"mix -1.0", kMix, -1.0F, " -100 %"},
  };
  for (const Case& c : cases) {
    zemtest::LoadedPlugin plugin;
    plugin.set(c.index, c.value);
    EXPECT_EQ(plugin.display(c.index), c.text) << c.name;
  }
  // Huge values are cut to the 23 characters a text may have.
  for (float huge : {1e30F, -1e30F, std::numeric_limits<float>::max()}) {
    for (int32 index : {0, 1, 2, 3, 4, 5, 7}) {
      zemtest::LoadedPlugin plugin;
      plugin.set(index, huge);
      const std::string text = plugin.display(index);
      EXPECT_LE(text.size(), kLongestText - 1) << "display " << index << " of " << huge;
      EXPECT_LE(zemtest::LoadedPlugin::writtenBytes(), kLongestText)
          << "display " << index << " of " << huge;
    }
  }
}

TEST(HostileInput, NullTextPointersWriteNothing) {
  constexpr int32 kTextOps[] = {vst::effSetProgramName, vst::effGetProgramName,
                                vst::effGetParamLabel, vst::effGetParamDisplay,
                                vst::effGetParamName};
  zemtest::LoadedPlugin plugin;
  plugin.setProgramName("Kept");
  // A state in which a value text would change something: the bounds are crossed.
  plugin.set(kSweepRange, -0.5F);
  const float crossedMax = plugin.get(kFmax);
  ASSERT_LT(crossedMax, plugin.get(kFmin));
  for (int32 op : kTextOps) {
    for (int32 index : kTextIndices) {
      EXPECT_EQ(plugin.dispatch(op, index, 0, nullptr), 0) << "opcode " << op << " index " << index;
    }
  }
  EXPECT_EQ(plugin.programName(), "Kept");
  EXPECT_EQ(plugin.get(kFmax), crossedMax);
  expectFiniteProcessing(plugin, "after null text pointers");
}

TEST(HostileInput, AnEndlessProgramNameIsCut) {
  zemtest::LoadedPlugin plugin;
  plugin.setProgram(11);
  std::string name(10 * 1024, 'n');
  name.replace(0, 5, "Long ");
  plugin.setProgramName(name);
  EXPECT_EQ(plugin.programName(), name.substr(0, 23));
  EXPECT_EQ(zemtest::LoadedPlugin::writtenBytes(), kLongestText);
  plugin.setProgram(10);
  EXPECT_EQ(plugin.programName(), "ZEM Draskolien");
  plugin.setProgram(11);
  EXPECT_EQ(plugin.programName(), name.substr(0, 23));
}

// The largest floats. Q and PAN are used as factors in the four-pole path without a
// bound of their own, so these two show whether such a product can leave the float range.
TEST(HostileInput, LargestQKeepsTheFourPoleFilterFinite) {
  struct Case {
    const char* name;
    float resonance;
    float q;
  };
  const Case cases[] = {
      {"q 1e38 at the resonance floor", 0.0F, 1e38F},
      {"q 3e38", 0.25F, 3e38F},
      {"largest float q", 0.25F, std::numeric_limits<float>::max()},
  };
  for (const Case& c : cases) {
    zemtest::LoadedPlugin plugin;
    plugin.set(kResonance, c.resonance);
    plugin.set(kQ, c.q);
    EXPECT_EQ(plugin.get(kQ), c.q) << c.name;
    expectFiniteProcessing(plugin, c.name);
  }
}

TEST(HostileInput, LargestPanKeepsTheOutputFinite) {
  for (float pan :
       {std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(), -2e38F}) {
    zemtest::LoadedPlugin plugin;
    plugin.set(kPan, pan);
    EXPECT_EQ(plugin.get(kPan), pan);
    expectFiniteProcessing(plugin, "pan " + std::to_string(pan));
  }
}
