// What every host's window test checks in the window's pictures, whichever format's host
// opened it: the settings shown, the engine state they build, and the curve drawn where the
// engine's response puts it with the marker at the reported cutoff.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "editions/ui/layout.h"
#include "engine/order_free_zem.h"
#include "engine/response.h"
#include "params/edition_parameters.h"
#include "tests/gui/picture_reading.h"

namespace zemtest {

constexpr int kSettleMs = 700;  // long enough for values to reach the window and it to draw
constexpr double kCurveTolerance = 3.0;  // pixels at scale 1: anti-aliasing and the polyline
constexpr double kMarkerTolerance = 2.0;

// The orange of the curve at the reported cutoff, anti-aliased edges included: it is the
// picture's only colour with red high, green in the middle and blue low.
inline bool orange(const std::uint8_t* p) {
  return p[0] > 180 && p[1] > 90 && p[1] < 200 && p[2] < 100;
}

class Scaled {
 public:
  explicit Scaled(double scale) : s_(scale) {}
  int px(double logical) const { return static_cast<int>(std::lround(logical * s_)); }
  double logical(int px) const { return px / s_; }
  double scale() const { return s_; }

 private:
  double s_;
};

inline int markerColumn(const windowhost::Picture& p, const Scaled& s) {
  return markerColumn(p, s.scale());
}

// A whole setting of the controls, sweep off, by the names the host lists.
struct Setting {
  const char* name;
  edition::Values values;
};

inline edition::Values still(float fres, float resonance, float q, float mix, float poles) {
  edition::Values v = edition::defaultValues();
  v[edition::kFres] = fres;
  v[edition::kResonance] = resonance;
  v[edition::kQ] = q;
  v[edition::kMix] = mix;
  v[edition::kPoles] = poles;
  v[edition::kSweep] = edition::kSweepOffValue;
  return v;
}

inline const Setting kSettings[] = {
    {"MidResonant", still(0.5F, 0.8F, 0.3F, 0.0F, edition::kFourPolesValue)},
    {"LowSharp", still(0.2F, 0.95F, 0.7F, 0.0F, edition::kFourPolesValue)},
    {"HighGentle", still(0.8F, 0.15F, 0.1F, 0.0F, edition::kFourPolesValue)},
    {"HalfDry", still(0.4F, 0.7F, 0.5F, 0.5F, edition::kFourPolesValue)},
    {"TwoPoles", still(0.45F, 0.8F, 0.3F, 0.0F, edition::kTwoPolesValue)},
};

// Every shown control of the mono edition to `values`, through a host's set(name, value).
template <typename Host>
void setAll(Host& host, const edition::Values& values) {
  for (std::uint32_t p = 0; p < edition::kMonoParameterCount; ++p) {
    host.set(edition::infoOf(p).name, values[p]);
  }
}

// The engine state the values build, at the host's rate.
struct Expected {
  OrderFreeZEM engine;
  Expected(const edition::Values& values, double rate) {
    engine.setSampleRate(rate);
    edition::applyTo(engine, values);
    engine.rebuild();
  }
  double db(float cutoffHz, double hz) const {
    const ZEMState at = response::designedAt(
        *engine.engine(), static_cast<float>(cutoffHz / response::kHertzPerUnit));
    return response::magnitudeDb(at, hz);
  }
};

// The marker stands at `cutoff`, the curve lies where the engine's response for `values` at
// `cutoff` puts it, and the plot's ground, grid and sweep span lie within its frame.
inline void expectCurveAtTheEngineResponse(const windowhost::Picture& picture, const Scaled& s,
                                           const edition::Values& values, float cutoff,
                                           double rate) {
  const Expected expected(values, rate);
  const int marker = markerColumn(picture, s);
  ASSERT_GE(marker, 0) << "no marker";
  EXPECT_NEAR(s.logical(marker), window::xOfHz(cutoff), kMarkerTolerance);

  int checked = 0;
  int found = 0;
  const int top = s.px(window::kPlotY);
  const int bottom = s.px(window::kPlotY + window::kPlotH) - 1;
  const int right = s.px(window::xOfHz(std::min(window::kHighestHz, rate / 2)));
  for (int x = s.px(window::kPlotX) + 4; x < right - 4; x += s.px(6)) {
    if (std::abs(x - marker) < s.px(5)) continue;
    const double hz = window::hzOfX(static_cast<float>(s.logical(x)));
    const double y = s.scale() * window::yOfDb(expected.db(cutoff, hz));
    if (y >= bottom - s.px(2)) continue;  // below the plot: drawn clipped at its edge
    ++checked;
    int lowest = -1;
    int highest = -1;
    for (int row = top; row <= bottom; ++row) {
      if (!orange(picture.at(x, row))) continue;
      if (lowest < 0) lowest = row;
      highest = row;
    }
    if (lowest < 0) continue;
    ++found;
    const double tolerance = kCurveTolerance * s.scale();
    EXPECT_GE(y, lowest - tolerance) << "column " << x << " (" << hz << " Hz)";
    EXPECT_LE(y, highest + tolerance) << "column " << x << " (" << hz << " Hz)";
  }
  EXPECT_GT(checked, 20);
  EXPECT_GE(found, checked * 9 / 10) << "the curve is missing from many columns";

  // The plot's ground, grid and sweep span lie within the plot's frame at any scale: its
  // top left corner is the plot's ground, and the strip between the frequency labels and
  // the knobs' names is the window's ground from edge to edge.
  EXPECT_TRUE(near(picture.at(s.px(window::kPlotX + 3), s.px(window::kPlotY + 3)),
                   window::kPlotBackground, 3));
  const int strip = s.px(window::kPlotY + window::kPlotH + 24);
  int strayed = 0;
  for (int x = 0; x < picture.width; ++x)
    if (!near(picture.at(x, strip), window::kBackground, 3)) ++strayed;
  EXPECT_EQ(strayed, 0) << "pixels of row " << strip << " that are not the window's ground";
}

// A host-side change of Fres moves the picture: a lower Fres takes the marker, and the
// resonant peak with it, to the left.
template <typename Host>
void expectFresMovesTheCurve(Host& host) {
  const Scaled s(1.0);
  setAll(host, kSettings[0].values);
  host.run(kSettleMs);
  const windowhost::Picture before = host.shot();
  const int markerBefore = markerColumn(before, s);
  host.set("Fres", 0.3);
  host.run(kSettleMs);
  const windowhost::Picture after = host.shot();
  EXPECT_FALSE(before == after);
  const int markerAfter = markerColumn(after, s);
  ASSERT_GE(markerAfter, 0);
  EXPECT_LT(markerAfter, markerBefore - 20);
}

// With the sweep on, the marker stands elsewhere 400 ms later.
template <typename Host>
void expectMarkerMovesWithTheSweep(Host& host) {
  const Scaled s(1.0);
  edition::Values v = kSettings[0].values;
  v[edition::kSweep] = edition::kSweepSineValue;
  v[edition::kSweepTime] = 0.1F;  // 2 s a cycle
  v[edition::kSweepRange] = 0.8F;
  setAll(host, v);
  host.run(kSettleMs);
  const int first = markerColumn(host.shot(), s);
  host.run(400);
  const int second = markerColumn(host.shot(), s);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_NE(first, second);
}

}  // namespace zemtest
