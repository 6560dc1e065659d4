#include "tests/cli/sound_file.h"

#include <sndfile.h>

#include <random>

void writeSound(const std::filesystem::path& path, const Sound& sound) {
  SF_INFO info{};
  info.samplerate = sound.sampleRate;
  info.channels = sound.channels;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) return;
  std::vector<float> interleaved;
  for (std::size_t i = 0; i < sound.frames(); ++i) {
    for (const auto& channel : sound.samples) interleaved.push_back(channel[i]);
  }
  sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(sound.frames()));
  sf_close(file);
}

Sound readSound(const std::filesystem::path& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  Sound sound;
  if (file == nullptr) return sound;
  const auto channels = static_cast<std::size_t>(info.channels);
  std::vector<float> interleaved(static_cast<std::size_t>(info.frames) * channels);
  const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  sound.sampleRate = info.samplerate;
  sound.channels = info.channels;
  sound.samples.assign(channels, std::vector<float>(static_cast<std::size_t>(read)));
  for (std::size_t i = 0; i < static_cast<std::size_t>(read); ++i) {
    for (std::size_t c = 0; c < channels; ++c) sound.samples[c][i] = interleaved[i * channels + c];
  }
  return sound;
}

std::vector<float> testNoise(std::size_t frames, unsigned seed) {
  std::mt19937 generator(seed);
  std::uniform_real_distribution<float> noise(-0.5F, 0.5F);
  std::vector<float> samples(frames);
  for (float& sample : samples) sample = noise(generator);
  return samples;
}
