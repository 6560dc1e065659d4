// Where the window draws what, at scale 1, and the colours a picture of it is read by: the
// window draws from these, and the tests that read its screenshots find the curve, the
// marker and the limiter light by them. Knows no framework.
#pragma once

#include <cmath>
#include <cstdint>

namespace window {

// 19:11, the aspect the window keeps at every scale.
constexpr int kWidth = 836;
constexpr int kHeight = 484;

// The response plot: a log frequency axis from 20 Hz to 20 kHz (or the Nyquist frequency,
// when lower) and a dB axis.
constexpr float kPlotX = 56.0F;
constexpr float kPlotY = 44.0F;
constexpr float kPlotW = 756.0F;
constexpr float kPlotH = 266.0F;
constexpr double kLowestHz = 20.0;
constexpr double kHighestHz = 20000.0;
constexpr double kTopDb = 36.0;
constexpr double kBottomDb = -48.0;
constexpr double kGridDb = 12.0;

inline float xOfHz(double hz) {
  if (!(hz > kLowestHz)) hz = kLowestHz;
  return kPlotX +
         kPlotW * static_cast<float>(std::log(hz / kLowestHz) / std::log(kHighestHz / kLowestHz));
}

inline double hzOfX(float x) {
  return kLowestHz * std::pow(kHighestHz / kLowestHz, static_cast<double>((x - kPlotX) / kPlotW));
}

// A dB figure's height, held within the plot.
inline float yOfDb(double db) {
  if (!(db < kTopDb)) db = kTopDb;
  if (db < kBottomDb) db = kBottomDb;
  return kPlotY + kPlotH * static_cast<float>((kTopDb - db) / (kTopDb - kBottomDb));
}

// The controls: a row of knobs under the plot, in parameter order but for Sync, which comes
// right after Sweep time, the control it stands in for; in ZEM Stereo its Stereo knob comes
// before Input, which keeps its place beside the limiter light. The row spans the same width
// in both editions, the stereo one's knobs a little closer together.
constexpr float kKnobY = 382.0F;
constexpr float kKnobRadius = 22.0F;
constexpr float kFirstKnobX = 56.0F;
constexpr float kKnobSpacing = 72.0F;  // the mono edition's eleven knobs
constexpr std::uint32_t kMonoKnobs = 11;
constexpr std::uint32_t kStereoKnobs = 12;
constexpr float knobSpacing(std::uint32_t knobs) {
  return knobs > 1
             ? kKnobSpacing * static_cast<float>(kMonoKnobs - 1) / static_cast<float>(knobs - 1)
             : kKnobSpacing;
}
// The centre of the knob in `slot` of a row of `knobs`.
inline float knobX(std::uint32_t slot, std::uint32_t knobs = kMonoKnobs) {
  return kFirstKnobX + knobSpacing(knobs) * static_cast<float>(slot);
}

// The limiter light, beside the Input knob, and its hint.
constexpr float kLightX = 820.0F;
constexpr float kLightY = kKnobY;
constexpr float kLightRadius = 6.0F;

// The preset menu's button, top right, and its list below it.
constexpr float kPresetX = 576.0F;
constexpr float kPresetY = 8.0F;
constexpr float kPresetW = 236.0F;
constexpr float kPresetH = 26.0F;
constexpr float kMenuRowH = 24.0F;

struct Rgb {
  std::uint8_t r, g, b;
};

// The window's ground and the plot's, each cleared whole before a frame is drawn on them.
constexpr Rgb kBackground{24, 26, 32};
constexpr Rgb kPlotBackground{14, 15, 19};

// The response at the cutoff the audio side reports: the picture's only orange.
constexpr Rgb kNowCurve{255, 160, 32};
// The response at the base cutoff (the bottom of the sweep).
constexpr Rgb kBaseCurve{80, 130, 210};
// The marker at the reported cutoff: the picture's only pure red.
constexpr Rgb kMarker{255, 40, 40};
constexpr Rgb kLightOn{255, 40, 40};
constexpr Rgb kLightOff{70, 30, 30};

}  // namespace window
