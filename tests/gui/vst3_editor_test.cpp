// The VST3 edition's window, opened as a host opens it (the controller's "editor" view
// attached to an X11 window of the host's, with a plug frame whose run loop drives its
// timers) on the display DISPLAY names, and read back from its pictures with the checks
// the CLAP window's test makes: the curve where the engine's response puts it, the marker
// where the reported cutoff says, the picture following a host's change and the sweep, and
// the sound untouched by the window coming and going.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "hosts/vst3/vst3_window.h"
#include "tests/gui/window_checks.h"

namespace zemtest {
namespace {

using vst3host::Vst3WindowHost;
using windowhost::Picture;

// The plug-in and Mesa's software GL stay loaded to the end, so that the leak check, which
// runs when the program ends, can tell Mesa's own (suppressed, mesa.supp) from the
// plug-in's (never suppressed).
const bool kModulesKept = [] {
  for (const char* module : {ZEM_VST3_PATH, "libGLX_mesa.so.0", "swrast_dri.so",
                             "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so"}) {
    dlopen(module, RTLD_NOW | RTLD_NODELETE);
  }
  return true;
}();

// The module, loaded once and kept until the program ends.
const vst3host::Vst3Module& vst3Module() {
  static const vst3host::Vst3Module module(ZEM_VST3_PATH);
  return module;
}

constexpr double kRate = 48000.0;

class Vst3Window : public testing::Test {
 protected:
  void SetUp() override {
    display_ = windowhost::openDisplay();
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

class Vst3Curve : public Vst3Window, public testing::WithParamInterface<CurveCase> {};

TEST_P(Vst3Curve, LiesWhereTheEngineResponsePutsItWithTheMarkerAtTheReportedCutoff) {
  const CurveCase& c = GetParam();
  Vst3WindowHost host(vst3Module(), display_, kRate);
  ASSERT_TRUE(host.open(c.scale)) << host.error();
  const Scaled s(c.scale);
  EXPECT_EQ(host.width(), s.px(window::kWidth));
  EXPECT_EQ(host.height(), s.px(window::kHeight));
  // The editor runs on the host's run loop: a timer of its own while it is open.
  EXPECT_GE(host.timers(), 1U);
  setAll(host, c.setting.values);
  host.run(kSettleMs);
  const Picture picture = host.shot();
  ASSERT_EQ(picture.width, host.width());

  const auto cutoff = static_cast<float>(host.get("Cutoff now"));
  const Expected expected(c.setting.values, kRate);
  EXPECT_NEAR(cutoff, response::hertzOf(expected.engine.engine()->fBase), 0.5);
  expectCurveAtTheEngineResponse(picture, s, c.setting.values, cutoff, kRate);
  if (HasFailure()) picture.save(std::string("vst3-window-") + c.setting.name + ".ppm");
}

const CurveCase kCurveCases[] = {
    {kSettings[0], 1.0},
    {kSettings[1], 1.0},
    {kSettings[4], 1.0},
    {kSettings[0], 2.0},
};

INSTANTIATE_TEST_SUITE_P(Settings, Vst3Curve, testing::ValuesIn(kCurveCases),
                         [](const testing::TestParamInfo<CurveCase>& info) {
                           return std::string(info.param.setting.name) + "AtScale" +
                                  std::to_string(static_cast<int>(info.param.scale));
                         });

// A change the host makes (an automation lane, a generic editor) reaches the window.
TEST_F(Vst3Window, MovesTheCurveWhenTheHostChangesFres) {
  Vst3WindowHost host(vst3Module(), display_, kRate);
  ASSERT_TRUE(host.open()) << host.error();
  expectFresMovesTheCurve(host);
}

TEST_F(Vst3Window, MovesTheMarkerWithTheSweep) {
  Vst3WindowHost host(vst3Module(), display_, kRate);
  ASSERT_TRUE(host.open()) << host.error();
  expectMarkerMovesWithTheSweep(host);
}

// Opening and closing the window while the audio thread plays changes no sample of what it
// plays, leaves no timer or handler behind in the host's run loop, and (under the
// sanitizers) leaks nothing.
TEST_F(Vst3Window, OpensAndClosesTwentyTimesWhileAudioPlaysWithoutChangingASample) {
  constexpr std::uint32_t kFrames = 256;
  std::vector<float> withWindow;
  std::size_t blocks = 0;
  {
    Vst3WindowHost host(vst3Module(), display_, kRate);
    setAll(host, kSettings[0].values);
    host.process(kFrames);  // the values in place before the recording starts
    host.startAudio(kFrames);
    for (int i = 0; i < 20; ++i) {
      ASSERT_TRUE(host.open()) << "cycle " << i << ": " << host.error();
      host.run(50);
      host.close();
      EXPECT_EQ(host.timers(), 0U) << "cycle " << i;
      EXPECT_EQ(host.descriptorHandlers(), 0U) << "cycle " << i;
    }
    withWindow = host.stopAudio();
    blocks = withWindow.size() / (2 * kFrames);
  }
  ASSERT_GT(blocks, 0U);
  Vst3WindowHost plain(vst3Module(), nullptr, kRate);
  setAll(plain, kSettings[0].values);
  plain.process(kFrames);
  plain.startAudio(kFrames, blocks);
  const std::vector<float> without = plain.stopAudio();
  ASSERT_EQ(without.size(), withWindow.size());
  EXPECT_TRUE(without == withWindow);
}

// A handler of the plug-in's kind, counting its calls and the references the host holds.
struct CountingHandler {
  const void* table;
  int calls = 0;
  int references = 1;
  int fd = -1;  // what a descriptor handler reads back, so the descriptor is ready no more
};

CountingHandler& handlerOf(void* self) {
  return *static_cast<CountingHandler*>(self);
}

v3_result V3_API queryNothing(void* /*self*/, const v3_tuid /*iid*/, void** out) {
  *out = nullptr;
  return vst3host::kNoInterface;
}
uint32_t V3_API countedRef(void* self) {
  return static_cast<uint32_t>(++handlerOf(self).references);
}
uint32_t V3_API countedUnref(void* self) {
  return static_cast<uint32_t>(--handlerOf(self).references);
}

const v3_timer_handler_cpp kTimerTable = [] {
  v3_timer_handler_cpp t{};
  t = {{queryNothing, countedRef, countedUnref}, {[](void* self) { ++handlerOf(self).calls; }}};
  return t;
}();

const v3_event_handler_cpp kEventTable = [] {
  v3_event_handler_cpp t{};
  t = {{queryNothing, countedRef, countedUnref}, {[](void* self, int fd) {
         CountingHandler& h = handlerOf(self);
         ++h.calls;
         char byte = 0;
         if (fd == h.fd) (void)!read(fd, &byte, 1);
       }}};
  return t;
}();

// The run loop the plug frame offers, as a plug-in on Linux finds and uses it: timers fire
// at their period but never more than 30 times a second, a descriptor's handler is called
// while the descriptor has something to read, and each handler is held (referenced) from
// its registration to its end, and called no more after it.
TEST(Vst3RunLoop, FiresTimersAndDescriptorHandlersWhileTheyAreRegistered) {
  Vst3WindowHost host(vst3Module(), nullptr, kRate);
  auto** loop = vst3host::query<v3_run_loop>(host.frame(), v3_run_loop_iid);
  ASSERT_NE(loop, nullptr);
  const v3_run_loop& run = vst3host::tableOf<v3_run_loop_cpp>(loop).loop;

  CountingHandler timer{&kTimerTable};
  auto** timerObject = reinterpret_cast<v3_timer_handler**>(&timer);
  ASSERT_EQ(run.register_timer(loop, timerObject, 1), vst3host::kOk);
  EXPECT_EQ(timer.references, 2);
  host.run(200);
  EXPECT_LE(timer.calls, 7) << "a 1 ms timer in 200 ms of a loop that ticks 30 times a second";
  for (int i = 0; i < 40 && timer.calls == 0; ++i) host.run(50);  // however loaded the machine
  EXPECT_GE(timer.calls, 1);
  ASSERT_EQ(run.unregister_timer(loop, timerObject), vst3host::kOk);
  EXPECT_EQ(timer.references, 1);
  const int timerCalls = timer.calls;
  host.run(100);
  EXPECT_EQ(timer.calls, timerCalls);
  EXPECT_NE(run.unregister_timer(loop, timerObject), vst3host::kOk);

  int fds[2] = {-1, -1};
  ASSERT_EQ(pipe(fds), 0);
  CountingHandler reader{&kEventTable};
  reader.fd = fds[0];
  auto** readerObject = reinterpret_cast<v3_event_handler**>(&reader);
  ASSERT_EQ(run.register_event_handler(loop, readerObject, fds[0]), vst3host::kOk);
  host.run(50);
  EXPECT_EQ(reader.calls, 0) << "called with nothing to read";
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  for (int i = 0; i < 40 && reader.calls == 0; ++i) host.run(50);
  EXPECT_EQ(reader.calls, 1);
  ASSERT_EQ(run.unregister_event_handler(loop, readerObject), vst3host::kOk);
  EXPECT_EQ(reader.references, 1);
  ASSERT_EQ(write(fds[1], "x", 1), 1);
  host.run(50);
  EXPECT_EQ(reader.calls, 1) << "called after its end";
  EXPECT_NE(run.register_event_handler(loop, readerObject, -1), vst3host::kOk);
  close(fds[0]);
  close(fds[1]);
  vst3host::release(loop);
}

}  // namespace
}  // namespace zemtest
