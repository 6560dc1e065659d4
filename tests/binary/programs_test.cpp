// The bank of 16 programs as a host uses it: selecting, renaming, and every parameter
// change staying with the program it was made on.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "params/modes.h"
#include "params/parameter_index.h"
#include "tests/support/loaded_plugin.h"

namespace {

using vst::int32;

constexpr int32 kPrograms = 16;
const std::string kStartName = "ZEM Draskolien";

// What every program holds until a host changes it, as the effect reports it.
struct Reported {
  int32 index;
  float value;
};
constexpr Reported kStartValues[] = {
    {kFres, 0.25F},     {kResonance, 0.25F}, {kQ, 0.1F},
    {kSweepTime, 0.2F}, {kSweepRange, 0.2F}, {kSweep, static_cast<float>(0.99)},  // the sine sweep
    {kPan, 0.5F},       {kMix, 0.0F},  // a new program plays the filter alone
    {kPoles, 0.0F},     {kFeedback, 0.0F},
};

void expectStartValues(const zemtest::LoadedPlugin& plugin, const std::string& what) {
  for (const Reported& r : kStartValues) {
    EXPECT_EQ(plugin.get(r.index), r.value) << what << ": index " << r.index;
  }
}

}  // namespace

TEST(Programs, ANewInstanceRunsProgramZero) {
  zemtest::LoadedPlugin plugin;
  EXPECT_EQ(plugin.program(), 0);
  EXPECT_EQ(plugin.programName(), kStartName);
  expectStartValues(plugin, "new instance");
  EXPECT_EQ(plugin.display(kSweepTime), "4000");
  EXPECT_EQ(plugin.display(kMix), " 0 %");
}

TEST(Programs, EveryProgramStartsTheSame) {
  zemtest::LoadedPlugin plugin;
  for (int32 p = 0; p < kPrograms; ++p) {
    plugin.setProgram(p);
    ASSERT_EQ(plugin.program(), p);
    EXPECT_EQ(plugin.programName(), kStartName) << "program " << p;
    expectStartValues(plugin, "program " + std::to_string(p));
  }
}

TEST(Programs, NamesStayWithTheirProgram) {
  zemtest::LoadedPlugin plugin;
  plugin.setProgram(3);
  plugin.setProgramName("Slow Sweep");
  EXPECT_EQ(plugin.programName(), "Slow Sweep");
  plugin.setProgram(4);
  EXPECT_EQ(plugin.programName(), kStartName);
  plugin.setProgramName("Fast");
  plugin.setProgram(3);
  EXPECT_EQ(plugin.programName(), "Slow Sweep");
  plugin.setProgram(4);
  EXPECT_EQ(plugin.programName(), "Fast");
  for (int32 p : {0, 1, 2, 5, 15}) {
    plugin.setProgram(p);
    EXPECT_EQ(plugin.programName(), kStartName) << "program " << p;
  }
}

TEST(Programs, NamesKeepAtMostTwentyThreeCharacters) {
  struct Case {
    const char* name;
    std::string given;
    std::string kept;
  };
  const std::string twentyThree = "Resonant Sweep Number 1";  // 23 characters
  const std::string forty = "0123456789abcdefghijABCDEFGHIJ0123456789";
  const Case cases[] = {
      {"empty", "", ""},
      {"one character", "x", "x"},
      {"23 characters", twentyThree, twentyThree},
      {"24 characters", twentyThree + "!", twentyThree},
      {"40 characters", forty, forty.substr(0, 23)},
  };
  for (const Case& c : cases) {
    zemtest::LoadedPlugin plugin;
    plugin.setProgram(6);
    plugin.setProgramName(c.given);
    EXPECT_EQ(plugin.programName(), c.kept) << c.name;
    EXPECT_EQ(zemtest::LoadedPlugin::writtenBytes(), c.kept.size() + 1) << c.name;
    plugin.setProgram(7);
    plugin.setProgram(6);
    EXPECT_EQ(plugin.programName(), c.kept) << c.name << ", after switching away and back";
  }
}

TEST(Programs, AValueSetOnAProgramComesBackWithIt) {
  struct Case {
    const char* name;
    int32 index;
    float value;
    float reported;  // after switching away and back
  };
  const Case cases[] = {
      {"fres", kFres, 0.7F, 0.7F},
      {"resonance at 0 runs at its floor", kResonance, 0.0F, static_cast<float>(0.03)},
      {"resonance", kResonance, 0.8F, 0.8F},
      {"q below its floor", kQ, 0.01F, static_cast<float>(0.05)},
      {"sweep time at 0 runs at its floor", kSweepTime, 0.0F, static_cast<float>(0.015)},
      {"sweep time", kSweepTime, 0.6F, 0.6F},
      {"sweep range", kSweepRange, 0.65F, 0.65F},
      {"sweep range beyond 1", kSweepRange, 1.5F, 1.5F},
      {"sweep off", kSweep, 0.1F, 0.0F},
      {"triangle", kSweep, 0.5F, static_cast<float>(0.5263157894736842)},
      {"pan", kPan, 0.9F, 0.9F},
      {"mix", kMix, 0.3F, 0.3F},
      {"two poles", kPoles, 0.8F, 0.8F},
  };
  for (const Case& c : cases) {
    zemtest::LoadedPlugin plugin;
    plugin.setProgram(2);
    plugin.set(c.index, c.value);
    plugin.setProgram(5);
    expectStartValues(plugin, std::string(c.name) + ": program 5");
    plugin.setProgram(2);
    EXPECT_EQ(plugin.get(c.index), c.reported)
        << c.name << ": set(" << c.index << ", " << c.value << ") on program 2, then 5 and 2";
    // Applying the program again is no change of its own: the value stays.
    plugin.setProgram(2);
    EXPECT_EQ(plugin.get(c.index), c.reported) << c.name << ": program 2 applied twice";
    for (int32 p = 0; p < kPrograms; ++p) {
      if (p == 2) continue;
      plugin.setProgram(p);
      expectStartValues(plugin, std::string(c.name) + ": program " + std::to_string(p));
    }
  }
}

TEST(Programs, ProgramsOutsideTheBankAreRefused) {
  zemtest::LoadedPlugin plugin;
  plugin.setProgram(9);
  plugin.set(kMix, 0.4F);
  for (intptr_t program : {intptr_t{-1}, intptr_t{16}, intptr_t{1000}, INTPTR_MIN, INTPTR_MAX}) {
    plugin.dispatch(vst::effSetProgram, 0, program);
    EXPECT_EQ(plugin.program(), 9) << "program " << program;
    EXPECT_EQ(plugin.get(kMix), 0.4F) << "program " << program;
  }
}
