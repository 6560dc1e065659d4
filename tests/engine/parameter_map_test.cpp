// What each parameter set does to the engine's fields: floors, derived cutoffs and sweep
// bounds, step sizes, modes, and the record kept in the current program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/zem.h"
#include "params/parameter_index.h"
#include "tests/support/unknown_indices.h"

namespace {

using int32 = std::int32_t;

// The engine computes in double and rounds once to float when it stores.
float f32(double x) {
  return static_cast<float>(x);
}
// Widens before the arithmetic, so that an expected value is worked out in double and rounded once
// by f32, as the engine does; float arithmetic could miss the last bit.
double d(float x) {
  return static_cast<double>(x);
}

constexpr double kTriangleStepFactor = 0.00011335;
constexpr double kSineStepNumerator = 0.028960925;
// Rounded to float this is the 0.00200000009F that stands in the tables below.
const float kLowestCutoff = f32(0.002);

// Reads the stored bounds, already rounded to float, and not the unrounded values they came from.
// The step takes the sign of the width: a top below the bottom gives a negative one.
float triangleStep(const ZEM& zem) {
  return f32((d(zem.fMax) - d(zem.fMin)) * kTriangleStepFactor / d(zem.fSweepTime));
}
float sineStep(const ZEM& zem) {
  return f32(kSineStepNumerator / d(zem.fSweepTime));
}

struct FloatField {
  const char* name;
  float ZEMState::*member;
};
// Snapshot stores values by their place in this table and expectSameSnapshot names them by it. A
// float field that is absent here is not compared.
constexpr FloatField kFloatFields[] = {
    {"fTriStep", &ZEMState::fTriStep},
    {"fSinStep", &ZEMState::fSinStep},
    {"fFreqRest", &ZEMState::fFreqRest},
    {"fVu", &ZEMState::fVu},
    {"fW1", &ZEMState::fW1},
    {"fK", &ZEMState::fK},
    {"fW2", &ZEMState::fW2},
    {"fG1", &ZEMState::fG1},
    {"fB1", &ZEMState::fB1},
    {"fA1", &ZEMState::fA1},
    {"fG2", &ZEMState::fG2},
    {"fB2", &ZEMState::fB2},
    {"fA2", &ZEMState::fA2},
    {"fFres", &ZEMState::fFres},
    {"fFreq", &ZEMState::fFreq},
    {"fPhase", &ZEMState::fPhase},
    {"fResonance", &ZEMState::fResonance},
    {"fQ", &ZEMState::fQ},
    {"fPan", &ZEMState::fPan},
    {"fRange", &ZEMState::fRange},
    {"fSweep", &ZEMState::fSweep},
    {"fSweepTime", &ZEMState::fSweepTime},
    {"fMin", &ZEMState::fMin},
    {"fMax", &ZEMState::fMax},
    {"fTriDelta", &ZEMState::fTriDelta},
    {"fSinDelta", &ZEMState::fSinDelta},
    {"fBase", &ZEMState::fBase},
    {"fFeedback", &ZEMState::fFeedback},
    {"fPoles", &ZEMState::fPoles},
    {"fLimit", &ZEMState::fLimit},
    {"fCeiling", &ZEMState::fCeiling},
    {"fMix", &ZEMState::fMix},
    {"fGetRange", &ZEMState::fGetRange},
};
struct IntField {
  const char* name;
  int32 ZEMState::*member;
};
constexpr IntField kIntFields[] = {
    {"sweepCount", &ZEMState::sweepCount},
    {"readPos", &ZEMState::readPos},
    {"sweepMode", &ZEMState::sweepMode},
    {"poleMode", &ZEMState::poleMode},
};

// The filter: its terms and coefficients.
constexpr FloatField kFilterFields[] = {
    {"fW1", &ZEMState::fW1},           {"fK", &ZEMState::fK},
    {"fW2", &ZEMState::fW2},           {"fLimit", &ZEMState::fLimit},
    {"fCeiling", &ZEMState::fCeiling}, {"fG1", &ZEMState::fG1},
    {"fB1", &ZEMState::fB1},           {"fA1", &ZEMState::fA1},
    {"fG2", &ZEMState::fG2},           {"fB2", &ZEMState::fB2},
    {"fA2", &ZEMState::fA2},
};

// Every field of the effect and every program record, bit for bit.
struct Snapshot {
  // Bit patterns, so that equality is exact: -0.0 differs from 0.0, and a NaN equals itself when
  // its bits do.
  std::vector<std::uint32_t> floats;
  std::vector<int32> ints;
  std::vector<ZEMProgram> records;
  int32 program = 0;
};

std::uint32_t bitsOf(float x) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Copies everything, records included, so the result stays as it was while the effect moves on.
Snapshot snapshotOf(ZEM& zem) {
  Snapshot s;
  for (const FloatField& f : kFloatFields) s.floats.push_back(bitsOf(zem.*f.member));
  for (const IntField& f : kIntFields) s.ints.push_back(zem.*f.member);
  s.records.assign(zem.programs, zem.programs + ZEM::kNumPrograms);
  s.program = zem.getProgram();
  return s;
}

void expectSameSnapshot(const Snapshot& before, const Snapshot& after, const std::string& what) {
  for (std::size_t i = 0; i < std::size(kFloatFields); ++i) {
    EXPECT_EQ(before.floats[i], after.floats[i]) << what << ": " << kFloatFields[i].name;
  }
  for (std::size_t i = 0; i < std::size(kIntFields); ++i) {
    EXPECT_EQ(before.ints[i], after.ints[i]) << what << ": " << kIntFields[i].name;
  }
  for (int32 p = 0; p < ZEM::kNumPrograms; ++p) {
    EXPECT_EQ(std::memcmp(&before.records[p], &after.records[p], sizeof(ZEMProgram)), 0)
        << what << ": record " << p;
  }
  EXPECT_EQ(before.program, after.program) << what;
}

// The vectors are compared with ==, by value and in table order, which is looser than the bits of
// a snapshot: zeros of either sign are equal, and a NaN makes even an unchanged filter unequal.
std::vector<float> filterOf(const ZEM& zem) {
  std::vector<float> values;
  for (const FloatField& f : kFilterFields) values.push_back(zem.*f.member);
  return values;
}

// Processes silence, which moves a running sweep.
void runSilence(ZEM& zem, int32 samples) {
  // Hands the whole length over in one call, with one input and two outputs. The outputs are
  // dropped because the callers look at the fields.
  std::vector<float> in(static_cast<std::size_t>(samples), 0.0F);
  std::vector<float> left(in.size());
  std::vector<float> right(in.size());
  float* ins[] = {in.data()};
  float* outs[] = {left.data(), right.data()};
  zem.processReplacing(ins, outs, samples);
}

// Each test gets a fresh zem. Tests with a table build an fx per case instead, because a set
// depends on the state earlier sets left, such as the ceiling and the width.
class ParameterMap : public ::testing::Test {
 protected:
  ZEM zem;
};

}  // namespace

