#include "tools/zem/test_signal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <random>

namespace {

// An A minor chord spread over two octaves (Hz): its harmonics lie close enough together
// to show the filter's shape as a band of light in a spectrogram.
constexpr std::array<double, 5> kChordHz = {110.0, 164.81, 220.0, 261.63, 329.63};
// Level of each sawtooth: five together peak near -26 dBFS. The demo's resonant peaks lift
// this chord by up to about 24 dB (four poles, Resonance 0.95), so it stays below the
// limiter, with room to spare, in every setting but the one that shows it.
constexpr double kSawLevel = 0.01;
// The noise fills the gaps between harmonics, so the response between them shows too.
constexpr double kNoiseLevel = 0.0025;
// Fade in and out (seconds), so neither end clicks.
constexpr double kFadeSeconds = 0.02;
// Any fixed seed: the demo makes the same signal every time.
constexpr unsigned kNoiseSeed = 44100;

// The correction that takes the sawtooth's jump off the sample grid (polynomial band-
// limited step): without it the jump's harmonics above half the rate fold back down as
// inharmonic whistles.
double stepCorrection(double phase, double increment) {
  if (phase < increment) {
    const double t = phase / increment;
    return t + t - t * t - 1.0;
  }
  if (phase > 1.0 - increment) {
    const double t = (phase - 1.0) / increment;
    return t * t + t + t + 1.0;
  }
  return 0.0;
}

}  // namespace

std::vector<float> sawtoothChord(double seconds, int sampleRate) {
  const auto frames = static_cast<std::size_t>(std::lround(seconds * sampleRate));
  std::vector<float> signal(frames);
  std::mt19937 generator(kNoiseSeed);
  std::uniform_real_distribution<double> noise(-1.0, 1.0);
  std::array<double, kChordHz.size()> phases{};
  const double fadeFrames = kFadeSeconds * sampleRate;
  for (std::size_t i = 0; i < frames; ++i) {
    double value = kNoiseLevel * noise(generator);
    for (std::size_t note = 0; note < kChordHz.size(); ++note) {
      const double increment = kChordHz[note] / sampleRate;
      double& phase = phases[note];
      value += kSawLevel * (2.0 * phase - 1.0 - stepCorrection(phase, increment));
      phase += increment;
      if (phase >= 1.0) phase -= 1.0;
    }
    const double fromEdge = static_cast<double>(std::min(i, frames - 1 - i));
    const double fade = std::min(1.0, fromEdge / fadeFrames);
    signal[i] = static_cast<float>(value * fade);
  }
  return signal;
}
