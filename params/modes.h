// How the SWEEP and filter-order values select the engine's integer modes. The value
// texts derive the same modes again, so the rules live in one place.
#pragma once

#include <cstdint>

#include "engine/saturating.h"

constexpr double kSweepModeFactor = 2.9;  // 0 off, 1 triangle, 2 sine across 0..1
constexpr double kPoleModeFactor = 1.9;   // 0 four poles, 1 two poles across 0..1

// The values that name each mode: SWEEP's waveforms (the thresholds lie at 1/2.9 and
// 2/2.9) and the two filter orders of the internal pole parameter.
constexpr float kSweepOffValue = 0.0F;
constexpr float kSweepTriangleValue = 0.5F;
constexpr float kSweepSineValue = 0.9F;
constexpr float kFourPolesValue = 0.0F;
constexpr float kTwoPolesValue = 1.0F;

inline std::int32_t sweepModeOf(float sweep) {
  return saturatingTrunc(kSweepModeFactor * static_cast<double>(sweep));
}

inline std::int32_t poleModeOf(float poles) {
  return saturatingTrunc(kPoleModeFactor * static_cast<double>(poles));
}
