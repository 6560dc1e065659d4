// Output held at the limiter, and the input gain that keeps it clear.
//
// The effect limits its output to ±1. A resonant peak lifts whatever lies under it, by
// 30 dB and more at high Resonance, so material that peaks near full scale spends part
// of its time at the limiter, and its harmonics show in the spectrum.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/vst/plugin_library.h"
#include "tools/zem/block_renderer.h"
#include "tools/zem/parameter_settings.h"

// Counts output samples at ±1 or beyond.
class LimiterCount {
 public:
  void add(const float* samples, std::int64_t count);
  std::int64_t atLimiter() const { return atLimiter_; }
  std::int64_t samples() const { return samples_; }

 private:
  std::int64_t atLimiter_ = 0;
  std::int64_t samples_ = 0;
};

// The peak the output would reach without the limiter. Everything before the limiter
// is linear in the input plus the small constant offset the effect adds to keep its
// filter out of denormals, so one instance fed the input scaled far down (it never
// comes near the limiter) and one fed silence (the offset's share alone) give, as their
// difference scaled back up, the unlimited output.
class UnlimitedPeak {
 public:
  UnlimitedPeak(PluginLibrary& library, const EffectSettings& settings, float sampleRate,
                vst::int32 blockFrames, ProcessingMode mode);

  void add(const float* mono, vst::int32 frames);
  // Largest absolute output either side would have reached.
  double peak() const { return peak_; }

 private:
  std::unique_ptr<PluginInstance> scaledPlugin_;
  std::unique_ptr<PluginInstance> silentPlugin_;
  BlockRenderer scaled_;
  BlockRenderer silent_;
  std::vector<float> scaledInput_;
  std::vector<float> silence_;
  std::vector<float> scaledOutput_;
  std::vector<float> silentOutput_;
  double peak_ = 0.0;
};

// The one line that reports samples at the limiter, or "" when there are none.
// `unlimitedPeak`, when known, turns into the --input-gain that avoids the limiter.
std::string clippingWarning(const LimiterCount& count, double inputGainDb,
                            std::optional<double> unlimitedPeak);
