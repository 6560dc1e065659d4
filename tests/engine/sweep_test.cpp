// The sweep generator's steps, on an instance built directly: turning points, the raised
// cosine lookup, the shared countdown and the coefficients each step leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "engine/zem.h"
#include "params/parameter_index.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

constexpr ZEM::int32 kOff = 0;
constexpr ZEM::int32 kTriangle = 1;
constexpr ZEM::int32 kSine = 2;
constexpr ZEM::int32 kCountAfterStep = 50;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The raised cosine the sine sweep follows, entry by entry.
double raisedCosine(int i) {
  return static_cast<float>(0.5 * (1.0 - std::cos(0.0122718 * i)));
}

// Takes the next step: counts down to it, then runs the sample that takes it.
void stepOnce(ZEM& zem) {
  while (zem.sweepCount != 0) zem.sweepStep();
  zem.sweepStep();
}

struct Coefficients {
  float g1, b1, a1, g2, b2, a2;
  bool operator==(const Coefficients& o) const {
    return g1 == o.g1 && b1 == o.b1 && a1 == o.a1 && g2 == o.g2 && b2 == o.b2 && a2 == o.a2;
  }
  bool finite() const {
    return std::isfinite(g1) && std::isfinite(b1) && std::isfinite(a1) && std::isfinite(g2) &&
           std::isfinite(b2) && std::isfinite(a2);
  }
};

Coefficients coefficientsOf(const ZEM& zem) {
  return {zem.fG1, zem.fB1, zem.fA1, zem.fG2, zem.fB2, zem.fA2};
}

// What the filter design gives at the cutoff `zem` holds now, computed on a twin that has
// the same terms and rate (and the second section's coefficients, which two poles leave).
Coefficients designedAt(const ZEM& zem) {
  ZEM twin;
  twin.rateScale = zem.rateScale;
  twin.fG2 = zem.fG2;
  twin.fB2 = zem.fB2;
  twin.fA2 = zem.fA2;
  twin.poleMode = zem.poleMode;
  twin.fQ = zem.fQ;
  twin.fK = zem.fK;
  twin.fW1 = zem.fW1;
  twin.fW2 = zem.fW2;
  twin.fLimit = zem.fLimit;
  twin.fFreq = zem.fFreq;
  twin.CalcFil();
  return coefficientsOf(twin);
}

// A sentinel in the filter constant that only CalcAB would overwrite (it sets 3.0).
constexpr float kUntouchedK = 2.5F;

// ---------------------------------------------------------------------------------------

struct TriangleCase {
  const char* name;
  float freq, min, max;
  float stepBefore;
  float stepAfter;  // the signed step chosen
};

class TriangleStepTest : public ::testing::TestWithParam<TriangleCase> {};

TEST_P(TriangleStepTest, TurnsAtTheBoundsAndRecomputesTheFilter) {
  const TriangleCase& c = GetParam();
  ZEM zem;
  zem.sweepMode = kTriangle;
  zem.sweepCount = 0;
  zem.fFreq = c.freq;
  zem.fMin = c.min;
  zem.fMax = c.max;
  zem.fTriDelta = 0.01F;
  zem.fTriStep = c.stepBefore;
  zem.fK = kUntouchedK;
  zem.sweepStep();

  EXPECT_EQ(zem.fTriStep, c.stepAfter) << c.name;
  EXPECT_EQ(zem.fFreq, static_cast<float>(static_cast<double>(c.freq) + c.stepAfter))
      << c.name << ": freq " << c.freq << " between " << c.min << " and " << c.max;
  EXPECT_EQ(zem.sweepCount, kCountAfterStep) << c.name;
  EXPECT_EQ(zem.fK, kUntouchedK) << c.name << ": the sweep never re-derives the terms";
  EXPECT_TRUE(coefficientsOf(zem) == designedAt(zem)) << c.name << ": coefficients follow";
}

