// The program bank from the inside: the records, and a program switch as the sequence
// of parameter sets it is made of.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/zem.h"
#include "params/parameter_index.h"

namespace {

using int32 = std::int32_t;

float f32(double x) {
  return static_cast<float>(x);
}
double d(float x) {
  return static_cast<double>(x);
}

// Watches every parameter set, program switches included, then lets it through.
class RecordingZEM : public ZEM {
 public:
  struct Call {
    int32 index;
    float value;
    int32 program;  // the current program when the set arrived
  };

  void setParameter(int32 index, float value) override {
    calls.push_back({index, value, curProgram});
    if (beforeEach) beforeEach(index);
    ZEM::setParameter(index, value);
  }

  std::vector<Call> calls;
  std::function<void(int32)> beforeEach;
};

// A record with a different value in every field, so each set shows where it came from.
void fillDistinct(ZEMProgram& record) {
  record.fFres = 0.61F;
  record.fFeedback = 0.11F;
  record.fResonance = 0.42F;
  record.fMix = 0.73F;
  record.fQ = 0.34F;
  record.fPoles = 0.85F;
  record.fPan = 0.26F;
  record.fSweepTime = 0.57F;
  record.fSweepRange = 0.48F;
  record.fMin = 0.19F;
  record.fMax = 0.91F;
  record.fSweep = 0.52F;
}

std::string describe(const std::vector<RecordingZEM::Call>& calls) {
  std::string text;
  for (const RecordingZEM::Call& c : calls) {
    text += "(" + std::to_string(c.index) + ", " + std::to_string(c.value) + ", program " +
            std::to_string(c.program) + ") ";
  }
  return text;
}

}  // namespace

TEST(ProgramBank, EveryRecordStartsTheSame) {
  ZEM zem;
  for (int32 p = 0; p < ZEM::kNumPrograms; ++p) {
    const ZEMProgram& r = zem.programs[p];
    EXPECT_EQ(r.fFeedback, 0.0F) << "record " << p;
    EXPECT_EQ(r.fFres, 0.25F) << "record " << p;
    EXPECT_EQ(r.fResonance, 0.25F) << "record " << p;
    EXPECT_EQ(r.fQ, 0.1F) << "record " << p;
    EXPECT_EQ(r.fPan, 0.5F) << "record " << p;
    EXPECT_EQ(r.fSweepRange, 0.2F) << "record " << p;
    EXPECT_EQ(r.fSweepTime, 0.2F) << "record " << p;
    EXPECT_EQ(r.fMin, f32(d(0.25F) - d(0.1F))) << "record " << p;
    EXPECT_EQ(r.fMax, f32(d(0.25F) + d(0.1F))) << "record " << p;
    EXPECT_EQ(r.fPoles, 0.0F) << "record " << p;
    EXPECT_EQ(r.fSweep, 0.9F) << "record " << p;
    EXPECT_EQ(r.fMix, 0.0F) << "record " << p;  // a new program plays the filter alone
    EXPECT_STREQ(r.name, "ZEM Draskolien") << "record " << p;
  }
}

TEST(ProgramBank, ASwitchIsTwelveSetsInOrderIntoTheProgramBeingApplied) {
  RecordingZEM zem;
  fillDistinct(zem.programs[5]);
  const ZEMProgram before = zem.programs[5];
  zem.calls.clear();
  zem.setProgram(5);

  const RecordingZEM::Call expected[] = {
      {kFres, 0.61F, 5}, {kFeedback, 0.11F, 5},  {kResonance, 0.42F, 5},
      {kMix, 0.73F, 5},  {kQ, 0.34F, 5},         {kPoles, 0.85F, 5},
      {kPan, 0.26F, 5},  {kSweepTime, 0.57F, 5}, {kSweepRange, 0.48F, 5},
      {kFmin, 0.19F, 5}, {kFmax, 0.91F, 5},      {kSweep, 0.52F, 5},
  };
  ASSERT_EQ(zem.calls.size(), std::size(expected)) << describe(zem.calls);
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(zem.calls[i].index, expected[i].index) << "call " << i << ": " << describe(zem.calls);
    EXPECT_EQ(zem.calls[i].value, expected[i].value) << "call " << i << ": " << describe(zem.calls);
    EXPECT_EQ(zem.calls[i].program, expected[i].program)
        << "call " << i << ": " << describe(zem.calls);
  }
  // Each set wrote back what had just been read: the record is as it was.
  EXPECT_EQ(std::memcmp(&zem.programs[5], &before, sizeof before), 0);
  EXPECT_EQ(zem.getProgram(), 5);
}

TEST(ProgramBank, EachFieldIsReadJustBeforeItsSet) {
  RecordingZEM zem;
  // While the first set (Fres) runs, later fields of the record change; the later sets
  // must see the new values.
  zem.beforeEach = [&zem](int32 index) {
    if (index != kFres) return;
    zem.programs[7].fMix = 0.44F;
    zem.programs[7].fSweep = 0.1F;
  };
  zem.calls.clear();
  zem.setProgram(7);
  ASSERT_EQ(zem.calls.size(), 12U) << describe(zem.calls);
  EXPECT_EQ(zem.calls[3].index, kMix);
  EXPECT_EQ(zem.calls[3].value, 0.44F);
  EXPECT_EQ(zem.calls[11].index, kSweep);
  EXPECT_EQ(zem.calls[11].value, 0.1F);
  EXPECT_EQ(zem.fMix, 0.44F);
  EXPECT_EQ(zem.sweepMode, 0);
}

