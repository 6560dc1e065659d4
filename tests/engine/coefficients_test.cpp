// Filter design: the cotangent lookup, the damping terms and ceiling of CalcAB, the
// section coefficients of CalcFil, and the state a new instance starts from.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/zem.h"
#include "tests/support/case_name.h"
#include "tests/support/reference_filter.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The reference model of the design.
namespace reference = zemtest::reference;

// Largest pole radius of 1 + b·z⁻¹ + a·z⁻²: the section is stable when it is below 1.
double poleRadius(float b, float a) {
  const std::complex<double> disc = std::sqrt(std::complex<double>(double(b) * b - 4.0 * a));
  const std::complex<double> p1 = (-static_cast<double>(b) + disc) / 2.0;
  const std::complex<double> p2 = (-static_cast<double>(b) - disc) / 2.0;
  return std::max(std::abs(p1), std::abs(p2));
}

// The prewarping factor a section's coefficients were made from: with D = 4 / g,
// K·c² = 1 − b·D / 2.
double recoveredCot(float g, float b) {
  const double d = 4.0 / g;
  return std::sqrt((1.0 - b * d / 2.0) / reference::kK);
}

// The engine's filter fields, set up as a parameter change would leave them before
// CalcAB runs.
class Filter : public ::testing::Test {
 protected:
  void configure(float resonance, float q, int poleMode, float freq) {
    zem.fResonance = resonance;
    zem.fQ = q;
    zem.poleMode = poleMode;
    zem.fFreq = freq;
  }
  void design() {
    zem.CalcAB();
    zem.CalcFil();
  }

  ZEM zem;
};

// ---------------------------------------------------------------------------------------
// cot

TEST_F(Filter, CotAtKnownPoints) {
  // p = 256 exactly: no interpolation, the entry itself.
  EXPECT_EQ(ZEM::cot(0.5F), CotTable[256]);
  EXPECT_EQ(ZEM::cot(0.5F), reference::cotEntry(256));
  EXPECT_NEAR(ZEM::cot(0.25F), 2.41418F, 0.000005F);
  EXPECT_NEAR(ZEM::cot(0.85F), 0.24006F, 0.000005F);
}

TEST_F(Filter, CotInterpolatesLinearlyInsideTheTable) {
  for (int step = 0; step <= 2000; ++step) {
    // From the first to the last finite pair of entries, off the grid points.
    const float x = static_cast<float>((1.0 + 509.999 * step / 2000.0) / 512.0);
    EXPECT_FLOAT_EQ(ZEM::cot(x), reference::cot(x)) << "x = " << x;
  }
}

// Whatever the sweep or a host makes of the cutoff, the lookup must stay inside the table
// and give a usable factor: positive, finite, and falling as the cutoff rises.
TEST_F(Filter, CotIsPositiveFiniteAndNonIncreasingForAnyArgument) {
  std::vector<float> xs = {-kInf,
                           -std::numeric_limits<float>::max(),
                           -1e30F,
                           -1.0F,
                           -std::numeric_limits<float>::denorm_min(),
                           -0.0F,
                           0.0F,
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::min(),
                           1e-30F,
                           std::nextafter(1.0F / 512.0F, 0.0F),
                           1.0F / 512.0F,
                           510.0F / 512.0F,
                           std::nextafter(511.0F / 512.0F, 0.0F),
                           511.0F / 512.0F,
                           std::nextafter(1.0F, 0.0F),
                           1.0F,
                           1.5F,
                           1e30F,
                           std::numeric_limits<float>::max(),
                           kInf};
  for (int step = -400; step <= 5000; ++step) xs.push_back(static_cast<float>(step / 4096.0));
  std::stable_sort(xs.begin(), xs.end());

  float previous = kInf;
  float previousX = -kInf;
  for (float x : xs) {
    const float c = ZEM::cot(x);
    EXPECT_TRUE(std::isfinite(c) && c > 0.0F) << "cot(" << x << ") = " << c;
    EXPECT_LE(c, previous) << "cot(" << x << ") = " << c << " after cot(" << previousX
                           << ") = " << previous;
    previous = c;
    previousX = x;
  }
  const float c = ZEM::cot(kNaN);
  EXPECT_TRUE(std::isfinite(c) && c > 0.0F) << "cot(NaN) = " << c;
}

// ---------------------------------------------------------------------------------------
// CalcAB and CalcFil

