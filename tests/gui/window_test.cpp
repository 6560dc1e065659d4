// The CLAP edition's window, opened as a host opens it (clap.gui in an X11 window of the
// host's, clap.timer-support driving it) on the display DISPLAY names, and read back from
// its pictures: the curve where the engine's response puts it, the marker where the reported
// cutoff says, still pictures identical, the picture following Fres and the sweep. Built
// with ZEM_WINDOW_STEREO, the same of ZEM Stereo's window, whose Stereo knob is one more
// control and whose reports come after it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "editions/ui/layout.h"
#include "engine/order_free_zem.h"
#include "engine/response.h"
#include "hosts/clap/clap_window.h"
#include "params/edition_parameters.h"
#include "tests/gui/window_checks.h"

namespace zemtest {
namespace {

using claphost::ClapWindowHost;
using claphost::Picture;

#ifdef ZEM_WINDOW_STEREO
constexpr bool kStereo = true;
constexpr const char* kModulePath = ZEM_STEREO_CLAP_PATH;
#else
constexpr bool kStereo = false;
constexpr const char* kModulePath = ZEM_CLAP_PATH;
#endif

// The leak check runs when the program ends, after the modules are closed: a leak inside a
// closed module has no name to tell whose it is. So the plug-in and Mesa's software GL are
// kept loaded to the end, and the leak check can tell Mesa's own (suppressed, mesa.supp)
// from the plug-in's (never suppressed).
const bool kModulesKept = [] {
  for (const char* module : {kModulePath, "libGLX_mesa.so.0", "swrast_dri.so",
                             "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
    dlopen(module, RTLD_NOW | RTLD_NODELETE);
  }
  return true;
}();

// The module, loaded once and kept until the program ends.
const claphost::ClapModule& clapModule() {
  static const claphost::ClapModule module(kModulePath);
  return module;
}

constexpr double kRate = 48000.0;

class Window : public testing::Test {
 protected:
  void SetUp() override {
    display_ = claphost::openDisplay();
    if (display_ == nullptr) GTEST_SKIP() << "no X display (the ctest run starts its own Xvfb)";
  }
  void TearDown() override {
    if (display_ != nullptr) XCloseDisplay(display_);
  }
  Display* display_ = nullptr;
};

struct CurveCase {
  Setting setting;
  double scale;
};

std::vector<CurveCase> curveCases() {
  std::vector<CurveCase> cases;
  for (const Setting& s : kSettings) cases.push_back({s, 1.0});
  cases.push_back({kSettings[0], 2.0});
  cases.push_back({kSettings[4], 2.0});
  return cases;
}

class Curve : public Window, public testing::WithParamInterface<CurveCase> {};

TEST_P(Curve, LiesWhereTheEngineResponsePutsItWithTheMarkerAtTheReportedCutoff) {
  const CurveCase& c = GetParam();
  ClapWindowHost host(clapModule(), display_, kRate);
  ASSERT_TRUE(host.open(c.scale)) << host.error();
  const Scaled s(c.scale);
  EXPECT_EQ(host.width(), s.px(window::kWidth));
  EXPECT_EQ(host.height(), s.px(window::kHeight));
  setAll(host, c.setting.values);
  host.run(kSettleMs);
  const Picture picture = host.shot();
  ASSERT_EQ(picture.width, host.width());

  const auto cutoff = static_cast<float>(host.get("Cutoff now"));
  const Expected expected(c.setting.values, kRate);
  EXPECT_NEAR(cutoff, response::hertzOf(expected.engine.engine()->fBase), 0.5);
  expectCurveAtTheEngineResponse(picture, s, c.setting.values, cutoff, kRate);
  if (HasFailure()) picture.save(std::string("window-") + c.setting.name + ".ppm");
}

INSTANTIATE_TEST_SUITE_P(Settings, Curve, testing::ValuesIn(curveCases()),
                         [](const testing::TestParamInfo<CurveCase>& info) {
                           return std::string(info.param.setting.name) + "AtScale" +
                                  std::to_string(static_cast<int>(info.param.scale));
                         });

// A setting the noise never drives into the limiter, so that its light stays off too.
edition::Values quiet() {
  edition::Values v = kSettings[2].values;
  v[edition::kInput] = -12.0F;
  return v;
}

TEST_F(Window, ShowsTwoIdenticalPicturesWhenNothingMoves) {
  ClapWindowHost host(clapModule(), display_, kRate);
  ASSERT_TRUE(host.open()) << host.error();
  setAll(host, quiet());
  host.run(kSettleMs);
  const Picture first = host.shot();
  host.run(300);
  EXPECT_TRUE(first == host.shot());
}

TEST_F(Window, MovesTheCurveWithFres) {
  ClapWindowHost host(clapModule(), display_, kRate);
  ASSERT_TRUE(host.open()) << host.error();
  expectFresMovesTheCurve(host);
}

TEST_F(Window, MovesTheMarkerWithTheSweep) {
  ClapWindowHost host(clapModule(), display_, kRate);
  ASSERT_TRUE(host.open()) << host.error();
  expectMarkerMovesWithTheSweep(host);
}

// While the sweep moves, the window redraws only what moved. After many such frames, what it
// shows must be what a frame drawn whole shows at the same reported cutoff: no trail of an
// earlier curve or marker, no stale figure. An expose from the X server (the window's
// pixels lost) makes the window draw a frame whole; the frames in parts after one draw on
// what it left.
struct SweepCase {
  const char* name;
  double scale;
  float sweepTime;     // the knob's value: how fast the marker moves
  bool exposedMidway;  // an expose from the X server halfway through the sweep
};

const SweepCase kSweepCases[] = {
    {"SlowAtScale1", 1.0, 0.2F, false},          {"FastAtScale1", 1.0, 0.05F, false},
    {"FastAtScale2", 2.0, 0.05F, false},         {"ExposedMidwayAtScale1", 1.0, 0.05F, true},
    {"ExposedMidwayAtScale2", 2.0, 0.05F, true},
};

// The pixels of two pictures of one size that differ by more than `tolerance` in a channel.
int differing(const Picture& a, const Picture& b, int tolerance) {
  int count = 0;
  for (std::size_t i = 0; i < a.rgb.size(); i += 3) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::abs(a.rgb[i + c] - b.rgb[i + c]) > tolerance) {
        ++count;
        break;
      }
    }
  }
  return count;
}

