// The sweep generator: every 51 samples while a sweep runs, one step of the cutoff along
// a triangle or a raised cosine between fMin and fMax. Included by engine/zem.h so that
// the block loop can inline it: a block counts the samples between steps in runs and takes
// each step with takeSweepStep, as sweepStep does for one sample.
#pragma once

#include <cmath>
#include <cstring>

#include "engine/zem.h"

namespace sweep {

constexpr ZEM::int32 kSamplesBetweenSteps = 50;  // the count runs 50..0: a step every 51 samples
constexpr float kPhaseTurnLow = 1.0F;            // the phase turns upward at or below this entry
constexpr float kPhaseTurnHigh = 511.0F;         // and downward at or above this one

// The CosTable entry under a phase. Large phase steps can carry the phase a little past
// either turning point, so the entry is held inside the table.
inline std::size_t cosIndex(float phase) {
  const double entry = std::floor(static_cast<double>(phase));
  if (!(entry >= 0.0)) return 0;  // NaN too
  if (entry >= static_cast<double>(kTableSize - 1)) return kTableSize - 1;
  return static_cast<std::size_t>(entry);
}

// Where the sweep stands: the cutoff and what its waveform's next step starts from.
struct Position {
  float freq, phase;
  float triStep, sinStep;
};

inline Position positionOf(const ZEMState& s) {
  return {s.fFreq, s.fPhase, s.fTriStep, s.fSinStep};
}

// The position one step on, along the waveform `s` runs (any waveform but the triangle
// steps as the sine), between its bounds and with its step sizes.
inline Position next(const ZEMState& s, Position p) {
  if (s.sweepMode == kTriangle) {
    if (p.freq <= s.fMin) p.triStep = s.fTriDelta;
    if (p.freq >= s.fMax)
      p.triStep = -s.fTriDelta;  // checked second: with crossed bounds, down wins
    p.freq = static_cast<float>(static_cast<double>(p.freq) + p.triStep);
  } else {
    if (p.phase <= kPhaseTurnLow) p.sinStep = s.fSinDelta;
    if (p.phase >= kPhaseTurnHigh) p.sinStep = -s.fSinDelta;
    p.phase = static_cast<float>(static_cast<double>(p.phase) + p.sinStep);
    const double shape = CosTable[cosIndex(p.phase)];
    p.freq = static_cast<float>(s.fMin + (static_cast<double>(s.fMax) - s.fMin) * shape);
  }
  return p;
}

// The counts of samples left before a step at which the design ahead takes its stages:
// far enough apart that each stage's chain of operations has run before the next begins.
constexpr ZEM::int32 kDesignAheadStops[] = {46, 38, 30, 22};

}  // namespace sweep

inline bool ZEM::sweepRuns() const {
  return sweepMode == sweep::kTriangle || sweepMode == sweep::kSine;
}

inline void ZEM::moveCutoff() {
  const sweep::Position p = sweep::next(*this, sweep::positionOf(*this));
  fFreq = p.freq;
  fPhase = p.phase;
  fTriStep = p.triStep;
  fSinStep = p.sinStep;
  sweepCount = sweep::kSamplesBetweenSteps;
}

// The step itself, where the count runs out: the cutoff moves, and the filter is redesigned
// unless the step left everything its design depends on as the last step's design found it.
// A design made ahead for exactly what the step found stands in for the redesign.
inline bool ZEM::takeSweepStep() {
  moveCutoff();
  bool designed = false;
  if (!stepDesignKnown || !sameDesign(designMemoOf(*this), stepDesign)) {
    if (ahead.complete && ahead.rateScale == rateScale &&
        sameInputs(designInputsAt(*this, fFreq), ahead.inputs)) {
      setCoefficients(ahead.coefficients);
    } else {
      CalcFil();
    }
    stepDesign = designMemoOf(*this);
    stepDesignKnown = true;
    designed = true;
  }
  ahead.stage = 0;
  ahead.complete = false;
  return designed;
}

inline ZEM::int32 ZEM::designAheadStop() const {
  static_assert(sizeof sweep::kDesignAheadStops / sizeof(int32) == kDesignAheadStages,
                "a stop each");
  if (ahead.stage >= kDesignAheadStages) return 0;
  const int32 stop = sweep::kDesignAheadStops[ahead.stage];
  return stop < sweepCount ? stop : 0;
}

// One stage of the design ahead. Each works on what the stage before it left, never on the
// state, which may change between blocks: what the design is for is fixed by the first.
inline void ZEM::advanceDesignAhead() {
  switch (ahead.stage) {
    case 0: {
      const float freq = sweep::next(*this, sweep::positionOf(*this)).freq;
      if (std::memcmp(&freq, &fFreq, sizeof freq) == 0) {
        // The cutoff holds: the step's memo finds the design as it is.
        ahead.stage = kDesignAheadStages;
        return;
      }
      ahead.inputs = designInputsAt(*this, freq);
      ahead.rateScale = rateScale;
      break;
    }
    case 1:
      ahead.ratios = cutoffRatios(ahead.inputs);
      break;
    case 2:
      ahead.prewarped = prewarped(ahead.ratios, ahead.inputs.poleMode);
      break;
    default:
      ahead.coefficients =
          sections(ahead.inputs, ahead.prewarped, ahead.rateScale, coefficientsOf(*this));
      ahead.complete = true;
      break;
  }
  ++ahead.stage;
}

inline bool ZEM::sweepStep() {
  if (!sweepRuns()) return false;

  const int32 count = sweepCount;
  sweepCount = count - 1;
  if (count != 0) return false;

  takeSweepStep();
  return true;
}