const TriangleCase kTriangleCases[] = {
    {"AtTheLowerBoundTurnsUp", 0.1F, 0.1F, 0.3F, -0.01F, 0.01F},
    {"AtTheUpperBoundTurnsDown", 0.3F, 0.1F, 0.3F, 0.01F, -0.01F},
    {"BelowTheLowerBoundTurnsUp", 0.05F, 0.1F, 0.3F, -0.01F, 0.01F},
    {"AboveTheUpperBoundTurnsDown", 0.35F, 0.1F, 0.3F, 0.01F, -0.01F},
    {"BetweenKeepsRising", 0.2F, 0.1F, 0.3F, 0.01F, 0.01F},
    {"BetweenKeepsFalling", 0.2F, 0.1F, 0.3F, -0.01F, -0.01F},
    {"CrossedBoundsFallingWins", 0.2F, 0.3F, 0.1F, 0.01F, -0.01F},
    {"EqualBoundsFallingWins", 0.2F, 0.2F, 0.2F, 0.01F, -0.01F},
    // Above the ceiling of the parameter map (about 0.49 here): the sweep does not clamp.
    {"CarriesPastTheCeiling", 0.7F, 0.1F, 0.9F, 0.01F, 0.01F},
};

INSTANTIATE_TEST_SUITE_P(Sweep, TriangleStepTest, ::testing::ValuesIn(kTriangleCases),
                         zemtest::caseName);

// ---------------------------------------------------------------------------------------

struct SineCase {
  const char* name;
  float phase;
  float stepBefore;
  float stepAfter;
  int entry;  // of the raised cosine the new phase lands in
};

class SineStepTest : public ::testing::TestWithParam<SineCase> {};

TEST_P(SineStepTest, TurnsAtTheTableEndsAndReadsTheEntryUnderThePhase) {
  const SineCase& c = GetParam();
  ZEM zem;
  zem.sweepMode = kSine;
  zem.sweepCount = 0;
  zem.fMin = 0.1F;
  zem.fMax = 0.3F;
  zem.fPhase = c.phase;
  zem.fSinDelta = 0.5F;
  zem.fSinStep = c.stepBefore;
  zem.fK = kUntouchedK;
  zem.sweepStep();

  const double expectedFreq = 0.1F + (static_cast<double>(0.3F) - 0.1F) * raisedCosine(c.entry);
  EXPECT_EQ(zem.fSinStep, c.stepAfter) << c.name;
  EXPECT_EQ(zem.fPhase, static_cast<float>(static_cast<double>(c.phase) + c.stepAfter)) << c.name;
  EXPECT_FLOAT_EQ(zem.fFreq, static_cast<float>(expectedFreq)) << c.name << ": phase " << c.phase;
  EXPECT_EQ(zem.sweepCount, kCountAfterStep) << c.name;
  EXPECT_EQ(zem.fK, kUntouchedK) << c.name;
  EXPECT_TRUE(coefficientsOf(zem) == designedAt(zem)) << c.name;
}

const SineCase kSineCases[] = {
    {"AtOneTurnsUp", 1.0F, -0.5F, 0.5F, 1},
    {"AtFiveElevenTurnsDown", 511.0F, 0.5F, -0.5F, 510},
    {"NegativeTurnsUp", -0.3F, -0.5F, 0.5F, 0},
    {"BetweenKeepsRising", 255.75F, 0.5F, 0.5F, 256},
    {"BetweenKeepsFalling", 100.25F, -0.5F, -0.5F, 99},
    {"JustAboveOneKeepsFalling", 1.25F, -0.5F, -0.5F, 0},
    {"JustBelowFiveElevenKeepsRising", 510.75F, 0.5F, 0.5F, 511},
};

INSTANTIATE_TEST_SUITE_P(Sweep, SineStepTest, ::testing::ValuesIn(kSineCases), zemtest::caseName);

// Phases that leave the table: large phase steps carry it past either end, and a phase
// can be anything a float holds. The lookup stays inside the table (the sanitizer build
// reports any read outside it), so the cutoff stays within the bounds.
TEST(SineStep, PhasesOutsideTheTableStillReadAnEntry) {
  struct Case {
    const char* name;
    float phase;
    float step;
  };
  const Case cases[] = {
      {"DownwardPastZero", 1.5F, -1.93F},
      {"DownwardToMinusOne", 1.01F, -1.93F},
      {"UpwardPast512", 510.5F, 1.93F},
      {"UpwardFarPast512", 510.99F, 1.93F},
      {"NaN", kNan, 1.93F},
      {"PlusInfinity", kInf, 1.93F},
      {"MinusInfinity", -kInf, -1.93F},
      {"Huge", 1e30F, 1.93F},
      {"HugeNegative", -1e30F, -1.93F},
      {"Largest", std::numeric_limits<float>::max(), 1.93F},
  };
  for (const Case& c : cases) {
    for (ZEM::int32 poleMode : {0, 1}) {
      ZEM zem;
      zem.poleMode = poleMode;
      zem.sweepMode = kSine;
      zem.sweepCount = 0;
      zem.fMin = 0.1F;
      zem.fMax = 0.3F;
      zem.fPhase = c.phase;
      zem.fSinDelta = 1.93F;
      zem.fSinStep = c.step;
      zem.sweepStep();
      EXPECT_GE(zem.fFreq, 0.1F) << c.name << ", pole mode " << poleMode;
      EXPECT_LE(zem.fFreq, 0.3F) << c.name << ", pole mode " << poleMode;
      EXPECT_TRUE(coefficientsOf(zem).finite()) << c.name << ", pole mode " << poleMode;
    }
  }
}

