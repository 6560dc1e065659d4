#include "engine/tables.h"

#include <cmath>

float CotTable[kTableSize];
float CosTable[kTableSize];

namespace {

constexpr double kCotStep = 0.003068;   // radians per CotTable entry
constexpr double kCosStep = 0.0122718;  // radians per CosTable entry

void computeTables() {
  for (std::size_t i = 0; i < kTableSize; ++i) {
    const double a = kCosStep * static_cast<double>(i);
    CosTable[i] = static_cast<float>(0.5 * (1.0 - std::cos(a)));
    const double b = kCotStep * static_cast<double>(i);
    CotTable[i] = static_cast<float>(std::cos(b) / std::sin(b));  // i = 0: 1/0, +infinity
  }
}

}  // namespace

void fillTables() {
  // A function-local static is initialised exactly once, by the first caller, while any
  // other waits on the C++ runtime's guard. (std::call_once would do the same through
  // thread-local storage, which the loader allocates per thread of the host.)
  static const bool filled = (computeTables(), true);
  static_cast<void>(filled);
}