TEST_F(ParameterMap, ANewInstanceIsProgramZeroAppliedToTheConstructorDefaults) {
  // Resonance 0.25, Q 0.1 and four poles hold from the constructor through program 0, so
  // the ceiling the constructor's filter design left is the one Fres was derived under.
  const double ceiling = zem.fCeiling;
  // Fres 0.25 derived under the constructor's sine sweep and its width 0.2.
  const float base = f32(d(0.25F) * d(0.25F) * (ceiling - d(0.2F)));
  // With the ceiling at 0.488172174 this is 0.0625 times 0.288172174, about 0.018011.
  EXPECT_EQ(zem.fBase, base);
  EXPECT_EQ(zem.fFreqRest, base);
  EXPECT_EQ(zem.fFreq, base);
  EXPECT_EQ(zem.fPhase, base);
  // Then the program's own sweep range 0.2 above it.
  const double range = (ceiling - d(base)) * d(0.2F);
  EXPECT_EQ(zem.fRange, f32(range));
  EXPECT_EQ(zem.fMin, base);
  // The top is rounded from the sum in double, not from the rounded fRange: about 0.018011 +
  // 0.094032 = 0.112043.
  EXPECT_EQ(zem.fMax, f32(d(base) + range));
  EXPECT_EQ(zem.fSweepTime, 0.2F);
  EXPECT_EQ(zem.fTriDelta, f32((d(zem.fMax) - d(base)) * kTriangleStepFactor / d(0.2F)));
  EXPECT_EQ(zem.fSinDelta, f32(kSineStepNumerator / d(0.2F)));
  EXPECT_EQ(zem.fGetRange, 0.2F);
  EXPECT_EQ(zem.fFres, 0.25F);
  EXPECT_EQ(zem.fResonance, 0.25F);
  EXPECT_EQ(zem.fQ, 0.1F);
  EXPECT_EQ(zem.fPan, 0.5F);
  EXPECT_EQ(zem.fMix, 0.0F);
  EXPECT_EQ(zem.fSweep, 0.9F);
  EXPECT_EQ(zem.fPoles, 0.0F);
  EXPECT_EQ(zem.fFeedback, 0.0F);
  EXPECT_EQ(zem.sweepMode, 2);
  EXPECT_EQ(zem.poleMode, 0);
  EXPECT_EQ(zem.getProgram(), 0);
}

TEST_F(ParameterMap, FloorsApplyToTheEffectWhileTheRecordKeepsTheValueAsSent) {
  struct Case {
    const char* name;
    int32 index;
    float value;
    float ZEMState::*field;
    float ZEMProgram::*record;
    float stored;
  };
  const Case cases[] = {
      {"resonance 0.0", kResonance, 0.0F, &ZEMState::fResonance, &ZEMProgram::fResonance,
       f32(0.03)},
      {"resonance just under", kResonance, 0.0299F, &ZEMState::fResonance, &ZEMProgram::fResonance,
       f32(0.03)},
      {"resonance negative", kResonance, -3.0F, &ZEMState::fResonance, &ZEMProgram::fResonance,
       f32(0.03)},
      {"resonance 0.6", kResonance, 0.6F, &ZEMState::fResonance, &ZEMProgram::fResonance, 0.6F},
      {"q 0.04", kQ, 0.04F, &ZEMState::fQ, &ZEMProgram::fQ, f32(0.05)},
      {"q 0.05", kQ, 0.05F, &ZEMState::fQ, &ZEMProgram::fQ, 0.05F},
      {"q 0.0", kQ, 0.0F, &ZEMState::fQ, &ZEMProgram::fQ, f32(0.05)},
      {"sweep time 0.0", kSweepTime, 0.0F, &ZEMState::fSweepTime, &ZEMProgram::fSweepTime,
       f32(0.015)},
      {"sweep time -1.0", kSweepTime, -1.0F, &ZEMState::fSweepTime, &ZEMProgram::fSweepTime,
       f32(0.015)},
      {"sweep time 0.3", kSweepTime, 0.3F, &ZEMState::fSweepTime, &ZEMProgram::fSweepTime, 0.3F},
  };
  for (const Case& c : cases) {
    ZEM fx;
    fx.setParameter(c.index, c.value);
    EXPECT_EQ(fx.*c.field, c.stored) << c.name;
    EXPECT_EQ(fx.getParameter(c.index), c.stored) << c.name;
    // A new instance stands on program 0, so its sets are recorded there. Because the record holds
    // the raw value, the floor has to be applied again each time the program is.
    EXPECT_EQ(fx.programs[0].*c.record, c.value) << c.name;
    // Applying the program again reaches the same floor.
    fx.setProgram(0);
    EXPECT_EQ(fx.*c.field, c.stored) << c.name << ", program applied again";
    EXPECT_EQ(fx.programs[0].*c.record, c.value) << c.name << ", program applied again";
  }
}