class Sweep : public Window, public testing::WithParamInterface<SweepCase> {};

TEST_P(Sweep, LeavesTheWindowAsAFrameDrawnWholeWouldShowIt) {
  const SweepCase& c = GetParam();
  ClapWindowHost host(clapModule(), display_, kRate);
  ASSERT_TRUE(host.open(c.scale)) << host.error();
  edition::Values v = kSettings[0].values;
  v[edition::kSweep] = edition::kSweepSineValue;
  v[edition::kSweepTime] = c.sweepTime;
  v[edition::kSweepRange] = 0.8F;
  v[edition::kInput] = -12.0F;
  setAll(host, v);
  host.run(kSettleMs);
  const Scaled s(c.scale);
  const int before = markerColumn(host.shot(), s);
  if (c.exposedMidway) {
    host.run(1200);
    XClearArea(display_, host.window(), 0, 0, 0, 0, True);
    XFlush(display_);
    host.run(1300);
  } else {
    host.run(2500);  // some 40 to 75 frames of the moving sweep
  }
  host.idle(300);  // the last report drawn; nothing moves from here on
  const Picture moved = host.shot();
  EXPECT_NE(markerColumn(moved, s), before) << "the sweep did not move";

  XClearArea(display_, host.window(), 0, 0, 0, 0, True);
  XFlush(display_);
  host.idle(300);
  const Picture whole = host.shot();
  ASSERT_EQ(moved.width, whole.width);
  ASSERT_EQ(moved.height, whole.height);
  // Antialiased edges may round apart by a little; a stale piece of curve, marker or text
  // differs by far more.
  const int stale = differing(moved, whole, 24);
  EXPECT_EQ(stale, 0) << "pixels differ from the frame drawn whole";
  if (stale != 0) {
    moved.save(std::string("window-sweep-") + c.name + ".ppm");
    whole.save(std::string("window-whole-") + c.name + ".ppm");
  }
}

INSTANTIATE_TEST_SUITE_P(Moving, Sweep, testing::ValuesIn(kSweepCases),
                         [](const testing::TestParamInfo<SweepCase>& info) {
                           return std::string(info.param.name);
                         });

// The limiter light: off on quiet noise, lit when the input is driven into the limiter.
TEST_F(Window, LightsTheLimiterLightWhenTheOutputIsHeld) {
  ClapWindowHost host(clapModule(), display_, kRate);
  ASSERT_TRUE(host.open()) << host.error();
  setAll(host, quiet());
  host.run(kSettleMs);
  const Scaled s(1.0);
  const int lx = s.px(window::kLightX);
  const int ly = s.px(window::kLightY);
  EXPECT_EQ(host.get("Limiter"), 0.0);
  EXPECT_TRUE(near(host.shot().at(lx, ly), window::kLightOff, 8));
  host.set("Input", 12.0);
  host.set("Resonance", 1.0);
  host.run(kSettleMs);
  EXPECT_EQ(host.get("Limiter"), 1.0);
  EXPECT_TRUE(near(host.shot().at(lx, ly), window::kLightOn, 8));
}

