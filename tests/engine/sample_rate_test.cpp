// Running away from the nominal rate: the same resonances in Hz and the same sweep period in
// seconds, and at exactly 44100 Hz the nominal arithmetic untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>

#include "engine/zem.h"
#include "params/parameter_index.h"
#include "tests/support/case_name.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

constexpr double kPi = 3.14159265358979323846;

struct Coefficients {
  float g1, b1, a1, g2, b2, a2, tri, sin;
};

Coefficients numbersOf(const ZEM& z) {
  return {z.fG1, z.fB1, z.fA1, z.fG2, z.fB2, z.fA2, z.fTriDelta, z.fSinDelta};
}

bool same(const Coefficients& a, const Coefficients& b) {
  return a.g1 == b.g1 && a.b1 == b.b1 && a.a1 == b.a1 && a.g2 == b.g2 && a.b2 == b.b2 &&
         a.a2 == b.a2 && a.tri == b.tri && a.sin == b.sin;
}

TEST(SampleRate, NominalRateChangesNothing) {
  ZEM plain;
  ZEM told;
  told.setSampleRate(44100.0);
  EXPECT_TRUE(same(numbersOf(plain), numbersOf(told)));
  // Also after the parameters have derived everything again at that rate.
  for (ZEM* z : {&plain, &told}) {
    z->setParameter(kFres, 0.4F);
    z->setParameter(kSweepTime, 0.07F);
    z->setParameter(kResonance, 0.8F);
  }
  EXPECT_TRUE(same(numbersOf(plain), numbersOf(told)));
}

struct RateCase {
  const char* name;
  double rate;
};

class AtRate : public testing::TestWithParam<RateCase> {};

TEST_P(AtRate, SweepStepsScaleWithTheRate) {
  ZEM nominal;
  ZEM scaled;
  scaled.setSampleRate(GetParam().rate);
  for (ZEM* z : {&nominal, &scaled}) {
    z->setParameter(kSweepTime, 0.1F);
    z->setParameter(kSweepRange, 0.6F);
  }
  const double scale = 44100.0 / GetParam().rate;
  EXPECT_NEAR(scaled.fTriDelta, nominal.fTriDelta * scale, 1e-6 * nominal.fTriDelta);
  EXPECT_NEAR(scaled.fSinDelta, nominal.fSinDelta * scale, 1e-6 * nominal.fSinDelta);
}

// A resonant section's poles, as a frequency in Hz and a decay per second, at a rate.
struct Pole {
  double hz;
  double decayPerSecond;
};

Pole poleOf(double b, double a, double rate) {
  const double radius = std::sqrt(a);
  const double angle = std::acos(-b / (2.0 * radius));
  return {angle * rate / (2.0 * kPi), -std::log(radius) * rate};
}

TEST_P(AtRate, ResonantPolesKeepTheirPlaceInHertz) {
  const double rate = GetParam().rate;
  ZEM nominal;
  ZEM scaled;
  scaled.setSampleRate(rate);
  for (float fres : {0.1F, 0.3F, 0.5F, 0.7F}) {
    for (ZEM* z : {&nominal, &scaled}) {
      z->setParameter(kSweep, 0.0F);
      z->setParameter(kResonance, 0.9F);
      z->setParameter(kFres, fres);
    }
    const Pole before = poleOf(nominal.fB1, nominal.fA1, 44100.0);
    const Pole after = poleOf(scaled.fB1, scaled.fA1, rate);
    if (before.hz > 0.45 * rate) continue;  // held under the Nyquist frequency there
    EXPECT_NEAR(after.hz, before.hz, 5e-3 * before.hz) << "Fres " << fres;
    EXPECT_NEAR(after.decayPerSecond, before.decayPerSecond, 2e-2 * before.decayPerSecond)
        << "Fres " << fres;
    // Unity gain at 0 Hz, as at the nominal rate (up to the float rounding of terms near -2 and 1,
    // which also limits how closely the pole is placed: a few parts in a thousand at 192 kHz for a
    // 100 Hz pole).
    EXPECT_NEAR(scaled.fG1 / (1.0 + scaled.fB1 + scaled.fA1), 1.0, 1e-2);
  }
}

const RateCase kRates[] = {{"r22050", 22050.0},
                           {"r48000", 48000.0},
                           {"r88200", 88200.0},
                           {"r96000", 96000.0},
                           {"r192000", 192000.0}};
INSTANTIATE_TEST_SUITE_P(Rates, AtRate, testing::ValuesIn(kRates), zemtest::caseName);

// Any rate a host may send leaves a stable, finite filter.
TEST(SampleRate, HostileRatesKeepTheFilterFinite) {
  const double kRates[] = {0.0,
                           -48000.0,
                           1.0,
                           8000.0,
                           1e9,
                           std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::quiet_NaN()};
  for (double rate : kRates) {
    ZEM z;
    z.setSampleRate(rate);
    z.setParameter(kFres, 1.0F);
    z.setParameter(kSweepRange, 1.0F);
    const Coefficients n = numbersOf(z);
    EXPECT_TRUE(std::isfinite(n.g1) && std::isfinite(n.b1) && std::isfinite(n.a1) &&
                std::isfinite(n.tri) && std::isfinite(n.sin))
        << rate;
    EXPECT_LT(std::fabs(n.a1), 1.0F) << "a pole outside the unit circle at " << rate;
  }
}

}  // namespace