TEST_F(ParameterMap, SweepTimeSetsTheStepSizesAndLeavesTheFilter) {
  // 0.0 and 0.01 lie under the floor of 0.015, 0.015 on it, and 3.0 beyond 1, where no upper limit
  // holds it.
  for (float value : {0.0F, 0.01F, 0.015F, 0.2F, 1.0F, 3.0F}) {
    ZEM fx;
    fx.setParameter(kSweepRange, 0.7F);
    const std::vector<float> filter = filterOf(fx);
    const float low = fx.fMin;
    const float high = fx.fMax;
    fx.setParameter(kSweepTime, value);

    // For 0.015F either branch gives the same float, so it does not matter on which side of the
    // double 0.015 it falls.
    const float time = d(value) < 0.015 ? f32(0.015) : value;
    EXPECT_EQ(fx.fSweepTime, time) << "sweep time " << value;
    EXPECT_EQ(fx.fTriDelta, f32((d(high) - d(low)) * kTriangleStepFactor / d(time)))
        << "sweep time " << value;
    EXPECT_EQ(fx.fSinDelta, f32(kSineStepNumerator / d(time))) << "sweep time " << value;
    EXPECT_EQ(fx.fMin, low) << "sweep time " << value;
    EXPECT_EQ(fx.fMax, high) << "sweep time " << value;
    EXPECT_EQ(filterOf(fx), filter) << "sweep time " << value;
  }
  ZEM fx;
  fx.setParameter(kSweepTime, 0.0F);
  // A plain number for the largest sine step: 0.028960925 / 0.015 is about 1.93073. Unlike the
  // checks above, it fails if kSineStepNumerator changes along with the engine.
  EXPECT_NEAR(fx.fSinDelta, 1.9307, 1e-4);
}

TEST_F(ParameterMap, SweepRangeDerivesTheBoundsFromTheBaseAndTheCeiling) {
  for (float sweep : {0.0F, 0.5F, 0.9F}) {
    for (float value : {0.0F, 0.25F, 0.5F, 1.0F, 1.5F, -0.5F}) {
      ZEM fx;
      // Set before Fres, because Fres derives the base from the sweep mode in force.
      fx.setParameter(kSweep, sweep);
      fx.setParameter(kFres, 0.6F);
      runSilence(fx, 3000);  // a running sweep moves away from the base
      const std::vector<float> filter = filterOf(fx);
      const float base = fx.fBase;
      const float freq = fx.fFreq;
      const double ceiling = fx.fCeiling;
      fx.setParameter(kSweepRange, value);

      const std::string what =
          "sweep " + std::to_string(sweep) + ", sweep range " + std::to_string(value);
      // With the sweep off the base is about 0.36 times 0.488172, or 0.175742, which leaves
      // 0.312430 below the ceiling. A range of 0.25 gives a width of 0.078108; 1.5 would give
      // 0.468645 and is cut to the 0.312430 left; -0.5 gives -0.156215.
      const double r = (ceiling - d(base)) * d(value);
      const float range = d(base) + r > ceiling ? f32(ceiling - d(base)) : f32(r);
      const float top = f32(d(base) + r) > f32(ceiling) ? f32(ceiling) : f32(d(base) + r);
      EXPECT_EQ(fx.fRange, range) << what;
      EXPECT_EQ(fx.fMin, base) << what;
      EXPECT_EQ(fx.fMax, top) << what;
      EXPECT_EQ(fx.fTriDelta, triangleStep(fx)) << what;
      EXPECT_EQ(fx.fSinDelta, sineStep(fx)) << what;
      EXPECT_EQ(fx.fGetRange, value) << what;
      EXPECT_EQ(fx.getParameter(kSweepRange), value) << what;
      EXPECT_EQ(fx.programs[0].fSweepRange, value) << what;
      // Neither the cutoff nor the filter moves: a running sweep finds the bounds itself.
      EXPECT_EQ(fx.fBase, base) << what;
      EXPECT_EQ(fx.fFreq, freq) << what;
      EXPECT_EQ(filterOf(fx), filter) << what;
      // A closed range: the triangle's step is zero as well, while the sine step keeps the size
      // the sweep time gives it.
      if (value == 0.0F) {
        EXPECT_EQ(fx.fRange, 0.0F) << what;
        EXPECT_EQ(fx.fMax, base) << what;
        EXPECT_EQ(fx.fTriDelta, 0.0F) << what;
      }
      if (value >= 1.0F) {
        EXPECT_EQ(fx.fMax, fx.fCeiling) << what;
        EXPECT_EQ(fx.fRange, f32(d(fx.fCeiling) - d(base))) << what;
      }
      // No floor holds a negative range: the top falls below the base, and the triangle's step
      // turns negative with it.
      if (value < 0.0F) {
        EXPECT_LT(fx.fMax, fx.fMin) << what;
        EXPECT_LT(fx.fTriDelta, 0.0F) << what;
      }
    }
  }
}

