// What the editions' entry gathers beside the filter's loop for the limiter's light.
#pragma once

#include <cstdint>

// For each output, the OR over the block's limited samples (each within ±1) of their bits
// with one added to the exponent: bit 30 is set once a sample reached ±1, the only limited
// values whose exponent carries into it.
struct BoundWatch {
  static constexpr std::uint32_t kAtBound = 1U << 30U;
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  bool firstHeld() const { return (first & kAtBound) != 0; }
  bool secondHeld() const { return (second & kAtBound) != 0; }
};
