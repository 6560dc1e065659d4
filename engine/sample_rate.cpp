// Running at any sample rate. The effect is tuned for 44100 Hz: its cutoffs are normalised to
// 22050 Hz and its sweep takes one step every 51 samples. At another rate each filter section
// is first designed as at 44100 Hz (the cotangent table's small errors included) and then
// moved to the running rate keeping its poles where they are in Hz; the sweep's steps are
// scaled to keep its period in seconds. At exactly the nominal rate nothing here runs.
//
// Why the poles and not the prewarping: the sections are all-pole recursions whose gain
// carries none of the bilinear transform's (1 + 1/z)² numerator, so their resonant peak is
// not where the prewarped cutoff says; it drifts with the rate (at 96 kHz a 6 kHz peak would
// land 9 % low). A pole at radius r and angle θ at the nominal rate is, in continuous time, a
// decay and a frequency in Hz; at the running rate the same pole lies at r^s and θ·s, with
// s = 44100 / rate. The peak then stays within 0.2 % at 48 and 96 kHz for sharp settings.
#include <algorithm>
#include <cmath>

#include "engine/section_at_rate.h"
#include "engine/zem.h"
#include "engine/zem_info.h"

namespace {

// Rates a host may plausibly run at; anything beyond is held at these ends.
constexpr double kLowestRate = 1000.0;
constexpr double kHighestRate = 1000000.0;

// The highest pole angle at the running rate: 0.98 × π puts a resonance at 0.49 of the rate,
// just under the Nyquist frequency.
constexpr double kHighestPoleAngle = 0.98 * 3.14159265358979323846;

double heldRate(double rate) {
  if (!std::isfinite(rate)) return zem_info::kNominalRate;
  return std::clamp(rate, kLowestRate, kHighestRate);
}

// A real pole moved to the running rate, its sign kept (a negative one rings at the Nyquist
// frequency at either rate).
double movedRealPole(double pole, double rateScale) {
  return std::copysign(std::pow(std::fabs(pole), rateScale), pole);
}

}  // namespace

SectionTerms atRate(const SectionTerms& nominal, double rateScale) {
  // The denominator 1 + b/z + a/z² has the poles; its roots are complex for a resonant
  // section and real for a heavily damped one.
  const double b = nominal.b;
  const double a = nominal.a;
  const double discriminant = b * b - 4.0 * a;
  double movedB = 0.0;
  double movedA = 0.0;
  if (discriminant < 0.0) {
    const double radius = std::sqrt(a);
    const double angle = std::acos(std::clamp(-b / (2.0 * radius), -1.0, 1.0));
    const double movedRadius = std::pow(radius, rateScale);
    const double movedAngle = std::min(angle * rateScale, kHighestPoleAngle);
    movedB = -2.0 * movedRadius * std::cos(movedAngle);
    movedA = movedRadius * movedRadius;
  } else {
    const double root = std::sqrt(discriminant);
    const double p1 = movedRealPole(0.5 * (-b + root), rateScale);
    const double p2 = movedRealPole(0.5 * (-b - root), rateScale);
    movedB = -(p1 + p2);
    movedA = p1 * p2;
  }
  // The nominal section passes 0 Hz at unity gain (gain = 1 + b + a); so does this one.
  return {1.0 + movedB + movedA, movedB, movedA};
}

void ZEM::setSampleRate(double rate) {
  const double scale = zem_info::kNominalRate / heldRate(rate);
  if (scale == rateScale) return;
  rateScale = scale;
  updateSweepSteps();
  CalcFil();
  stepDesignKnown = false;  // the last step's design was for the old rate
}