TEST_F(ParameterMap, FresDerivesTheBaseUnderTheSweepModeAndWidthInForce) {
  // With a sweep range of 0.3 the constructor's design leaves a ceiling of 0.488172174 and
  // a width of 0.141048431. The base is Fres² of the ceiling with the sweep off, of the
  // ceiling less the width with a sweep on, held within 0.002 and the ceiling; the top is
  // the base plus the width.
  struct Case {
    const char* name;
    float sweep;  // set before, with a sweep range of 0.3
    float fres;
    float base;  // expected
    float top;   // expected
  };
  // For 0.5 with a sweep on, 0.25 times (0.488172174 - 0.141048431) gives 0.0867809; with it off,
  // 0.25 times 0.488172174 gives 0.122043. For 1.5 with a sweep on, 2.25 times 0.347123742 is
  // about 0.781 and is held to the ceiling, and the top then lies above the ceiling, at 0.629. For
  // 0.05 with it off, 0.0025 times 0.488172174 is about 0.00122 and is raised to 0.002.
  const Case cases[] = {
      {"0.0, sweep on", 0.9F, 0.0F, 0.00200000009F, 0.143048435F},
      {"0.0, sweep off", 0.0F, 0.0F, 0.00200000009F, 0.143048435F},
      {"1.0, sweep off", 0.0F, 1.0F, 0.488172174F, 0.629220605F},
      {"1.0, sine", 0.9F, 1.0F, 0.347123742F, 0.488172174F},
      {"1.0, triangle", 0.5F, 1.0F, 0.347123742F, 0.488172174F},
      {"0.5, sweep on", 0.9F, 0.5F, 0.0867809355F, 0.227829367F},
      {"0.5, sweep off", 0.0F, 0.5F, 0.122043043F, 0.263091475F},
      {"1.5, sweep off", 0.0F, 1.5F, 0.488172174F, 0.629220605F},
      {"1.5, sweep on", 0.9F, 1.5F, 0.488172174F, 0.629220605F},
      {"-0.5, sweep off", 0.0F, -0.5F, 0.122043043F, 0.263091475F},
      {"-0.5, sweep on", 0.9F, -0.5F, 0.0867809355F, 0.227829367F},
      {"0.05, sweep off", 0.0F, 0.05F, 0.00200000009F, 0.143048435F},
  };
  for (const Case& c : cases) {
    ZEM fx;
    fx.setParameter(kSweep, c.sweep);
    fx.setParameter(kSweepRange, 0.3F);
    const float ceiling = fx.fCeiling;
    const float width = fx.fRange;
    // The expected numbers of the table hold for this ceiling and this width alone, so the case
    // stops here if either differs.
    ASSERT_EQ(ceiling, 0.488172174F) << c.name;
    ASSERT_EQ(width, 0.141048431F) << c.name;
    ASSERT_LE(fx.fMax, fx.fCeiling) << c.name;
    // The set moves the base and, with it, both bounds and the cutoff; the width stays as the
    // sweep range left it, so the top may pass the ceiling.
    fx.setParameter(kFres, c.fres);

    EXPECT_EQ(fx.fCeiling, ceiling) << c.name;
    EXPECT_EQ(fx.fBase, c.base) << c.name;
    EXPECT_EQ(fx.fFreq, c.base) << c.name;
    EXPECT_EQ(fx.fFreqRest, c.base) << c.name;
    EXPECT_EQ(fx.fPhase, c.base) << c.name;
    EXPECT_EQ(fx.fMin, c.base) << c.name;
    EXPECT_EQ(fx.fRange, width) << c.name;
    EXPECT_EQ(fx.fMax, c.top) << c.name;
    EXPECT_EQ(fx.fTriDelta, triangleStep(fx)) << c.name;
    EXPECT_EQ(fx.fSinDelta, sineStep(fx)) << c.name;
    EXPECT_EQ(fx.getParameter(kFres), c.fres) << c.name;
    EXPECT_EQ(fx.programs[0].fFres, c.fres) << c.name;
  }
}

