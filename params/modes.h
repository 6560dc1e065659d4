// How the SWEEP and filter-order values select the engine's integer modes. The value
// texts derive the same modes again, so the rules live in one place.
#pragma once

#include <cstdint>

#include "engine/saturating.h"

constexpr double kSweepModeFactor = 2.9;  // 0 off, 1 triangle, 2 sine across 0..1
constexpr double kPoleModeFactor = 1.9;   // 0 four poles, 1 two poles across 0..1

inline std::int32_t sweepModeOf(float sweep) {
  return saturatingTrunc(kSweepModeFactor * static_cast<double>(sweep));
}

inline std::int32_t poleModeOf(float poles) {
  return saturatingTrunc(kPoleModeFactor * static_cast<double>(poles));
}
