// Filter design: each section is the bilinear transform of the analog low-pass
// 1 / (fK·s² + W·s + 1), prewarped with a cotangent looked up in CotTable.
#include <algorithm>
#include <cmath>

#include "engine/section_at_rate.h"
#include "engine/zem.h"

namespace {

constexpr double kPrototypeK = 3.0;  // s² coefficient of both prototypes
constexpr double kCeilingShare = 0.85;

// Four poles: both sections share one damping, which Q spreads between them.
constexpr double kFourPoleResonanceScale = 10.0;
constexpr double kFourPoleDampingOffset = 0.35;
constexpr double kQSpreadScale = 4.0;
// Two poles: the single section's damping.
constexpr double kTwoPoleResonanceScale = 3.0;
constexpr double kTwoPoleDampingOffset = 0.1;

// Stage 2's cutoff is 0.9 to 1.0 times stage 1's, rising with Q.
constexpr double kStage2CutoffBase = 0.9;
constexpr double kStage2CutoffQ = 0.1;

// The damping of any section is held just outside what the host's parameter range gives:
// four poles at Resonance 1 and Q 1 give the least (first section, 1 / (10.35 × 5) ≈ 0.0193),
// four poles at the Resonance floor and Q 1 the most (second section, 5 / 0.65 ≈ 7.69).
// Stored values far outside 0..1 would otherwise take the damping to 0 (a lossless
// section) or to huge values (poles on top of z = ±1), where rounding alone can put a
// pole outside the unit circle.
constexpr double kLeastDamping = 0.019;
constexpr double kMostDamping = 7.7;

float heldDamping(double damping) {
  return static_cast<float>(std::clamp(damping, kLeastDamping, kMostDamping));
}

// The smallest frequency scale. A heavily damped two-pole section (low Resonance) has a
// prototype without a resonance peak, and the peak's formula has no real value; near that
// point the scale shrinks towards 0. Holding it here keeps the section a very low, dull
// low-pass: the base cutoff's floor of 0.002 still lies under the ceiling 0.85 × 0.0025,
// so the cutoff stays inside the range the cotangent table serves.
constexpr double kLowestLimit = 0.0025;

// The range of CotTable positions that has a finite entry on both sides: entry 0 is
// infinite and entry kTableSize - 1 is the last.
constexpr double kFirstCotPosition = 1.0;
constexpr double kLastCotPosition = static_cast<double>(kTableSize - 1);

struct Section {
  float gain;
  float b;  // coefficient of the section's output one sample back
  float a;  // and two samples back
};

// cot's argument for a cutoff ratio. cot holds any ratio outside 0 to 1 at the table's
// ends; holding it there first keeps the conversion to float defined for huge ratios.
float cotArgument(double ratio) {
  if (!(ratio >= 0.0)) return 0.0F;
  if (ratio > 1.0) return 1.0F;
  return static_cast<float>(ratio);
}

Section designSection(double c, double damping, double k, double rateScale) {
  const double cc = k * c * c;
  const double d = 1.0 + damping * c + cc;
  SectionTerms terms{4.0 / d, 2.0 * (1.0 - cc) / d, (1.0 - damping * c + cc) / d};
  if (rateScale != 1.0) terms = atRate(terms, rateScale);
  return {static_cast<float>(terms.gain), static_cast<float>(terms.b), static_cast<float>(terms.a)};
}

}  // namespace

float ZEM::cot(float x) {
  // The position is held inside the table before interpolating, so any cutoff the sweep
  // reaches (or NaN) gives a positive, finite factor that falls as the cutoff rises.
  double position = static_cast<double>(kTableSize) * static_cast<double>(x);
  if (!(position >= kFirstCotPosition)) position = kFirstCotPosition;
  if (position > kLastCotPosition) position = kLastCotPosition;
  auto i = static_cast<std::size_t>(position);
  if (i > kTableSize - 2) i = kTableSize - 2;
  const double fraction = position - static_cast<double>(i);
  const double low = CotTable[i];
  const double high = CotTable[i + 1];
  return static_cast<float>(low + (high - low) * fraction);
}

void ZEM::CalcAB() {
  fK = static_cast<float>(kPrototypeK);
  const double k = fK;
  if (poleMode == poles::kFour) {
    const double w = 1.0 / (kFourPoleResonanceScale * fResonance + kFourPoleDampingOffset);
    const double spread = kQSpreadScale * fQ + 1.0;
    fW1 = heldDamping(w / spread);
    fW2 = heldDamping(w * spread);
  } else {
    fW1 = heldDamping(1.0 / (kTwoPoleResonanceScale * fResonance + kTwoPoleDampingOffset));
  }

  // The angular frequency of stage 1's resonance peak.
  const double w1 = fW1;
  const double squaredPeak = (2.0 * k - w1 * w1) / (2.0 * k * k);
  fLimit = static_cast<float>(std::max(std::sqrt(std::max(squaredPeak, 0.0)), kLowestLimit));
  fCeiling = static_cast<float>(kCeilingShare * fLimit);

  if (sweepMode == sweep::kOff) {
    if (fBase > fCeiling) {
      fBase = fCeiling;
    } else if (fMax > fCeiling) {
      fRange = static_cast<float>(static_cast<double>(fCeiling) - fBase);
    }
  }
  if (fFreq > fCeiling) fFreq = fCeiling;
}

// The design in three stages, each a short chain of dependent operations, so that a
// design made ahead can be spread over the samples before the step that needs it.
ZEM::CutoffRatios ZEM::cutoffRatios(const DesignInputs& in) {
  const double r = static_cast<double>(in.freq) / in.limit;
  const double r2 = (kStage2CutoffBase + kStage2CutoffQ * in.q) * r;
  return {r, r2};
}

ZEM::Prewarped ZEM::prewarped(const CutoffRatios& ratios, int32 poleMode) {
  const float c1 = cot(cotArgument(ratios.r));
  const float c2 = poleMode == poles::kFour ? cot(cotArgument(ratios.r2)) : 0.0F;
  return {c1, c2};
}

FilterCoefficients ZEM::sections(const DesignInputs& in, const Prewarped& p, double rateScale,
                                 FilterCoefficients c) {
  const double k = in.k;
  const Section stage1 = designSection(p.c1, in.w1, k, rateScale);
  c.g1 = stage1.gain;
  c.b1 = stage1.b;
  c.a1 = stage1.a;
  if (in.poleMode == poles::kFour) {
    const Section stage2 = designSection(p.c2, in.w2, k, rateScale);
    c.g2 = stage2.gain;
    c.b2 = stage2.b;
    c.a2 = stage2.a;
  }
  return c;
}

void ZEM::setCoefficients(const FilterCoefficients& c) {
  fG1 = c.g1;
  fB1 = c.b1;
  fA1 = c.a1;
  if (poleMode == poles::kFour) {
    fG2 = c.g2;
    fB2 = c.b2;
    fA2 = c.a2;
  }
}

void ZEM::CalcFil() {
  const DesignInputs in = designInputsAt(*this, fFreq);
  setCoefficients(
      sections(in, prewarped(cutoffRatios(in), in.poleMode), rateScale, coefficientsOf(*this)));
}
