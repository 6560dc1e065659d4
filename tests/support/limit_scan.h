// What a scan of a whole output finds of the limiter: whether any sample's magnitude is not
// under 1 (at the bound, beyond it, or not a number).
#pragma once

#include <cmath>
#include <cstddef>

inline bool anyAtTheBound(const float* x, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (!(std::fabs(x[i]) < 1.0F)) return true;
  return false;
}
