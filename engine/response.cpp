/*
 * Works out the filter's gain in dB at a frequency from the coefficients held in an engine state,
 * without running audio. To ask about another cutoff, redesign a copy with designedAt and pass
 * that to magnitudeDb; pan and limiter are left out.
 */
#include "engine/response.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "engine/design_memo.h"
#include "engine/zem_info.h"

namespace response {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kSmallestMagnitude = 1e-12;  // -240 dB: the floor of the dB figure

using Complex = std::complex<double>;

// 1 + b/z + a/z² at z = e^{jω}.
Complex denominator(double b, double a, const Complex& zInverse) {
  return 1.0 + b * zInverse + a * zInverse * zInverse;
}

}  // namespace

double rateOf(const ZEMState& state) {
  // A rateScale of 0.5 means twice the nominal rate.
  return zem_info::kNominalRate / state.rateScale;
}

double magnitudeDb(const ZEMState& s, double hz) {
  const double rate = rateOf(s);
  double f = hz;
  // Negated so that NaN also becomes 0 Hz.
  if (!(f >= 0.0)) f = 0.0;
  f = std::min(f, 0.5 * rate);
  const double omega = 2.0 * kPi * f / rate;
  const Complex zInverse = std::polar(1.0, -omega);

  const Complex d1 = denominator(s.fB1, s.fA1, zInverse);
  Complex h;
  if (s.poleMode == poles::kFour) {
    const Complex d2 = denominator(s.fB2, s.fA2, zInverse);
    // Each stage passes on its first state, its output less its input, hence 1/d - 1; the leading
    // 1 is the direct path.
    const Complex filtered =
        static_cast<double>(s.fG1) *
        (1.0 + static_cast<double>(s.fG2) * (1.0 / d1 - 1.0) * (1.0 / d2 - 1.0));
    const double mix = s.fMix;
    // Added as complex numbers, so phase differences can cancel.
    h = (1.0 - mix) * filtered + mix;
  } else {
    h = static_cast<double>(s.fG1) / d1;
  }
  return 20.0 * std::log10(std::max(std::abs(h), kSmallestMagnitude));
}

ZEMState designedAt(const ZEMState& state, float cutoff) {
  ZEMState s = state;
  s.fFreq = cutoff;
  // CalcFil's own stages, on the copy.
  const DesignInputs in = designInputsAt(s, cutoff);
  const FilterCoefficients c = ZEM::sections(in, ZEM::prewarped(ZEM::cutoffRatios(in), in.poleMode),
                                             s.rateScale, coefficientsOf(s));
  s.fG1 = c.g1;
  s.fB1 = c.b1;
  s.fA1 = c.a1;
  // Two poles never read the second section, so its old values stay.
  if (s.poleMode == poles::kFour) {
    s.fG2 = c.g2;
    s.fB2 = c.b2;
    s.fA2 = c.a2;
  }
  return s;
}

}  // namespace response