TEST(ProgramBank, OnlyProgramsOfTheBankAreApplied) {
  RecordingZEM zem;
  zem.calls.clear();
  zem.setProgram(12);
  ASSERT_EQ(zem.calls.size(), 12U) << describe(zem.calls);
  for (const RecordingZEM::Call& c : zem.calls) EXPECT_EQ(c.program, 12) << describe(zem.calls);
  // Outside the bank nothing is applied.
  zem.calls.clear();
  zem.setProgram(16);
  zem.setProgram(-1);
  EXPECT_TRUE(zem.calls.empty()) << describe(zem.calls);
  EXPECT_EQ(zem.getProgram(), 12);
}

TEST(ProgramBank, SwitchingNeverTouchesTheBoundsOrFeedbackOfAnyRecord) {
  ZEM zem;
  const float low = f32(d(0.25F) - d(0.1F));
  const float high = f32(d(0.25F) + d(0.1F));
  for (int32 p = 0; p < ZEM::kNumPrograms; ++p) {
    zem.setProgram(p);
    zem.setParameter(kFres, 0.05F * static_cast<float>(p));
    zem.setParameter(kSweepRange, 0.9F);
    zem.setParameter(kFmin, 0.7F);
    zem.setParameter(kFmax, 0.01F);
    zem.setParameter(kFeedback, 0.5F);
    char text[64];
    zem.getParameterDisplay(kFmin, text);
    zem.getParameterDisplay(kFmax, text);
  }
  for (int32 p : {3, 0, 15, 3}) zem.setProgram(p);
  for (int32 p = 0; p < ZEM::kNumPrograms; ++p) {
    EXPECT_EQ(zem.programs[p].fFeedback, 0.0F) << "record " << p;
    EXPECT_EQ(zem.programs[p].fMin, low) << "record " << p;
    EXPECT_EQ(zem.programs[p].fMax, high) << "record " << p;
    EXPECT_NEAR(zem.programs[p].fMin, 0.15, 1e-7) << "record " << p;
    EXPECT_NEAR(zem.programs[p].fMax, 0.35, 1e-7) << "record " << p;
  }
  EXPECT_EQ(zem.fFeedback, 0.0F);
}

TEST(ProgramBank, ARecordKeepsTheHostsValueWhileTheEffectRunsAtTheFloor) {
  ZEM zem;
  zem.setProgram(2);
  zem.setParameter(kResonance, 0.0F);
  zem.setParameter(kMix, 0.3F);
  zem.setProgram(5);
  EXPECT_EQ(zem.fResonance, 0.25F);
  EXPECT_EQ(zem.fMix, 0.0F);
  EXPECT_EQ(zem.programs[5].fResonance, 0.25F);
  zem.setProgram(2);
  EXPECT_EQ(zem.programs[2].fResonance, 0.0F);
  EXPECT_EQ(zem.fResonance, f32(0.03));
  EXPECT_EQ(zem.programs[2].fMix, 0.3F);
  EXPECT_EQ(zem.fMix, 0.3F);
}

TEST(ProgramBank, TheSameProgramTwiceNeedNotLandOnTheSameBase) {
  ZEM zem;
  // Program 1 runs without a sweep.
  zem.setProgram(1);
  zem.setParameter(kSweep, 0.0F);
  const float ceiling = zem.fCeiling;  // resonance, Q and order are the same in both programs

  // Program 0's Fres is derived under program 1's sweep mode: off, the whole ceiling.
  zem.setProgram(0);
  const float firstBase = zem.fBase;
  const float firstRange = zem.fRange;
  EXPECT_EQ(zem.fCeiling, ceiling);
  EXPECT_EQ(firstBase, f32(d(0.25F) * d(0.25F) * d(ceiling)));
  EXPECT_EQ(zem.sweepMode, 2);

  // Applied again, the sine sweep and program 0's own width are in force.
  zem.setProgram(0);
  EXPECT_EQ(zem.fBase, f32(d(0.25F) * d(0.25F) * (d(ceiling) - d(firstRange))));
  EXPECT_NE(zem.fBase, firstBase);
}

TEST(ProgramBank, NamesAreCutToTwentyThreeCharacters) {
  struct Case {
    const char* name;
    std::string given;
    std::string kept;
  };
  const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMN";  // 40 characters
  const Case cases[] = {
      {"23 characters", alphabet.substr(0, 23), alphabet.substr(0, 23)},
      {"40 characters", alphabet, alphabet.substr(0, 23)},
      {"10 kB", std::string(10240, 'q'), std::string(23, 'q')},
  };
  for (const Case& c : cases) {
    ZEM zem;
    zem.setProgram(9);
    std::vector<char> given(c.given.begin(), c.given.end());
    given.push_back('\0');
    zem.setProgramName(given.data());
    EXPECT_EQ(std::string(zem.programs[9].name), c.kept) << c.name;
    EXPECT_EQ(zem.programs[9].name[c.kept.size()], '\0') << c.name;
    EXPECT_STREQ(zem.programs[8].name, "ZEM Draskolien") << c.name;
    std::vector<char> out(64, '#');
    zem.getProgramName(out.data());
    EXPECT_EQ(std::string(out.data()), c.kept) << c.name;
    EXPECT_EQ(out[c.kept.size() + 1], '#') << c.name << ": nothing past the NUL";
  }
}
