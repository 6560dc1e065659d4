#include "tools/zem/clipping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// The limiter's bound: full scale.
constexpr float kFullScale = 1.0F;
// The scaled-down probe's input level: 96 dB down, so that even a resonant peak on a
// loud input stays far below the limiter, and still far above the offset's rounding.
constexpr float kProbeScale = 1.0F / 65536.0F;
// A suggested gain lies at least this far below the one that just reaches full scale,
// and on a tenth of a decibel.
constexpr double kSuggestionMarginDb = 0.1;
constexpr double kSuggestionStepsPerDb = 10.0;

PluginInstance& configured(PluginInstance& plugin, const EffectSettings& settings) {
  applySettings(plugin, settings);
  return plugin;
}

double decibels(double ratio) {
  return 20.0 * std::log10(ratio);
}

}  // namespace

void LimiterCount::add(const float* samples, std::int64_t count) {
  atLimiter_ +=
      std::count_if(samples, samples + count, [](float s) { return std::fabs(s) >= kFullScale; });
  samples_ += count;
}

UnlimitedPeak::UnlimitedPeak(PluginLibrary& library, const EffectSettings& settings,
                             float sampleRate, vst::int32 blockFrames, ProcessingMode mode)
    : scaledPlugin_(library.createInstance()),
      silentPlugin_(library.createInstance()),
      scaled_(configured(*scaledPlugin_, settings), sampleRate, blockFrames, mode),
      silent_(configured(*silentPlugin_, settings), sampleRate, blockFrames, mode),
      scaledInput_(static_cast<std::size_t>(blockFrames)),
      silence_(static_cast<std::size_t>(blockFrames), 0.0F),
      scaledOutput_(2 * static_cast<std::size_t>(blockFrames)),
      silentOutput_(2 * static_cast<std::size_t>(blockFrames)) {}

void UnlimitedPeak::add(const float* mono, vst::int32 frames) {
  const auto count = static_cast<std::size_t>(frames);
  std::transform(mono, mono + count, scaledInput_.begin(), [](float s) { return s * kProbeScale; });
  scaled_.render(scaledInput_.data(), frames, scaledOutput_.data());
  silent_.render(silence_.data(), frames, silentOutput_.data());
  for (std::size_t i = 0; i < 2 * count; ++i) {
    const double signal = (static_cast<double>(scaledOutput_[i]) - silentOutput_[i]) /
                          static_cast<double>(kProbeScale);
    peak_ = std::max(peak_, std::fabs(signal));
  }
}

std::string clippingWarning(const LimiterCount& count, double inputGainDb,
                            std::optional<double> unlimitedPeak) {
  if (count.atLimiter() == 0) return "";
  char line[320];
  const double share = 100.0 * static_cast<double>(count.atLimiter()) /
                       static_cast<double>(std::max<std::int64_t>(count.samples(), 1));
  int length = std::snprintf(
      line, sizeof line, "%lld of %lld output samples (%.2g %%) are held at the limiter's ±1",
      static_cast<long long>(count.atLimiter()), static_cast<long long>(count.samples()), share);
  if (unlimitedPeak && *unlimitedPeak > kFullScale) {
    const double over = decibels(*unlimitedPeak);
    const double gain =
        std::floor((inputGainDb - over - kSuggestionMarginDb) * kSuggestionStepsPerDb) /
        kSuggestionStepsPerDb;
    std::snprintf(line + length, sizeof line - static_cast<std::size_t>(length),
                  "; the effect peaks %.2f dB above full scale on this input, "
                  "--input-gain %.1f keeps it below",
                  over, gain);
  }
  return line;
}