// The example of a new instance's default filter: Resonance 0.25, Q 0.1, four poles,
// cutoff 0.1, with the figures to the digits they are known by.
TEST_F(Filter, DefaultFourPoleExample) {
  configure(0.25F, 0.1F, 0, 0.1F);
  zem.sweepMode = 2;
  design();
  struct Figure {
    const char* name;
    float actual;
    float expected;
    float tolerance;
  };
  const Figure figures[] = {
      {"fW1", zem.fW1, 0.250627F, 5e-7F},       {"fW2", zem.fW2, 0.491228F, 5e-7F},
      {"fLimit", zem.fLimit, 0.574320F, 5e-7F}, {"fCeiling", zem.fCeiling, 0.488172F, 5e-7F},
      {"fG1", zem.fG1, 0.0999677F, 5e-8F},      {"fB1", zem.fB1, -1.855377F, 5e-7F},
      {"fA1", zem.fA1, 0.955345F, 5e-7F},       {"fG2", zem.fG2, 0.0810130F, 5e-8F},
      {"fB2", zem.fB2, -1.840698F, 5e-7F},      {"fA2", zem.fA2, 0.921711F, 5e-7F},
  };
  for (const Figure& f : figures) EXPECT_NEAR(f.actual, f.expected, f.tolerance) << f.name;
  EXPECT_EQ(zem.fK, 3.0F);
}

struct DesignCase {
  const char* name;
  float resonance;
  float q;
  int poleMode;
  float freq;
};

std::ostream& operator<<(std::ostream& os, const DesignCase& c) {
  return os << c.name << " (Resonance " << c.resonance << ", Q " << c.q << ", poleMode "
            << c.poleMode << ", fFreq " << c.freq << ")";
}

class FilterDesign : public Filter, public ::testing::WithParamInterface<DesignCase> {};

