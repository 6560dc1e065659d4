// The editions' levels: at the default settings and in every preset, a track peaking at
// -1 dBFS (speech spoken by espeak-ng, a sawtooth chord, pink noise) sends no sample into
// the limiter, in the mono edition and in ZEM Stereo, through their built CLAP plug-ins.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "params/edition_parameters.h"
#include "params/presets.h"
#include "tests/editions/sync_hosts.h"

namespace {

using zemtest::Format;
using zemtest::Stereo;

constexpr double kRate = 44100.0;
constexpr double kPeak = 0.8912509381337456;  // -1 dBFS
constexpr double kPi = 3.14159265358979323846;

std::vector<float> atPeak(std::vector<float> samples) {
  float peak = 0.0F;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  for (float& s : samples) s = static_cast<float>(s * kPeak / peak);
  return samples;
}

// A sentence as espeak-ng speaks it, at 44100 Hz through sox; empty when either is missing.
std::vector<float> speech() {
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("zem-levels-speech-" + std::to_string(::getpid()) + ".f32");
  const std::string command =
      "espeak-ng --stdout 'She sells sea shells by the sea shore. The quick brown fox jumps "
      "over the lazy dog, and sweeps the room with a bright, ringing voice.' | sox -q -t wav - "
      "-t f32 -r 44100 -c 1 '" +
      file.string() + "'";
  std::vector<float> samples;
  if (std::system(command.c_str()) == 0) {
    std::ifstream in(file, std::ios::binary);
    float s = 0.0F;
    while (in.read(reinterpret_cast<char*>(&s), sizeof(s))) samples.push_back(s);
  }
  std::filesystem::remove(file);
  return samples;
}

// Four sawtooths, A major over two octaves, for six seconds.
std::vector<float> chord() {
  std::vector<float> samples(static_cast<std::size_t>(6 * kRate));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    double sum = 0.0;
    for (double f : {110.0, 138.59, 164.81, 220.0}) {
      const double phase = f * static_cast<double>(i) / kRate;
      sum += 2.0 * (phase - std::floor(phase)) - 1.0;
    }
    samples[i] = static_cast<float>(sum);
  }
  return samples;
}

// White noise through a pink filter (three poles and zeros, within a decibel of -3 dB an
// octave across the audio band), six seconds.
std::vector<float> pinkNoise() {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> white(-1.0, 1.0);
  std::vector<float> samples(static_cast<std::size_t>(6 * kRate));
  double b0 = 0, b1 = 0, b2 = 0;
  for (float& s : samples) {
    const double w = white(random);
    b0 = 0.99765 * b0 + w * 0.0990460;
    b1 = 0.96300 * b1 + w * 0.2965164;
    b2 = 0.57000 * b2 + w * 1.0526913;
    s = static_cast<float>(b0 + b1 + b2 + w * 0.1848);
  }
  return samples;
}

struct Track {
  const char* name;
  std::vector<float> samples;
};

const std::vector<Track>& tracks() {
  static const std::vector<Track> all = {{"speech", atPeak(speech())},
                                         {"chord", atPeak(chord())},
                                         {"pink noise", atPeak(pinkNoise())}};
  return all;
}

std::size_t atTheLimiter(const Stereo& out) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < out.left.size(); ++i)
    count += (std::fabs(out.left[i]) >= 1.0F || std::fabs(out.right[i]) >= 1.0F) ? 1 : 0;
  return count;
}

class Levels : public testing::TestWithParam<bool> {};

TEST_P(Levels, NoPresetSendsAMinusOneDbTrackIntoTheLimiter) {
  const bool stereo = GetParam();
  for (const Track& track : tracks()) {
    ASSERT_GT(track.samples.size(), 22050U) << "no " << track.name << " (espeak-ng and sox?)";
    // A fresh instance, at its defaults.
    auto fresh = zemtest::openTimed(Format::kClap, stereo);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(atTheLimiter(fresh->render(track.samples, nullptr)), 0U)
        << track.name << " at the defaults";
    for (std::uint32_t p = 0; p < edition::presetCount(); ++p) {
      const edition::Preset& preset = edition::presetAt(p);
      auto edition = zemtest::openTimed(Format::kClap, stereo);
      ASSERT_NE(edition, nullptr);
      for (std::uint32_t v = 0; v < edition::kParameterCount; ++v) {
        if (stereo || v < edition::kMonoParameterCount) edition->set(v, preset.values[v]);
      }
      zemtest::Transport transport;
      EXPECT_EQ(atTheLimiter(edition->render(track.samples, &transport)), 0U)
          << track.name << " through " << preset.name;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Editions, Levels, testing::Bool(),
                         [](const auto& info) { return info.param ? "Stereo" : "Mono"; });

}  // namespace
