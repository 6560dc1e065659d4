#include "tools/zem/impulse_response.h"

#include <cmath>
#include <stdexcept>

namespace {

// Small enough that even a sharp resonance stays below the effect's limiter, which would
// otherwise clip the measurement; the result is scaled back to a unit impulse.
constexpr float kImpulseLevel = 0.05F;
// Where the effect's limiter starts to cut.
constexpr float kLimiterLevel = 1.0F;

}  // namespace

ImpulseResponse measureImpulseResponse(PluginLibrary& library, const EffectSettings& settings,
                                       std::size_t frames) {
  std::vector<float> impulse(frames, 0.0F);
  impulse.at(0) = kImpulseLevel;
  const std::vector<float> silence(frames, 0.0F);
  const RenderedSignal excited = renderSignal(library, settings, impulse);
  // The effect's answer to silence (it adds a tiny constant to its input) is taken away,
  // leaving what the impulse alone caused.
  const RenderedSignal resting = renderSignal(library, settings, silence);
  ImpulseResponse response{std::vector<float>(frames), excited.shownSettings};
  for (std::size_t i = 0; i < frames; ++i) {
    if (std::fabs(excited.left[i]) >= kLimiterLevel) {
      throw std::runtime_error("the impulse response reached the effect's limiter");
    }
    response.samples[i] = (excited.left[i] - resting.left[i]) / kImpulseLevel;
  }
  return response;
}
