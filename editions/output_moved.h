// The guards report an output parameter to the host when DPF itself would: when its value
// moved from the one the host was last given by at least a float's epsilon.
#pragma once

#include <cmath>
#include <limits>

namespace edition_link {

inline bool outputMoved(float value, float reported) {
  return !(std::fabs(value - reported) < std::numeric_limits<float>::epsilon());
}

}  // namespace edition_link
