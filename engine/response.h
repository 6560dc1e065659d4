// The filter's magnitude response, from the coefficients the audio path runs.
//
// The two sections are not a plain cascade: the output is the first section's direct path
// plus the second section's resonance, which is fed from the first section's state (see
// engine/processing.cpp). With D1 and D2 the sections' denominators 1 + b/z + a/z², the path
// from the input to the limiter is
//   four poles: g1 · (1 + g2 · (1/D1 - 1) · (1/D2 - 1)), mixed with the dry input by MIX;
//   two poles:  g1 / D1.
// The pan that follows scales each output by a constant and is left out.
#pragma once

#include "engine/zem.h"

namespace response {

// The rate a state runs at, in Hz.
double rateOf(const ZEMState& state);

// The response's magnitude at `hz`, in dB, for the coefficients `state` holds now. A
// frequency outside 0 to the Nyquist frequency (or NaN) is held at the nearer end.
double magnitudeDb(const ZEMState& state, double hz);

// A copy of `state` with its cutoff at `cutoff` (normalised, 1.0 at 22050 Hz) and the
// coefficients the engine designs there. The copy is plain data: it owns none of the
// engine's memory and is only read.
ZEMState designedAt(const ZEMState& state, float cutoff);

// A normalised cutoff in Hz, and back.
constexpr double kHertzPerUnit = 22050.0;
inline double hertzOf(float cutoff) {
  return kHertzPerUnit * static_cast<double>(cutoff);
}

}  // namespace response
