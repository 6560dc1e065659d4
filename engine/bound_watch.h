// What the editions' entry gathers beside the filter's loop for the limiter's light.
#pragma once

#include <cstdint>

// For each output, the OR over the block's limited samples of their magnitude's bits plus
// the distance from 1's bits to the top bit: the top bit is set once a sample reached 1.
struct BoundWatch {
  std::uint32_t first = 0;
  std::uint32_t second = 0;
  bool firstHeld() const { return (first >> 31U) != 0; }
  bool secondHeld() const { return (second >> 31U) != 0; }
};