TEST_F(ParameterMap, FresReadsTheCeilingFromBeforeItsOwnFilterDesign) {
  // A new filter order changes the ceiling only at the next filter design, which Fres
  // makes itself: the base is derived under the old ceiling and then held to the new one;
  // with the sweep off the design holds the base, or else the width, to the new ceiling.
  struct Case {
    const char* name;
    float fromPoles;
    float toPoles;
    float sweep;
    float fres;
    float base;   // expected
    float width;  // expected
    float top;    // expected
  };
  // The ceiling is 0.488172174 for four poles and 0.430439025 for two. Going to two poles with the
  // sweep off, Fres 1.0 first gives the old 0.488172174, which is then held to 0.430439025. Going
  // to four, it gives the old 0.430439025, which already lies under the new ceiling and stays.
  const Case cases[] = {
      {"to two poles, sweep off, 0.5", 0.0F, 1.0F, 0.0F, 0.5F, 0.122043043F, 0.141048431F,
       0.263091475F},
      {"to two poles, sweep off, 1.0", 0.0F, 1.0F, 0.0F, 1.0F, 0.430439025F, 0.141048431F,
       0.571487427F},
      {"to two poles, sine, 0.5", 0.0F, 1.0F, 0.9F, 0.5F, 0.0867809355F, 0.141048431F,
       0.227829367F},
      {"to two poles, sine, 1.0", 0.0F, 1.0F, 0.9F, 1.0F, 0.347123742F, 0.141048431F, 0.488172174F},
      {"to four poles, sweep off, 0.5", 1.0F, 0.0F, 0.0F, 0.5F, 0.107609756F, 0.123728484F,
       0.231338233F},
      {"to four poles, sweep off, 1.0", 1.0F, 0.0F, 0.0F, 1.0F, 0.430439025F, 0.123728484F,
       0.554167509F},
      {"to four poles, triangle, 0.5", 1.0F, 0.0F, 0.5F, 0.5F, 0.0766776353F, 0.123728484F,
       0.200406119F},
      {"to four poles, triangle, 1.0", 1.0F, 0.0F, 0.5F, 1.0F, 0.306710541F, 0.123728484F,
       0.430439025F},
  };
  for (const Case& c : cases) {
    ZEM fx;
    fx.setParameter(kPoles, c.fromPoles);
    fx.setParameter(kSweep, c.sweep);  // designs the filter of the first order
    fx.setParameter(kSweepRange, 0.3F);
    // Changes the mode alone; the ceiling and the width still belong to the first order until Fres
    // is set.
    fx.setParameter(kPoles, c.toPoles);
    const float before = fx.fCeiling;
    fx.setParameter(kFres, c.fres);
    ASSERT_NE(fx.fCeiling, before) << c.name;

    EXPECT_EQ(fx.fBase, c.base) << c.name;
    EXPECT_EQ(fx.fFreq, c.base) << c.name;
    EXPECT_EQ(fx.fRange, c.width) << c.name;
    EXPECT_EQ(fx.fMax, c.top) << c.name;
  }
}

TEST_F(ParameterMap, FresAtTheEndsOfItsRange) {
  ZEM off;
  off.setParameter(kSweep, 0.0F);
  off.setParameter(kFres, 1.0F);
  EXPECT_EQ(off.fBase, off.fCeiling);

  ZEM on;
  const float width = on.fRange;
  on.setParameter(kFres, 1.0F);
  EXPECT_EQ(on.fBase, f32(d(on.fCeiling) - d(width)));

  ZEM bottom;
  const float bottomWidth = bottom.fRange;
  bottom.setParameter(kFres, 0.0F);
  EXPECT_EQ(bottom.fBase, kLowestCutoff);
  EXPECT_EQ(bottom.fFreqRest, kLowestCutoff);
  EXPECT_EQ(bottom.fMin, kLowestCutoff);
  EXPECT_EQ(bottom.fMax, f32(d(kLowestCutoff) + d(bottomWidth)));

  // A negative Fres lands where its magnitude does.
  ZEM negative;
  ZEM positive;
  negative.setParameter(kFres, -0.7F);
  positive.setParameter(kFres, 0.7F);
  EXPECT_EQ(negative.fBase, positive.fBase);
  EXPECT_EQ(negative.getParameter(kFres), -0.7F);
}

TEST_F(ParameterMap, FresCapsTheTopOfTheSweepAt0995) {
  // A width far beyond the ceiling (no parameter set leaves one; the cap is the last guard).
  zem.fRange = 1.5F;
  // 0.25 times (0.488172 - 1.5) is negative, so the base is raised to 0.002; adding the width
  // gives 1.502, which the cap brings to 0.995.
  zem.setParameter(kFres, 0.5F);
  EXPECT_EQ(zem.fBase, kLowestCutoff);
  EXPECT_EQ(zem.fMax, f32(0.995));
}

TEST_F(ParameterMap, SecondFresOfTheSameValueWithTheSweepOffClosesTheRange) {
  zem.setParameter(kSweep, 0.0F);
  zem.setParameter(kSweepRange, 0.5F);
  const float width = zem.fRange;
  const float ceiling = zem.fCeiling;
  ASSERT_GT(width, 0.0F);
  ASSERT_LE(zem.fMax, ceiling);

  // The first set finds a top within the ceiling, keeps the width and puts the base on the
  // ceiling, so the top passes it: about 0.488172 + 0.235081 = 0.723253.
  zem.setParameter(kFres, 1.0F);
  EXPECT_EQ(zem.fBase, ceiling);
  EXPECT_EQ(zem.fRange, width);
  EXPECT_EQ(zem.fMax, f32(d(ceiling) + d(width)));
  EXPECT_GT(zem.fMax, ceiling);

  // The same set now starts from a top left above the ceiling, and this time the width is closed
  // and the top brought back to the ceiling. With the sweep off, Fres is therefore not repeatable:
  // calling it twice, or skipping a call that looks redundant, can change the state.
  zem.setParameter(kFres, 1.0F);
  EXPECT_EQ(zem.fBase, ceiling);
  EXPECT_EQ(zem.fRange, 0.0F);
  EXPECT_EQ(zem.fMax, ceiling);
  EXPECT_EQ(zem.fTriDelta, 0.0F);
}

TEST_F(ParameterMap, FresDuringASweepRestartsItFromTheNewBase) {
  runSilence(zem, 5000);
  ASSERT_NE(zem.fFreq, zem.fMin);
  const int32 count = zem.sweepCount;
  zem.setParameter(kFres, 0.4F);
  EXPECT_EQ(zem.fFreq, zem.fBase);
  EXPECT_EQ(zem.fMin, zem.fBase);
  EXPECT_LT(zem.fPhase, 1.0F);
  // The restart concerns the place of the sweep; the counter runs on from where it was.
  EXPECT_EQ(zem.sweepCount, count);
  EXPECT_EQ(zem.sweepMode, 2);
}

