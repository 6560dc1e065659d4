// Test sounds in and out of files, through libsndfile.
#pragma once

#include <filesystem>
#include <vector>

struct Sound {
  int sampleRate = 0;
  int channels = 0;
  std::vector<std::vector<float>> samples;  // one vector per channel

  std::size_t frames() const { return samples.empty() ? 0 : samples.front().size(); }
};

// 32-bit float WAV, so that every sample arrives exactly as written.
void writeSound(const std::filesystem::path& path, const Sound& sound);
// Answers a sound with channels == 0 when the file cannot be read.
Sound readSound(const std::filesystem::path& path);

// A second of deterministic noise at 44100 Hz, loud enough to excite the filter.
std::vector<float> testNoise(std::size_t frames, unsigned seed);
