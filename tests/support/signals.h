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

// The long fixed sessions' input: noise within ±0.5 with a loud click every 3001 samples and
// a quiet stretch of 2000 samples in every other 10000.
inline std::vector<float> sessionInput(std::size_t frames, PortableNoise& random) {
  std::vector<float> input(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    const bool quiet = (i / 10000) % 2 == 1 && (i % 10000) < 2000;
    input[i] = quiet ? 0.0F : (i % 3001 == 0 ? 0.95F : random.uniform(0.5F));
  }
  return input;
}

// A low-level pattern already on both outputs, for a plug-in to overwrite or add to.
struct PrefilledOutputs {
  std::vector<float> left;
  std::vector<float> right;
};

inline PrefilledOutputs prefilledOutputs(std::size_t frames, PortableNoise& random) {
  PrefilledOutputs out{std::vector<float>(frames), std::vector<float>(frames)};
  for (std::size_t i = 0; i < frames; ++i) {
    out.left[i] = random.uniform(0.01F);
    out.right[i] = random.uniform(0.01F);
  }
  return out;
}

}  // namespace zemtest