TEST_F(ParameterMap, SweepOffReturnsTheCutoffToItsRestingValue) {
  // 0.5 runs the triangle and 0.9 the sine; both must find the same way back to fFreqRest, which a
  // running sweep leaves alone.
  for (float waveform : {0.5F, 0.9F}) {
    ZEM fx;
    fx.setParameter(kSweep, waveform);
    fx.setParameter(kSweepRange, 0.8F);
    runSilence(fx, 4000);
    const float rest = fx.fFreqRest;
    ASSERT_NE(fx.fFreq, rest) << "waveform " << waveform;
    ASSERT_LE(rest, fx.fCeiling);
    const int32 count = fx.sweepCount;
    const float triStep = fx.fTriStep;
    const float sinStep = fx.fSinStep;

    fx.setParameter(kSweep, 0.1F);
    EXPECT_EQ(fx.sweepMode, 0) << "waveform " << waveform;
    EXPECT_EQ(fx.fFreq, rest) << "waveform " << waveform;
    // Unlike a set of Fres, which puts the phase on the base, switching off sets it to zero; the
    // steps and the counter keep their values.
    EXPECT_EQ(fx.fPhase, 0.0F) << "waveform " << waveform;
    EXPECT_EQ(fx.sweepCount, count) << "waveform " << waveform;
    EXPECT_EQ(fx.fTriStep, triStep) << "waveform " << waveform;
    EXPECT_EQ(fx.fSinStep, sinStep) << "waveform " << waveform;

    // The filter is the one of an instance that never swept, at the same settings.
    ZEM still;
    // The same sets in the same order, but no samples between them, so its cutoff has stayed on
    // the resting value.
    still.setParameter(kSweep, waveform);
    still.setParameter(kSweepRange, 0.8F);
    still.setParameter(kSweep, 0.1F);
    ASSERT_EQ(still.fFreq, rest);
    EXPECT_EQ(filterOf(fx), filterOf(still)) << "waveform " << waveform;

    // Off leaves the cutoff at rest; on again and off again returns it there once more.
    runSilence(fx, 2000);
    EXPECT_EQ(fx.fFreq, rest) << "waveform " << waveform;
    fx.setParameter(kSweep, waveform);
    runSilence(fx, 3000);
    ASSERT_NE(fx.fFreq, rest) << "waveform " << waveform;
    fx.setParameter(kSweep, 0.0F);
    EXPECT_EQ(fx.fFreq, rest) << "waveform " << waveform;
    EXPECT_EQ(fx.fPhase, 0.0F) << "waveform " << waveform;
  }
}

TEST_F(ParameterMap, ChangingTheWaveformKeepsThePosition) {
  struct Case {
    float from;
    float to;
    int32 mode;
  };
  // The last case changes the value but not the mode: 0.9 and 0.7 both run the sine.
  const Case cases[] = {{0.5F, 0.9F, 2}, {0.9F, 0.5F, 1}, {0.9F, 0.7F, 2}};
  for (const Case& c : cases) {
    ZEM fx;
    fx.setParameter(kSweep, c.from);
    fx.setParameter(kSweepRange, 0.8F);
    runSilence(fx, 3000);
    const float freq = fx.fFreq;
    const float phase = fx.fPhase;
    const float low = fx.fMin;
    const float high = fx.fMax;
    // A cutoff above the ceiling could be held down by the filter design that a set of Sweep
    // makes, and the position would then change for another reason.
    ASSERT_LE(freq, fx.fCeiling);
    fx.setParameter(kSweep, c.to);
    EXPECT_EQ(fx.sweepMode, c.mode) << c.from << " to " << c.to;
    EXPECT_EQ(fx.fFreq, freq) << c.from << " to " << c.to;
    EXPECT_EQ(fx.fPhase, phase) << c.from << " to " << c.to;
    EXPECT_EQ(fx.fMin, low) << c.from << " to " << c.to;
    EXPECT_EQ(fx.fMax, high) << c.from << " to " << c.to;
  }
}

TEST_F(ParameterMap, SweepSelectsItsMode) {
  struct Case {
    float value;
    int32 mode;
    float reported;
  };
  const float triangle = f32(0.5263157894736842);
  // The modes fit the value times 2.9 cut toward zero: 0.34 gives 0.986 and mode 0, 0.35 gives
  // 1.015 and mode 1, 2.0 gives 5.8 and mode 5, -0.5 gives -1.45 and mode -1. The reported values
  // fit the mode divided by 1.9 and held to 0.99: 1 / 1.9 is 0.526316.
  const Case cases[] = {
      {0.0F, 0, 0.0F},
      {0.2F, 0, 0.0F},
      {0.34F, 0, 0.0F},
      {0.35F, 1, triangle},
      {0.5F, 1, triangle},
      {0.69F, 2, f32(0.99)},
      {0.9F, 2, f32(0.99)},
      {1.0F, 2, f32(0.99)},
      // Beyond the host's range the mode runs no sweep at all.
      {1.1F, 3, f32(0.99)},
      {2.0F, 5, f32(0.99)},
      {-0.5F, -1, -triangle},
  };
  for (const Case& c : cases) {
    ZEM fx;
    fx.setParameter(kSweep, c.value);
    EXPECT_EQ(fx.sweepMode, c.mode) << "sweep " << c.value;
    // A host reads back a value made from the mode and not the one it sent, while fSweep and the
    // record keep the sent one: 0.9 comes back as 0.99. Sending 0.526316 or 0.99 back selects the
    // same mode again.
    EXPECT_EQ(fx.getParameter(kSweep), c.reported) << "sweep " << c.value;
    EXPECT_EQ(fx.fSweep, c.value) << "sweep " << c.value;
    EXPECT_EQ(fx.programs[0].fSweep, c.value) << "sweep " << c.value;
  }
}