// A fast sine sweeps the phase past both ends over and over; every step stays inside.
TEST(SineStep, FastestSweepKeepsTheCutoffWithinTheBounds) {
  ZEM zem;
  zem.setParameter(kSweepTime, 0.0F);  // phase steps of about 1.93
  zem.setParameter(kSweepRange, 1.0F);
  const float lowest = zem.fMin;
  const float highest = zem.fMax;
  for (int i = 0; i < 2000; ++i) {
    stepOnce(zem);
    ASSERT_GE(zem.fFreq, lowest) << "step " << i << ", phase " << zem.fPhase;
    ASSERT_LE(zem.fFreq, highest) << "step " << i << ", phase " << zem.fPhase;
    ASSERT_TRUE(coefficientsOf(zem).finite()) << "step " << i;
  }
}

TEST(SineStep, EqualBoundsHoldTheCutoff) {
  ZEM zem;
  zem.sweepMode = kSine;
  zem.fMin = 0.2F;
  zem.fMax = 0.2F;
  zem.fSinDelta = 0.7F;
  zem.fPhase = 0.0F;
  for (int i = 0; i < 1500; ++i) {
    stepOnce(zem);
    ASSERT_EQ(zem.fFreq, 0.2F) << "step " << i << ", phase " << zem.fPhase;
  }
}

// ---------------------------------------------------------------------------------------
// The shapes over whole cycles.

TEST(SweepShape, TriangleRisesAndFallsByOneStepPassingEachBoundByLessThanAStep) {
  ZEM zem;
  zem.sweepMode = kTriangle;
  zem.fMin = 0.1F;
  zem.fMax = 0.3F;
  zem.fTriDelta = 0.0125F;
  zem.fFreq = 0.1F;
  zem.fTriStep = 0.0125F;
  int turnsAtTop = 0;
  int turnsAtBottom = 0;
  float previous = zem.fFreq;
  float previousStep = zem.fTriStep;
  for (int i = 0; i < 200; ++i) {
    stepOnce(zem);
    ASSERT_EQ(std::fabs(zem.fTriStep), 0.0125F);
    ASSERT_EQ(zem.fFreq, static_cast<float>(static_cast<double>(previous) + zem.fTriStep));
    if (zem.fTriStep != previousStep) {
      if (zem.fTriStep < 0) {
        ++turnsAtTop;
        EXPECT_GE(previous, zem.fMax) << "turns down only at or above the top";
        EXPECT_LT(previous, zem.fMax + 0.0125F) << "passes the top by less than a step";
      } else {
        ++turnsAtBottom;
        EXPECT_LE(previous, zem.fMin) << "turns up only at or below the bottom";
        EXPECT_GT(previous, zem.fMin - 0.0125F) << "passes the bottom by less than a step";
      }
    }
    previous = zem.fFreq;
    previousStep = zem.fTriStep;
  }
  // 0.2 up and 0.2 down in steps of 0.0125: about 32 steps a cycle.
  EXPECT_GE(turnsAtTop, 6);
  EXPECT_GE(turnsAtBottom, 5);
}

TEST(SweepShape, SineRunOfThePhaseGivesOneCycleOfTheCutoff) {
  ZEM zem;
  zem.sweepMode = kSine;
  zem.fMin = 0.1F;
  zem.fMax = 0.3F;
  zem.fSinDelta = 1.0F;
  zem.fPhase = 0.5F;
  // Upward: phases 1.5, 2.5, ..., 510.5, 511.5; the cutoff tops out at entry 256.
  std::vector<float> upward;
  for (int i = 0; i < 511; ++i) {
    stepOnce(zem);
    upward.push_back(zem.fFreq);
    ASSERT_EQ(zem.fPhase, 1.5F + static_cast<float>(i)) << "step " << i;
  }
  EXPECT_EQ(upward[255], 0.3F) << "the top of the raised cosine, entry 256";
  EXPECT_NEAR(upward.front(), 0.1F, 1e-5);
  EXPECT_NEAR(upward.back(), 0.1F, 1e-5);
  for (std::size_t i = 1; i < 256; ++i) ASSERT_GT(upward[i], upward[i - 1]) << i;
  for (std::size_t i = 256; i < upward.size(); ++i) ASSERT_LT(upward[i], upward[i - 1]) << i;
  // At 511.5 the phase turns and runs down again.
  stepOnce(zem);
  EXPECT_EQ(zem.fPhase, 510.5F);
  EXPECT_EQ(zem.fSinStep, -1.0F);
}