// ZEM Stereo's Stereo knob, the one before Input: turning Stereo changes the window there
// and nowhere else.
TEST_F(Window, TurnsTheStereoKnobInItsPlaceAlone) {
  if (!kStereo) GTEST_SKIP() << "the mono edition has no Stereo";
  ClapWindowHost host(clapModule(), display_, kRate);
  ASSERT_TRUE(host.open()) << host.error();
  setAll(host, quiet());
  host.set("Stereo", 0.0);
  host.run(kSettleMs);
  const Picture none = host.shot();
  host.set("Stereo", 180.0);
  host.run(kSettleMs);
  const Picture half = host.shot();
  ASSERT_EQ(none.width, half.width);
  const float centre = window::knobX(window::kStereoKnobs - 2, window::kStereoKnobs);
  const float reach = window::knobSpacing(window::kStereoKnobs) / 2.0F;
  int inside = 0;
  int outside = 0;
  for (int y = 0; y < none.height; ++y) {
    for (int x = 0; x < none.width; ++x) {
      if (std::equal(none.at(x, y), none.at(x, y) + 3, half.at(x, y))) continue;
      const bool inKnob = std::fabs(static_cast<float>(x) - centre) <= reach &&
                          std::fabs(static_cast<float>(y) - window::kKnobY) <= 50.0F;
      ++(inKnob ? inside : outside);
    }
  }
  EXPECT_GT(inside, 20) << "the Stereo knob did not turn";
  EXPECT_EQ(outside, 0) << "pixels outside the Stereo knob changed";
}

// The mouse on the window, as a user moves it (xdotool, through the X server), and what the
// plug-in then holds: a knob's drag, wheel and double-click reach the host for the stepped
// Sync, right after Sweep time, as they do for Fres. Each case starts from `from`, set by
// the host.
enum class Gesture { kDrag, kWheel, kDoubleClick };

struct MouseCase {
  const char* name;
  const char* control;  // as the host lists it
  std::uint32_t slot;   // its knob's place in the row
  double from;
  Gesture gesture;
  int amount;  // pixels dragged up, or wheel notches up (down when negative)
  double expected;
  double tolerance;
};

constexpr std::uint32_t kFresSlot = 0;
constexpr std::uint32_t kSyncSlot = 4;  // right after Sweep time

const MouseCase kMouseCases[] = {
    // A drag of 200 pixels covers a control's range.
    {"FresDraggedUp", "Fres", kFresSlot, 0.3, Gesture::kDrag, 40, 0.5, 0.02},
    {"SyncDraggedUpFromOffToAQuarterNote", "Sync", kSyncSlot, 0.0, Gesture::kDrag, 94, 8.0, 0.0},
    {"SyncDraggedDownToOff", "Sync", kSyncSlot, 13.0, Gesture::kDrag, -190, 0.0, 0.0},
    // A notch moves Fres a fiftieth of its range, Sync one note value.
    {"FresWheeledUp", "Fres", kFresSlot, 0.3, Gesture::kWheel, 2, 0.34, 0.005},
    {"SyncWheeledUpOneNoteValue", "Sync", kSyncSlot, 8.0, Gesture::kWheel, 1, 9.0, 0.0},
    {"SyncWheeledDownTwoNoteValues", "Sync", kSyncSlot, 13.0, Gesture::kWheel, -2, 11.0, 0.0},
    {"SyncWheeledPastItsEndStaysThere", "Sync", kSyncSlot, 16.0, Gesture::kWheel, 3, 17.0, 0.0},
    {"FresDoubleClickedToItsDefault", "Fres", kFresSlot, 0.3, Gesture::kDoubleClick, 0,
     edition::defaultOf(edition::kFres), 1e-6},
    {"SyncDoubleClickedToOff", "Sync", kSyncSlot, 8.0, Gesture::kDoubleClick, 0, 0.0, 0.0},
};

// Runs an xdotool command line on the plug-in's window; false when it fails.
bool xdotool(::Window window, const std::string& steps) {
  std::string line = "xdotool";
  std::size_t at = 0;
  for (std::size_t w = steps.find("%W"); w != std::string::npos; w = steps.find("%W", at)) {
    line += " " + steps.substr(at, w - at) + std::to_string(window);
    at = w + 2;
  }
  line += " " + steps.substr(at);
  return std::system(line.c_str()) == 0;
}

