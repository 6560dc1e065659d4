// Running at any sample rate. The effect is tuned for 44100 Hz: its cutoffs are normalised to
// 22050 Hz and its sweep takes one step every 51 samples. At another rate the filter design
// keeps each section's cutoff in Hz, and the sweep's steps are scaled to keep its period in
// seconds. At exactly the nominal rate nothing here touches the arithmetic.
#include <algorithm>
#include <cmath>

#include "engine/zem.h"
#include "engine/zem_info.h"

namespace {

// Rates a host may plausibly run at; anything beyond is held at these ends.
constexpr double kLowestRate = 1000.0;
constexpr double kHighestRate = 1000000.0;

// The highest half-angle ω/2 a section's cutoff may take at the running rate: 0.49 × π puts
// the cutoff at 0.49 of the rate, just under the Nyquist frequency, where the prewarping
// factor would reach 0.
constexpr double kHighestHalfAngle = 0.49 * 3.14159265358979323846;

double heldRate(double rate) {
  if (!std::isfinite(rate)) return zem_info::kNominalRate;
  return std::clamp(rate, kLowestRate, kHighestRate);
}

}  // namespace

void ZEM::setSampleRate(double rate) {
  const double scale = zem_info::kNominalRate / heldRate(rate);
  if (scale == rateScale) return;
  rateScale = scale;
  updateSweepSteps();
  CalcFil();
}

double ZEM::prewarpAtRate(float nominal) const {
  // The factor c puts a section's cutoff at the digital angle ω = 2·atan(1/c) of the nominal
  // rate. The same cutoff in Hz lies at ω × rateScale at the running rate. Converting the
  // table's factor (rather than computing tan afresh) keeps the table's own small errors, so
  // every rate hears the cutoffs the nominal rate hears.
  if (rateScale == 1.0) return nominal;
  const double halfAngle = std::atan(1.0 / static_cast<double>(nominal)) * rateScale;
  return 1.0 / std::tan(std::min(halfAngle, kHighestHalfAngle));
}
