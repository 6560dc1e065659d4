#include "tools/validate/probe_signals.h"

namespace {

// A square of this many frames per cycle (441 Hz at 44.1 kHz): edges at full scale that
// ring through any resonance.
constexpr std::size_t kSquarePeriod = 100;
constexpr std::uint32_t kNoiseSeed = 0x5EED;

}  // namespace

std::vector<float> probeNoise(std::size_t frames, std::uint32_t seed) {
  // A 32-bit linear congruential generator: the same samples from any standard library.
  std::uint32_t state = seed;
  std::vector<float> noise(frames);
  for (float& sample : noise) {
    state = state * 1664525U + 1013904223U;
    sample = static_cast<float>(static_cast<double>(state >> 8U) / (1U << 23U) - 1.0);
  }
  return noise;
}

std::vector<ProbeSignal> probeSignals(std::size_t frames) {
  std::vector<float> impulse(frames, 0.0F);
  if (frames > 0) impulse[0] = 1.0F;
  std::vector<float> square(frames);
  for (std::size_t i = 0; i < frames; ++i) {
    square[i] = (i % kSquarePeriod) < kSquarePeriod / 2 ? 1.0F : -1.0F;
  }
  return {{"silence", std::vector<float>(frames, 0.0F)},
          {"noise", probeNoise(frames, kNoiseSeed)},
          {"impulse", impulse},
          {"square", square}};
}
