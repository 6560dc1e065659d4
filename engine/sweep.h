// The sweep generator: every 51 samples while a sweep runs, one step of the cutoff along
// a triangle or a raised cosine between fMin and fMax. Included by engine/zem.h so that
// the block loop can inline it: a block counts the samples between steps in runs and takes
// each step with takeSweepStep, as sweepStep does for one sample.
#pragma once

#include <cmath>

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

}  // namespace sweep

inline bool ZEM::sweepRuns() const {
  return sweepMode == sweep::kTriangle || sweepMode == sweep::kSine;
}

inline void ZEM::moveCutoff() {
  if (sweepMode == sweep::kTriangle) {
    if (fFreq <= fMin) fTriStep = fTriDelta;
    if (fFreq >= fMax) fTriStep = -fTriDelta;  // checked second: with crossed bounds, down wins
    fFreq = static_cast<float>(static_cast<double>(fFreq) + fTriStep);
  } else {
    if (fPhase <= sweep::kPhaseTurnLow) fSinStep = fSinDelta;
    if (fPhase >= sweep::kPhaseTurnHigh) fSinStep = -fSinDelta;
    fPhase = static_cast<float>(static_cast<double>(fPhase) + fSinStep);
    const double shape = CosTable[sweep::cosIndex(fPhase)];
    fFreq = static_cast<float>(fMin + (static_cast<double>(fMax) - fMin) * shape);
  }
  sweepCount = sweep::kSamplesBetweenSteps;
}

// The step itself, where the count runs out: the cutoff moves, and the filter is redesigned
// unless the step left everything its design depends on as the last step's design found it.
inline bool ZEM::takeSweepStep() {
  moveCutoff();
  if (stepDesignKnown && sameDesign(designMemoOf(*this), stepDesign)) return false;
  CalcFil();
  stepDesign = designMemoOf(*this);
  stepDesignKnown = true;
  return true;
}

inline bool ZEM::sweepStep() {
  if (!sweepRuns()) return false;

  const int32 count = sweepCount;
  sweepCount = count - 1;
  if (count != 0) return false;

  takeSweepStep();
  return true;
}
