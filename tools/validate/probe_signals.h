// The signals a validation feeds an effect: silence, noise, an impulse and a full-scale
// square, all finite and within -1..1, the same on every run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ProbeSignal {
  std::string name;
  std::vector<float> samples;
};

// White noise in -1..1 from a fixed seed.
std::vector<float> probeNoise(std::size_t frames, std::uint32_t seed);

// Silence, noise, an impulse at the first frame and a full-scale square, `frames` long.
std::vector<ProbeSignal> probeSignals(std::size_t frames);
