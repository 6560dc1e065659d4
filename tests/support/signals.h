// Test signals.
#pragma once

#include <cstddef>
#include <random>
#include <vector>

namespace zemtest {

// Uniform white noise within ±amplitude, the same for the same seed.
inline std::vector<float> noise(std::size_t n, float amplitude, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> uniform(-amplitude, amplitude);
  std::vector<float> samples(n);
  for (float& s : samples) s = uniform(generator);
  return samples;
}

}  // namespace zemtest