class Mouse : public Window, public testing::WithParamInterface<MouseCase> {};

TEST_P(Mouse, ReachesTheHostThroughTheKnob) {
  if (std::system("command -v xdotool >/dev/null") != 0) {
    GTEST_SKIP() << "xdotool is not installed (Debian: xdotool)";
  }
  const MouseCase& c = GetParam();
  ClapWindowHost host(clapModule(), display_, kRate);
  ASSERT_TRUE(host.open()) << host.error();
  setAll(host, quiet());
  host.set(c.control, c.from);
  host.run(kSettleMs);
  ASSERT_NEAR(host.get(c.control), c.from, 1e-6);

  const std::uint32_t knobs = kStereo ? window::kStereoKnobs : window::kMonoKnobs;
  const int x = static_cast<int>(std::lround(window::knobX(c.slot, knobs)));
  const int y = static_cast<int>(std::lround(window::kKnobY));
  const std::string at = "mousemove --window %W " + std::to_string(x) + " ";
  bool done = false;
  switch (c.gesture) {
    case Gesture::kDrag:
      done = xdotool(host.window(), at + std::to_string(y) + " mousedown 1 " + at +
                                        std::to_string(y - c.amount / 2) + " " + at +
                                        std::to_string(y - c.amount) + " mouseup 1");
      break;
    case Gesture::kWheel:
      done = xdotool(host.window(), at + std::to_string(y) + " click --repeat " +
                                        std::to_string(std::abs(c.amount)) + " --delay 50 " +
                                        (c.amount > 0 ? "4" : "5"));
      break;
    case Gesture::kDoubleClick:
      done = xdotool(host.window(), at + std::to_string(y) + " click --repeat 2 --delay 80 1");
      break;
  }
  ASSERT_TRUE(done) << "xdotool failed";
  host.run(kSettleMs);
  EXPECT_NEAR(host.get(c.control), c.expected, c.tolerance);
}

INSTANTIATE_TEST_SUITE_P(Knobs, Mouse, testing::ValuesIn(kMouseCases),
                         [](const testing::TestParamInfo<MouseCase>& info) {
                           return std::string(info.param.name);
                         });

// Opening and closing the window while the audio thread plays changes no sample of what it
// plays, and (under the sanitizers) leaks nothing.
TEST_F(Window, OpensAndClosesAHundredTimesWhileAudioPlaysWithoutChangingASample) {
  constexpr std::uint32_t kFrames = 256;
  std::vector<float> withWindow;
  std::size_t blocks = 0;
  {
    ClapWindowHost host(clapModule(), display_, kRate);
    setAll(host, kSettings[0].values);
    host.process(kFrames);  // the values in place before the recording starts
    host.startAudio(kFrames);
    for (int i = 0; i < 100; ++i) {
      ASSERT_TRUE(host.open()) << "cycle " << i << ": " << host.error();
      host.run(20);
      host.close();
    }
    withWindow = host.stopAudio();
    blocks = withWindow.size() / (2 * kFrames);
  }
  ASSERT_GT(blocks, 0U);
  ClapWindowHost plain(clapModule(), nullptr, kRate);
  setAll(plain, kSettings[0].values);
  plain.process(kFrames);
  plain.startAudio(kFrames, blocks);
  const std::vector<float> without = plain.stopAudio();
  ASSERT_EQ(without.size(), withWindow.size());
  EXPECT_TRUE(without == withWindow);
}

}  // namespace
}  // namespace zemtest

namespace zemtest {
namespace {

// With no X server named (DISPLAY unset), the plug-in that carries the window loads, plays
// and reports as ever; no window is made.
TEST(NoDisplay, ThePluginPlaysAndReportsWithoutAWindow) {
  const char* display = std::getenv("DISPLAY");
  if (display != nullptr && display[0] != '\0') GTEST_SKIP() << "DISPLAY is set";
  claphost::ClapWindowHost host(clapModule(), nullptr, kRate);
  EXPECT_FALSE(host.open());
  host.set("SWEEP", 0.0);
  host.set("Fres", 0.5);
  host.process(256);
  edition::Values values = edition::defaultValues();
  values[edition::kSweep] = 0.0F;
  values[edition::kFres] = 0.5F;
  const Expected expected(values, kRate);
  EXPECT_NEAR(host.get("Cutoff now"), response::hertzOf(expected.engine.engine()->fBase), 0.5);
}

}  // namespace
}  // namespace zemtest