TEST_P(FilterDesign, MatchesTheFormulasAndIsAStableUnityGainLowPass) {
  const DesignCase& c = GetParam();
  configure(c.resonance, c.q, c.poleMode, c.freq);
  const bool fourPole = c.poleMode == 0;
  const reference::Design m = reference::design(c.resonance, c.q, fourPole, c.freq);
  ASSERT_LE(c.freq, m.ceiling) << "the case must not be clamped";
  design();

  EXPECT_EQ(zem.fK, 3.0F);
  EXPECT_FLOAT_EQ(zem.fW1, m.w1);
  EXPECT_FLOAT_EQ(zem.fLimit, m.limit);
  EXPECT_EQ(zem.fCeiling, static_cast<float>(0.85 * static_cast<double>(zem.fLimit)));
  EXPECT_EQ(zem.fFreq, c.freq);

  constexpr float kTol = 2e-6F;
  EXPECT_NEAR(zem.fG1, m.s1.g, kTol);
  EXPECT_NEAR(zem.fB1, m.s1.b, kTol);
  EXPECT_NEAR(zem.fA1, m.s1.a, kTol);
  // Stage 1 passes zero frequency with a gain of exactly 1: g = 1 + b + a.
  EXPECT_NEAR(zem.fG1, 1.0 + static_cast<double>(zem.fB1) + zem.fA1, kTol);
  EXPECT_LT(poleRadius(zem.fB1, zem.fA1), 1.0);

  if (fourPole) {
    EXPECT_FLOAT_EQ(zem.fW2, m.w2);
    EXPECT_NEAR(zem.fG2, m.s2.g, kTol);
    EXPECT_NEAR(zem.fB2, m.s2.b, kTol);
    EXPECT_NEAR(zem.fA2, m.s2.a, kTol);
    EXPECT_NEAR(zem.fG2, 1.0 + static_cast<double>(zem.fB2) + zem.fA2, kTol);
    EXPECT_LT(poleRadius(zem.fB2, zem.fA2), 1.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FilterDesign,
    ::testing::Values(DesignCase{"Default", 0.25F, 0.1F, 0, 0.1F},
                      DesignCase{"LowestFloors", 0.03F, 0.05F, 0, 0.002F},
                      DesignCase{"HighResonance", 1.0F, 0.05F, 0, 0.3F},
                      DesignCase{"HighQ", 0.5F, 1.0F, 0, 0.2F},
                      DesignCase{"JustUnderCeiling", 0.25F, 0.1F, 0, 0.488F},
                      DesignCase{"LowCutoff", 0.6F, 0.7F, 0, 0.01F},
                      DesignCase{"TwoPoleDefault", 0.25F, 0.1F, 1, 0.1F},
                      DesignCase{"TwoPoleHighResonance", 1.0F, 0.1F, 1, 0.4F},
                      DesignCase{"TwoPoleOtherModeValue", 0.5F, 0.3F, -3, 0.05F},
                      DesignCase{"TwoPoleNearThreshold", 0.11F, 0.1F, 2, 0.05F}),
    zemtest::caseName);

// Q 1 makes stage 2's cutoff equal to stage 1's: one prewarping factor for both, while
// the damping terms differ by (4·Q + 1)² = 25.
TEST_F(Filter, FullQGivesBothSectionsOneCutoff) {
  configure(0.4F, 1.0F, 0, 0.15F);
  design();
  EXPECT_NEAR(zem.fW2 / zem.fW1, 25.0F, 25.0F * 1e-6F);
  const double c1 = recoveredCot(zem.fG1, zem.fB1);
  const double c2 = recoveredCot(zem.fG2, zem.fB2);
  EXPECT_NEAR(c1, c2, 1e-5 * c1);
  EXPECT_NEAR(c1, reference::cot(static_cast<float>(0.15 / zem.fLimit)), 1e-5 * c1);
}

TEST_F(Filter, TwoPoleModeLeavesTheSecondSectionAlone) {
  for (int mode : {1, 2, -1, 1111}) {
    constexpr float kW2 = 123.0F, kG2 = -4.5F, kB2 = 6.25F, kA2 = -7.75F;
    zem.fW2 = kW2;
    zem.fG2 = kG2;
    zem.fB2 = kB2;
    zem.fA2 = kA2;
    configure(0.3F, 0.6F, mode, 0.2F);
    design();
    EXPECT_EQ(zem.fW2, kW2) << "poleMode " << mode;
    EXPECT_EQ(zem.fG2, kG2) << "poleMode " << mode;
    EXPECT_EQ(zem.fB2, kB2) << "poleMode " << mode;
    EXPECT_EQ(zem.fA2, kA2) << "poleMode " << mode;
    EXPECT_FLOAT_EQ(zem.fW1, static_cast<float>(1.0 / (3.0 * 0.3F + 0.1))) << "poleMode " << mode;
  }
}

// A two-pole section damped so heavily that its prototype has no resonance peak
// (Resonance under about 0.10275): the frequency scale is held at 0.0025, which keeps the
// filter a dull, stable low-pass instead of a NaN.
TEST_F(Filter, TwoPoleWithoutAResonancePeakStaysFiniteAndStable) {
  const float kHeldLimit = 0.0025F;
  for (float resonance : {0.0F, 0.01F, 0.03F, 0.05F, 0.08F, 0.1F, 0.1027F}) {
    for (float freq : {0.0F, 0.001F, 0.002F, 0.1F, 0.9F}) {
      SCOPED_TRACE(::testing::Message() << "Resonance " << resonance << ", fFreq " << freq);
      configure(resonance, 0.1F, 1, freq);
      design();
      EXPECT_EQ(zem.fLimit, kHeldLimit);
      EXPECT_EQ(zem.fCeiling, static_cast<float>(0.85 * static_cast<double>(kHeldLimit)));
      EXPECT_LE(zem.fFreq, zem.fCeiling);
      for (float v : {zem.fW1, zem.fG1, zem.fB1, zem.fA1}) EXPECT_TRUE(std::isfinite(v)) << v;
      EXPECT_LT(poleRadius(zem.fB1, zem.fA1), 1.0);
      EXPECT_NEAR(zem.fG1, 1.0 + static_cast<double>(zem.fB1) + zem.fA1, 2e-6);
    }
  }
}

// The cutoff of a fresh instance's first design is 0 (program 0 is not applied yet):
// the coefficients must still be usable numbers.
TEST_F(Filter, ZeroCutoffGivesFiniteStableCoefficients) {
  configure(0.25F, 0.1F, 0, 0.0F);
  design();
  for (float v : {zem.fG1, zem.fB1, zem.fA1, zem.fG2, zem.fB2, zem.fA2}) {
    EXPECT_TRUE(std::isfinite(v)) << v;
  }
  EXPECT_LT(poleRadius(zem.fB1, zem.fA1), 1.0);
  EXPECT_LT(poleRadius(zem.fB2, zem.fA2), 1.0);
}

// ---------------------------------------------------------------------------------------
// The ceiling of CalcAB

TEST_F(Filter, CeilingClampsBaseRangeAndCutoff) {
  const float ceiling = reference::dampingOf(0.25F, 0.1F, true).ceiling;
  const auto above = [&](double by) { return static_cast<float>(ceiling + by); };
  const auto rangeTo = [&](float base) {
    return static_cast<float>(static_cast<double>(ceiling) - base);
  };

  struct Case {
    const char* name;
    int sweepMode;
    float base, max, range, freq;                  // before
    float wantBase, wantMax, wantRange, wantFreq;  // after
  };
  const Case cases[] = {
      // Sweep off: the base comes down to the ceiling, and then the range is left alone.
      {"off, base and max above", 0, above(0.05), above(0.1), 0.2F, above(0.02),  //
       ceiling, above(0.1), 0.2F, ceiling},
      // Sweep off, base under the ceiling, top above: the range shrinks, the top stays.
      {"off, base below, max above", 0, 0.3F, above(0.1), 0.25F, 0.3F,  //
       0.3F, above(0.1), rangeTo(0.3F), 0.3F},
      {"off, base at the ceiling, max above", 0, ceiling, above(0.1), 0.2F, ceiling,  //
       ceiling, above(0.1), 0.0F, ceiling},
      {"off, max at the ceiling", 0, 0.1F, ceiling, 0.2F, ceiling,  //
       0.1F, ceiling, 0.2F, ceiling},
      {"off, all below", 0, 0.1F, 0.3F, 0.2F, 0.2F,  //
       0.1F, 0.3F, 0.2F, 0.2F},
      // Sweep on: only the cutoff is clamped.
      {"triangle, all above", 1, above(0.05), above(0.1), 0.2F, above(0.01),  //
       above(0.05), above(0.1), 0.2F, ceiling},
      {"sine, all above", 2, above(0.05), above(0.1), 0.2F, above(0.3),  //
       above(0.05), above(0.1), 0.2F, ceiling},
      {"sine, cutoff at the ceiling", 2, 0.1F, above(0.1), 0.3F, ceiling,  //
       0.1F, above(0.1), 0.3F, ceiling},
      {"sine, cutoff below", 2, 0.1F, 0.3F, 0.2F, 0.2F,  //
       0.1F, 0.3F, 0.2F, 0.2F},
  };
  for (const Case& c : cases) {
    configure(0.25F, 0.1F, 0, c.freq);
    zem.sweepMode = c.sweepMode;
    zem.fBase = c.base;
    zem.fMax = c.max;
    zem.fRange = c.range;
    zem.CalcAB();
    std::ostringstream what;
    what << c.name << " (ceiling " << ceiling << ", fBase " << c.base << ", fMax " << c.max
         << ", fRange " << c.range << ", fFreq " << c.freq << ")";
    ASSERT_EQ(zem.fCeiling, ceiling) << what.str();
    EXPECT_EQ(zem.fBase, c.wantBase) << what.str();
    EXPECT_EQ(zem.fMax, c.wantMax) << what.str();
    EXPECT_EQ(zem.fRange, c.wantRange) << what.str();
    EXPECT_EQ(zem.fFreq, c.wantFreq) << what.str();
  }
}

// ---------------------------------------------------------------------------------------
// A new instance

// Leaves freed heap blocks of the rings' size full of NaN, so that rings the constructor
// forgot to clear would show it.
void dirtyTheHeap() {
  std::vector<std::unique_ptr<float[]>> blocks;
  for (int i = 0; i < 8; ++i) {
    blocks.emplace_back(new float[ZEM::kRingSize]);
    std::fill(blocks.back().get(), blocks.back().get() + ZEM::kRingSize, kNaN);
  }
}

TEST(NewInstance, StartsFromTheDocumentedState) {
  dirtyTheHeap();
  auto zem = std::make_unique<ZEM>();
  EXPECT_FALSE(zem->oome);
  EXPECT_EQ(zem->readPos, 0);
  EXPECT_EQ(zem->sweepCount, 100);
  EXPECT_EQ(zem->fTriStep, 1.0F);
  EXPECT_EQ(zem->fVu, 0.0F);
  EXPECT_EQ(zem->fFeedback, 0.0F);
  EXPECT_EQ(zem->getProgram(), 0);
  EXPECT_NE(zem->programs, nullptr);

  const struct {
    const char* name;
    const float* ring;
  } rings[] = {{"bufA", zem->bufA}, {"bufB", zem->bufB}, {"bufC", zem->bufC}, {"bufD", zem->bufD}};
  for (const auto& r : rings) {
    ASSERT_NE(r.ring, nullptr) << r.name;
    for (std::size_t i = 0; i < ZEM::kRingSize; ++i) {
      ASSERT_EQ(r.ring[i], 0.0F) << r.name << "[" << i << "]";
    }
  }

  // The filter a host hears first is a real one: finite, stable sections.
  for (float v : {zem->fG1, zem->fB1, zem->fA1, zem->fG2, zem->fB2, zem->fA2}) {
    EXPECT_TRUE(std::isfinite(v)) << v;
  }
  EXPECT_LT(poleRadius(zem->fB1, zem->fA1), 1.0);
  EXPECT_LT(poleRadius(zem->fB2, zem->fA2), 1.0);
  EXPECT_EQ(zem->fK, 3.0F);
  EXPECT_EQ(zem->fCeiling, static_cast<float>(0.85 * static_cast<double>(zem->fLimit)));
}

}  // namespace