TEST_F(ParameterMap, AModeBeyondTheWaveformsNeitherSweepsNorRestores) {
  for (float value : {1.1F, 2.0F, -0.5F}) {
    ZEM fx;
    fx.setParameter(kSweepRange, 0.8F);
    runSilence(fx, 3000);
    const float freq = fx.fFreq;
    const float phase = fx.fPhase;
    // The cutoff has to be off its resting value, or staying put and being restored would look
    // alike.
    ASSERT_NE(freq, fx.fFreqRest);
    fx.setParameter(kSweep, value);
    EXPECT_EQ(fx.fFreq, freq) << "sweep " << value;
    EXPECT_EQ(fx.fPhase, phase) << "sweep " << value;
    runSilence(fx, 3000);
    EXPECT_EQ(fx.fFreq, freq) << "sweep " << value;
  }
}

TEST_F(ParameterMap, PolesSelectTheOrderAndRecomputeNothing) {
  struct Case {
    float value;
    int32 mode;
  };
  // The modes fit the value times 1.9 cut toward zero: 0.52 gives 0.988 and mode 0, 0.53 gives
  // 1.007 and mode 1, 2.0 gives 3.8 and mode 3.
  const Case cases[] = {{0.0F, 0}, {0.5F, 0}, {0.52F, 0}, {0.53F, 1},
                        {1.0F, 1}, {2.0F, 3}, {-1.0F, -1}};
  for (const Case& c : cases) {
    ZEM fx;
    const std::vector<float> filter = filterOf(fx);
    fx.setParameter(kPoles, c.value);
    EXPECT_EQ(fx.poleMode, c.mode) << "poles " << c.value;
    EXPECT_EQ(fx.fPoles, c.value) << "poles " << c.value;
    EXPECT_EQ(fx.getParameter(kPoles), c.value) << "poles " << c.value;
    EXPECT_EQ(fx.programs[0].fPoles, c.value) << "poles " << c.value;
    // The mode has switched while the coefficients are still those of the old order. They follow
    // at the next set that designs the filter, such as Fres or Sweep.
    EXPECT_EQ(filterOf(fx), filter) << "poles " << c.value;
  }
}

TEST_F(ParameterMap, IndicesWithoutASettingChangeNothing) {
  // The bounds and the feedback are read-only: a set changes nothing there either.
  const std::vector<int32> kIndices = zemtest::indicesWithoutASetting({kFmin, kFmax, kFeedback});
  // A program other than 0, with a range of its own set next, so a write to the wrong record or a
  // reload of the program shows in the snapshot.
  zem.setProgram(3);
  zem.setParameter(kSweepRange, 0.6F);
  for (int32 index : kIndices) {
    for (float value : {0.0F, 0.77F, 1.0F, -3.0F, 1e30F}) {
      const Snapshot before = snapshotOf(zem);
      zem.setParameter(index, value);
      expectSameSnapshot(before, snapshotOf(zem),
                         "set(" + std::to_string(index) + ", " + std::to_string(value) + ")");
    }
  }
}

TEST_F(ParameterMap, ReadsOfTheBoundsAndOfUnknownIndices) {
  zem.setParameter(kSweepRange, 0.6F);
  EXPECT_EQ(zem.getParameter(kFmin), zem.fMin);
  EXPECT_EQ(zem.getParameter(kFmax), zem.fMax);
  EXPECT_EQ(zem.getParameter(kFeedback), 0.0F);
  // Called without arguments, the helper leaves out the bounds and the feedback, which cannot be
  // set but can be read.
  for (int32 index : zemtest::indicesWithoutASetting()) {
    EXPECT_EQ(zem.getParameter(index), 0.0F) << "index " << index;
  }
}

TEST_F(ParameterMap, EverySetIsRecordedAsSentInTheCurrentProgramOnly) {
  struct Case {
    const char* name;
    int32 index;
    float value;
    float ZEMProgram::*record;
  };
  const Case cases[] = {
      {"fres", kFres, 1.7F, &ZEMProgram::fFres},
      {"resonance under its floor", kResonance, 0.0F, &ZEMProgram::fResonance},
      {"q under its floor", kQ, 0.01F, &ZEMProgram::fQ},
      {"sweep time under its floor", kSweepTime, -1.0F, &ZEMProgram::fSweepTime},
      {"sweep range beyond 1", kSweepRange, 1.5F, &ZEMProgram::fSweepRange},
      {"sweep", kSweep, 0.3F, &ZEMProgram::fSweep},
      {"pan", kPan, 0.8F, &ZEMProgram::fPan},
      {"mix", kMix, 0.3F, &ZEMProgram::fMix},
      {"poles", kPoles, 0.6F, &ZEMProgram::fPoles},
  };
  const ZEMProgram fresh;
  for (const Case& c : cases) {
    ZEM fx;
    // Program 2 and not 0, so that a set recorded at a fixed first place would show.
    fx.setProgram(2);
    fx.setParameter(c.index, c.value);
    // A default record with one field changed; comparing it whole shows that the set wrote nothing
    // else.
    ZEMProgram expected = fresh;
    expected.*c.record = c.value;
    EXPECT_EQ(std::memcmp(&fx.programs[2], &expected, sizeof expected), 0) << c.name;
    EXPECT_EQ(fx.programs[2].*c.record, c.value) << c.name;
    for (int32 p = 0; p < ZEM::kNumPrograms; ++p) {
      if (p == 2) continue;
      EXPECT_EQ(std::memcmp(&fx.programs[p], &fresh, sizeof fresh), 0)
          << c.name << ": record " << p;
    }
  }
}