// ---------------------------------------------------------------------------------------
// The countdown.

TEST(SweepCountdown, StepsEvery51SamplesAfterTheFirst100) {
  for (ZEM::int32 mode : {kTriangle, kSine}) {
    ZEM zem;
    zem.setParameter(kSweepTime, 0.0F);  // large steps: every step moves the cutoff
    zem.sweepMode = mode;
    std::vector<int> moves;
    for (int sample = 0; sample < 420; ++sample) {
      const float before = zem.fFreq;
      zem.sweepStep();
      if (zem.fFreq != before) moves.push_back(sample);
    }
    EXPECT_EQ(moves, (std::vector<int>{100, 151, 202, 253, 304, 355, 406})) << "mode " << mode;
  }
}

TEST(SweepCountdown, StandsStillWhileNoSweepRuns) {
  for (ZEM::int32 mode : {kOff, 3, -1, 1000}) {
    ZEM zem;
    zem.sweepMode = mode;
    zem.sweepCount = 37;
    const float freq = zem.fFreq;
    const float phase = zem.fPhase;
    const Coefficients before = coefficientsOf(zem);
    for (int i = 0; i < 500; ++i) zem.sweepStep();
    EXPECT_EQ(zem.sweepCount, 37) << "mode " << mode;
    EXPECT_EQ(zem.fFreq, freq) << "mode " << mode;
    EXPECT_EQ(zem.fPhase, phase) << "mode " << mode;
    EXPECT_TRUE(coefficientsOf(zem) == before) << "mode " << mode;
  }
}

// A new instance has taken no triangle step yet: its signed step is still 1.0, so a sine
// switched to the triangle mid-range jumps up by 1.0 and then walks down.
TEST(SweepCountdown, TriangleAfterSineFirstStepsByOne) {
  ZEM zem;  // the default program runs the sine
  ASSERT_EQ(zem.sweepMode, kSine);
  for (int i = 0; i < 20; ++i) stepOnce(zem);
  ASSERT_GT(zem.fFreq, zem.fMin);
  ASSERT_LT(zem.fFreq, zem.fMax);

  zem.setParameter(kSweep, 0.5F);
  ASSERT_EQ(zem.sweepMode, kTriangle);
  const float before = zem.fFreq;
  const int countLeft = zem.sweepCount;
  EXPECT_GT(countLeft, 0) << "the switch keeps the count";
  stepOnce(zem);
  EXPECT_EQ(zem.fFreq, static_cast<float>(static_cast<double>(before) + 1.0));
  EXPECT_TRUE(coefficientsOf(zem).finite()) << "cutoff " << zem.fFreq;

  const float top = zem.fFreq;
  stepOnce(zem);
  EXPECT_EQ(zem.fTriStep, -zem.fTriDelta);
  EXPECT_EQ(zem.fFreq, static_cast<float>(static_cast<double>(top) - zem.fTriDelta));
}

// ---------------------------------------------------------------------------------------
// Wherever the sweep takes the cutoff, the coefficients stay finite and the audio plays.

