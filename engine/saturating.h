// Float-to-integer conversion that is defined for every value.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Truncates toward zero into the 32-bit range. NaN gives 0 and values beyond the range
// give its ends: a plain cast of such a value would be undefined behaviour.
inline std::int32_t saturatingTrunc(double value) {
  constexpr double kLowest = std::numeric_limits<std::int32_t>::lowest();
  constexpr double kHighest = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(value)) return 0;
  if (value <= kLowest) return std::numeric_limits<std::int32_t>::lowest();
  if (value >= kHighest) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}