TEST_F(ParameterMap, ValueTextsRederiveTheModesWhateverTheyWere) {
  struct SweepCase {
    float value;
    const char* text;
    int32 mode;
  };
  const SweepCase sweeps[] = {{0.3F, "OFF      ", 0},
                              {0.35F, "Triangle ", 1},
                              {0.7F, "Sin      ", 2},
                              {0.9F, "Sin      ", 2}};
  for (const SweepCase& c : sweeps) {
    // 7 and -3 are modes that none of these texts stand for: the text has to come from the stored
    // value, not from the mode it finds.
    for (int32 before : {0, 1, 2, 7, -3}) {
      ZEM fx;
      fx.setParameter(kSweep, c.value);
      fx.sweepMode = before;
      const float freq = fx.fFreq;
      const std::vector<float> filter = filterOf(fx);
      char text[64] = {};
      // Asking for the text writes to the effect: it sets sweepMode again from the stored value,
      // as the Poles text below does with poleMode. A display call is therefore not a pure read.
      fx.getParameterDisplay(kSweep, text);
      EXPECT_STREQ(text, c.text) << "sweep " << c.value << ", mode before " << before;
      EXPECT_EQ(fx.sweepMode, c.mode) << "sweep " << c.value << ", mode before " << before;
      // Only the mode: no cutoff restored, no filter recomputed.
      EXPECT_EQ(fx.fFreq, freq) << "sweep " << c.value << ", mode before " << before;
      EXPECT_EQ(filterOf(fx), filter) << "sweep " << c.value << ", mode before " << before;
    }
  }
  struct PoleCase {
    float value;
    const char* text;
    int32 mode;
  };
  const PoleCase poles[] = {
      {0.5F, "4PoleFilter", 0}, {0.53F, "2PoleFilter", 1}, {1.0F, "2PoleFilter", 1}};
  for (const PoleCase& c : poles) {
    for (int32 before : {0, 1, 5}) {
      ZEM fx;
      fx.setParameter(kPoles, c.value);
      fx.poleMode = before;
      const std::vector<float> filter = filterOf(fx);
      char text[64] = {};
      fx.getParameterDisplay(kPoles, text);
      EXPECT_STREQ(text, c.text) << "poles " << c.value << ", mode before " << before;
      EXPECT_EQ(fx.poleMode, c.mode) << "poles " << c.value << ", mode before " << before;
      EXPECT_EQ(filterOf(fx), filter) << "poles " << c.value << ", mode before " << before;
    }
  }
}

TEST_F(ParameterMap, CutoffTextsShowTheDerivedValuesInHertz) {
  for (float fres : {0.0F, 0.25F, 0.5F, 1.0F}) {
    for (float range : {0.0F, 0.3F, 1.0F}) {
      ZEM fx;
      fx.setParameter(kFres, fres);
      fx.setParameter(kSweepRange, range);
      const auto hertz = [](float x) {
        // Cut toward zero, not rounded. Fres 0.0 gives a base of 0.002, 44.1 hertz, and the text
        // 44 between two spaces.
        return std::to_string(static_cast<long long>(std::trunc(22050.0 * d(x))));
      };
      char text[64] = {};
      fx.getParameterDisplay(kFres, text);
      EXPECT_EQ(std::string(text), " " + hertz(fx.fBase) + " ") << fres << ", " << range;
      fx.getParameterDisplay(kSweepRange, text);
      // Shows the width of the sweep and not its top.
      EXPECT_EQ(std::string(text), "f = " + hertz(fx.fRange)) << fres << ", " << range;
    }
  }
}

TEST_F(ParameterMap, ExtremeValuesKeepTheFilterFinite) {
  constexpr int32 kIndices[] = {kFres,  kResonance, kQ,   kSweepTime, kSweepRange,
                                kSweep, kPan,       kMix, kPoles};
  // Squares of the largest floats overflow float but fit in double, and 1e-40 is below the
  // smallest normal float. Infinities and NaN are not sent.
  const float values[] = {1e30F,
                          -1e30F,
                          std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::lowest(),
                          1e-40F,
                          2.0F,
                          -0.5F,
                          5.0F};
  for (float poles : {0.0F, 1.0F}) {
    for (int32 index : kIndices) {
      for (float value : values) {
        ZEM fx;
        fx.setParameter(kPoles, poles);
        fx.setParameter(kResonance, 0.25F);  // the filter terms of the chosen order
        fx.setParameter(index, value);
        // Makes one more filter design after the extreme value and selects the triangle, so
        // silence can move the cutoff. For Sweep itself the extreme value is sent again, since 0.5
        // would wipe it out.
        fx.setParameter(kSweep, index == kSweep ? value : 0.5F);
        const std::string what = "poles " + std::to_string(poles) + ", set(" +
                                 std::to_string(index) + ", " + std::to_string(value) + ")";
        // The first pass checks what the sets left, the second what 2600 samples of silence made
        // of it.
        for (int pass = 0; pass < 2; ++pass) {
          for (const FloatField& f : kFilterFields) {
            EXPECT_TRUE(std::isfinite(fx.*f.member))
                << what << ": " << f.name << " is " << fx.*f.member << " (pass " << pass << ")";
          }
          EXPECT_TRUE(std::isfinite(fx.fBase)) << what;
          EXPECT_TRUE(std::isfinite(fx.fFreqRest)) << what;
          runSilence(fx, 2600);
        }
      }
    }
  }
}