TEST(SweepExtremes, EveryCoefficientStaysFiniteAtAnyCutoff) {
  struct Terms {
    const char* name;
    ZEM::int32 poleMode;
    float resonance;
  };
  const Terms terms[] = {
      {"four poles", 0, 0.25F},
      {"two poles", 1, 0.25F},
      {"two poles, least resonance", 1, 0.03F},
  };
  const float cutoffs[] = {-1e30F, -5.0F,  -0.001F, 0.0F,  1e-7F,
                           0.001F, 0.002F, 0.5F,    0.9F,  0.995F,
                           1.0F,   1.001F, 5.0F,    1e30F, std::numeric_limits<float>::max()};
  for (const Terms& t : terms) {
    for (float cutoff : cutoffs) {
      ZEM zem;
      zem.poleMode = t.poleMode;
      zem.fResonance = t.resonance;
      zem.CalcAB();
      zem.sweepMode = kSine;
      zem.sweepCount = 0;
      zem.fMin = cutoff;
      zem.fMax = cutoff;
      zem.sweepStep();
      ASSERT_EQ(zem.fFreq, cutoff) << t.name;
      EXPECT_TRUE(coefficientsOf(zem).finite())
          << t.name << ", cutoff " << cutoff << ": g1 " << zem.fG1 << " b1 " << zem.fB1 << " a1 "
          << zem.fA1 << " g2 " << zem.fG2 << " b2 " << zem.fB2 << " a2 " << zem.fA2;

      std::vector<float> in(2000, 0.3F);
      std::vector<float> left(in.size());
      std::vector<float> right(in.size());
      float* ins[] = {in.data()};
      float* outs[] = {left.data(), right.data()};
      zem.processReplacing(ins, outs, static_cast<ZEM::int32>(in.size()));
      for (std::size_t k = 0; k < in.size(); ++k) {
        ASSERT_TRUE(std::isfinite(left[k]) && std::isfinite(right[k]))
            << t.name << ", cutoff " << cutoff << ", sample " << k;
      }
    }
  }
}

// ---------------------------------------------------------------------------------------
// The block loop takes the same steps: blocks of any size leave the sweep and the filter
// as the same number of single-sample steps does, also when the host changes what the
// design reads between blocks, after a block has begun the design for the next step.

struct BlockCase {
  const char* name;
  float sweep;      // SWEEP
  float sweepTime;  // SweepTime
  int blockSize;
  void (*betweenBlocks)(ZEM& zem, int block);  // or null
};

class BlockStepTest : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockStepTest, BlocksStepAsSampleBySampleStepsDo) {
  const BlockCase& c = GetParam();
  ZEM played;
  ZEM stepped;
  for (ZEM* zem : {&played, &stepped}) {
    zem->setParameter(kSweep, c.sweep);
    zem->setParameter(kSweepTime, c.sweepTime);
  }
  const auto n = static_cast<std::size_t>(c.blockSize);
  std::vector<float> in(n, 0.1F);
  std::vector<float> left(n);
  std::vector<float> right(n);
  float* ins[] = {in.data()};
  float* outs[] = {left.data(), right.data()};
  int steps = 0;
  for (int block = 0; block * c.blockSize < 3000; ++block) {
    if (c.betweenBlocks != nullptr) {
      c.betweenBlocks(played, block);
      c.betweenBlocks(stepped, block);
    }
    played.processReplacing(ins, outs, c.blockSize);
    for (std::size_t k = 0; k < n; ++k) steps += stepped.sweepStep() ? 1 : 0;
    ASSERT_EQ(played.sweepCount, stepped.sweepCount) << "block " << block;
    ASSERT_EQ(played.fFreq, stepped.fFreq) << "block " << block;
    ASSERT_EQ(played.fPhase, stepped.fPhase) << "block " << block;
    ASSERT_EQ(played.fTriStep, stepped.fTriStep) << "block " << block;
    ASSERT_TRUE(coefficientsOf(played) == coefficientsOf(stepped)) << "block " << block;
  }
  // 3000 samples or a little more: the first step after 100, then one every 51.
  EXPECT_GE(steps, 57);
}

// Blocks of 13 end at every point of the 51 samples between steps in turn.
const BlockCase kBlockCases[] = {
    {"SineOneSampleBlocks", 0.9F, 0.2F, 1, nullptr},
    {"SineBlocksShorterThanAStep", 0.9F, 0.2F, 7, nullptr},
    {"SineBlocksOfOneStep", 0.9F, 0.2F, 51, nullptr},
    {"SineBlocksJustOverAStep", 0.9F, 0.2F, 52, nullptr},
    {"SineLongBlocks", 0.9F, 0.2F, 512, nullptr},
    {"FastestSineOneSampleBlocks", 0.9F, 0.0F, 1, nullptr},
    {"FastestSineLongBlocks", 0.9F, 0.0F, 300, nullptr},
    {"TriangleOneSampleBlocks", 0.5F, 0.2F, 1, nullptr},
    {"TriangleBlocksOfFifty", 0.5F, 0.2F, 50, nullptr},
    {"TriangleLongBlocks", 0.5F, 0.0F, 4096, nullptr},
    {"RangeChangedBetweenBlocks", 0.9F, 0.0F, 13,
     [](ZEM& zem, int block) { zem.setParameter(kSweepRange, block % 2 == 0 ? 0.3F : 0.6F); }},
    {"ResonanceChangedBetweenBlocks", 0.9F, 0.0F, 13,
     [](ZEM& zem, int block) { zem.setParameter(kResonance, block % 2 == 0 ? 0.3F : 0.8F); }},
    {"QChangedBetweenBlocks", 0.5F, 0.0F, 13,
     [](ZEM& zem, int block) { zem.setParameter(kQ, block % 3 == 0 ? 0.1F : 0.9F); }},
    {"OrderSwitchedBetweenBlocks", 0.9F, 0.0F, 13,
     [](ZEM& zem, int block) { zem.setParameter(kPoles, block % 5 < 2 ? 1.0F : 0.0F); }},
    {"RateChangedBetweenBlocks", 0.9F, 0.0F, 13,
     [](ZEM& zem, int block) { zem.setSampleRate(block % 2 == 0 ? 44100.0 : 96000.0); }},
};

