// Test signals.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Noise made of integer arithmetic alone (a linear congruential generator), so that its
// samples are the same on every platform and with every C++ library: the input of the
// sessions whose output two platforms' builds must print alike.
class PortableNoise {
 public:
  explicit PortableNoise(std::uint32_t seed) : state_(seed) {}
  std::uint32_t next() {
    state_ = state_ * 1664525U + 1013904223U;
    return state_;
  }
  // Uniform in [-amplitude, amplitude).
  float uniform(float amplitude) {
    const auto steps = static_cast<std::int32_t>(next() >> 8) - (1 << 23);
    return amplitude * static_cast<float>(steps) / static_cast<float>(1 << 23);
  }

 private:
  std::uint32_t state_;
};

}  // namespace zemtest
