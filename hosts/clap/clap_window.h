// A CLAP host with a window (X11): the plug-in host of clap_plugin.h offering clap.gui and
// clap.timer-support too. It embeds the plug-in's window in an X11 window of its own, plays
// fixed noise through the plug-in (here and now, or on an audio thread of its own), fires
// the plug-in's timers, and takes pictures of what the window shows.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "clap/ext/audio-ports.h"
#include "clap/ext/gui.h"
#include "clap/ext/timer-support.h"
#include "hosts/audio_thread.h"
#include "hosts/clap/clap_plugin.h"
#include "hosts/window_picture.h"

namespace claphost {

using windowhost::Picture;

class ClapWindowHost : public ClapPlugin {
 public:
  // The module's first plug-in, activated at `rate` and started; throws as ClapPlugin does.
  // Without a display (null) the window cannot open, but audio runs.
  ClapWindowHost(const ClapModule& module, Display* display, double rate);
  ~ClapWindowHost() override;
  ClapWindowHost(const ClapWindowHost&) = delete;
  ClapWindowHost& operator=(const ClapWindowHost&) = delete;

  // Why the last open() failed.
  const std::string& error() const { return error_; }

  // A parameter by the name the plug-in lists; it reaches the plug-in with the next block.
  void set(const char* name, double value);
  // What the plug-in reports now.
  double get(const char* name);

  // Opens the window at a scale factor (1 or 2): create, set_scale, set_parent, show.
  bool open(double scale = 1.0);
  void close();
  bool isOpen() const { return gui_ != nullptr && window_ != 0; }
  // The plug-in window's size in pixels, once open.
  int width() const { return width_; }
  int height() const { return height_; }
  Window window() const { return window_; }

  // Runs for `ms` milliseconds of wall time: blocks of audio at the real rate (unless an
  // audio thread plays them), the plug-in's due timers, and the display's events.
  void run(int ms);
  // The same with no audio: the plug-in's timers and the display's events only, so that
  // what the plug-in reports stays as it is.
  void idle(int ms);
  // One block of audio, here and now.
  void process(std::uint32_t frames);

  // Plays blocks of the fixed noise on a thread of its own, as a host's audio thread does,
  // keeping every output sample (each block's left, then its right): `blocks` of them as
  // fast as it can, or with 0, blocks at the real rate until stopAudio().
  void startAudio(std::uint32_t frames, std::size_t blocks = 0);
  std::vector<float> stopAudio();

  // What the window shows now.
  Picture shot();

  // The CPU time the whole process spent inside the plug-in's timers so far, in seconds:
  // where a CLAP window does all its drawing (any threads of its GL's included).
  double timerSeconds() const { return timerSeconds_; }

  // clap.timer-support, as the host offers it.
  static bool registerTimer(const clap_host_t* host, uint32_t periodMs, clap_id* id);
  static bool unregisterTimer(const clap_host_t* host, clap_id id);

 private:
  void loop(int ms, bool audio);
  void processInto(std::uint32_t frames, float* left, float* right);
  void fireTimers();
  clap_id idOf(const char* name) const;

  struct Timer {
    clap_id id;
    std::uint32_t periodMs;
    double due;
  };

  Display* display_ = nullptr;
  const clap_plugin_gui_t* gui_ = nullptr;
  const clap_plugin_timer_support_t* timerSupport_ = nullptr;
  Window parent_ = 0;
  Window window_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<Timer> timers_;
  clap_id nextTimer_ = 1;
  double timerSeconds_ = 0.0;

  std::mutex eventsLock_;  // the host's own: between its UI thread and its audio thread
  std::vector<std::pair<clap_id, double>> pending_;
  std::vector<float> noise_;
  std::size_t noisePos_ = 0;
  std::uint32_t inputChannels_ = 1;
  windowhost::AudioThread audio_;
  std::string error_;
};

using windowhost::openDisplay;

}  // namespace claphost
