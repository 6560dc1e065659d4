// Small helpers for the boundary with the host: everything a host hands over is checked
// here, once, before it reaches the effect.
#pragma once

#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "host/aeffect.h"

// Truncates toward zero into the 32-bit range. NaN gives 0 and values beyond the range
// give its ends: a plain cast of such a value would be undefined behaviour.
inline vst::int32 saturatingTrunc(double value) {
  constexpr double kLowest = std::numeric_limits<vst::int32>::lowest();
  constexpr double kHighest = std::numeric_limits<vst::int32>::max();
  if (std::isnan(value)) return 0;
  if (value <= kLowest) return std::numeric_limits<vst::int32>::lowest();
  if (value >= kHighest) return std::numeric_limits<vst::int32>::max();
  return static_cast<vst::int32>(value);
}

inline vst::int32 saturatingInt32(intptr_t value) {
  if (value < std::numeric_limits<vst::int32>::lowest()) {
    return std::numeric_limits<vst::int32>::lowest();
  }
  if (value > std::numeric_limits<vst::int32>::max()) return std::numeric_limits<vst::int32>::max();
  return static_cast<vst::int32>(value);
}

// Copies a text into a host buffer, NUL included, cut to the longest text a host buffer
// is promised to hold.
inline void writeText(char* dst, const char* src) {
  std::snprintf(dst, vst::kMaxTextBytes, "%s", src);
}

// Formats a number into a host buffer, cut like writeText.
__attribute__((format(printf, 2, 3))) inline void writeNumber(char* dst, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(dst, vst::kMaxTextBytes, format, args);
  va_end(args);
}