INSTANTIATE_TEST_SUITE_P(Sweep, BlockStepTest, ::testing::ValuesIn(kBlockCases), zemtest::caseName);

// ---------------------------------------------------------------------------------------
// The design memo: a step designs the filter anew only when something the design reads,
// or a coefficient it wrote, differs from what the last step's design found.

struct MemoCase {
  const char* name;
  void (*between)(ZEM&);  // what happens between two steps of a sine that holds its cutoff
  bool redesigns;
};

class DesignMemoTest : public ::testing::TestWithParam<MemoCase> {};

TEST_P(DesignMemoTest, RedesignsExactlyWhenTheDesignWouldChange) {
  const MemoCase& c = GetParam();
  ZEM zem;
  zem.sweepMode = kSine;
  zem.fMin = 0.2F;
  zem.fMax = 0.2F;
  ASSERT_TRUE(zem.takeSweepStep()) << "an instance's first step designs";
  c.between(zem);
  const bool redesigned = zem.takeSweepStep();
  EXPECT_EQ(redesigned, c.redesigns) << c.name;
  EXPECT_TRUE(coefficientsOf(zem) == designedAt(zem)) << c.name << ": either way, as designed";
}

const MemoCase kMemoCases[] = {
    {"NothingBetween", [](ZEM&) {}, false},
    {"PanSet", [](ZEM& zem) { zem.setParameter(kPan, 0.1F); }, false},
    {"MixSet", [](ZEM& zem) { zem.setParameter(kMix, 0.7F); }, false},
    {"SameSampleRateSet", [](ZEM& zem) { zem.setSampleRate(44100.0); }, false},
    {"CutoffMoved",
     [](ZEM& zem) {
       zem.fMin = 0.3F;
       zem.fMax = 0.3F;
     },
     true},
    {"ResonanceSet", [](ZEM& zem) { zem.setParameter(kResonance, 0.7F); }, true},
    {"QSet", [](ZEM& zem) { zem.setParameter(kQ, 0.6F); }, true},
    {"FilterOrderSwitched", [](ZEM& zem) { zem.setParameter(kPoles, 1.0F); }, true},
    {"FilterConstantChanged", [](ZEM& zem) { zem.fK = kUntouchedK; }, true},
    {"CoefficientOverwritten", [](ZEM& zem) { zem.fG2 = 0.5F; }, true},
    {"NewSampleRateSet", [](ZEM& zem) { zem.setSampleRate(48000.0); }, true},
};

INSTANTIATE_TEST_SUITE_P(Sweep, DesignMemoTest, ::testing::ValuesIn(kMemoCases), zemtest::caseName);

// The memo compares bits: a NaN cutoff matches itself, and -0 does not match 0.
TEST(DesignMemo, ComparesBitForBit) {
  struct Case {
    const char* name;
    float before, after;
    bool same;
  };
  const Case cases[] = {
      {"EqualCutoffs", 0.25F, 0.25F, true},
      {"NaNMatchesItself", kNan, kNan, true},
      {"MinusZeroIsNotZero", -0.0F, 0.0F, false},
      {"NeighbouringFloats", 0.25F, std::nextafter(0.25F, 1.0F), false},
  };
  for (const Case& c : cases) {
    ZEMState before;
    ZEMState after;
    before.fFreq = c.before;
    after.fFreq = c.after;
    EXPECT_EQ(sameDesign(designMemoOf(before), designMemoOf(after)), c.same) << c.name;
  }
}

}  // namespace
