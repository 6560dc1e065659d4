// A VST3 host with a window (X11): the host of vst3_plugin.h with a plug frame that offers
// the Linux run loop, timers and file-descriptor handlers, which it runs itself. It opens the
// controller's "editor" view in an X11 window of its own, plays fixed noise through the
// plug-in (here and now, or on an audio thread of its own), hands the plug-in's output
// parameters and the window's edits between the audio side and the controller as hosts do,
// and takes pictures of what the window shows.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "hosts/audio_thread.h"
#include "hosts/vst3/vst3_plugin.h"
#include "hosts/window_picture.h"
#include "travesty/view.h"

namespace vst3host {

using windowhost::Picture;

// The plug frame's and the run loop's tables: the headers give them as C++ variants of
// their own, but these are the host's.
struct FrameTable : v3_funknown {
  v3_plugin_frame frame;
};
struct RunLoopTable : v3_funknown {
  v3_run_loop loop;
};

class Vst3WindowHost : public Vst3Plugin {
 public:
  // The module's first audio component, set up at `rate` and processing; throws as
  // Vst3Plugin does. Without a display (null) the window cannot open, but audio runs.
  Vst3WindowHost(const Vst3Module& module, Display* display, double rate);
  ~Vst3WindowHost() override;
  Vst3WindowHost(const Vst3WindowHost&) = delete;
  Vst3WindowHost& operator=(const Vst3WindowHost&) = delete;

  // Why the last open() failed.
  const std::string& error() const { return error_; }

  // A parameter, by the title the controller lists and in its own units (the controller's
  // plain value): the controller hears it now, the processor with the next block.
  void set(const char* title, double plain);
  // What the controller reports now, in the parameter's own units.
  double get(const char* title);

  // Opens the editor at a scale factor (1 or 2): create_view, the platform check, the
  // content scale, set_frame, attached to a window of the host's.
  bool open(double scale = 1.0);
  // removed, and the view released.
  void close();
  bool isOpen() const { return view_ != nullptr; }
  // The editor's size in pixels, once open.
  int width() const { return width_; }
  int height() const { return height_; }
  Window window() const { return window_; }

  // Runs for `ms` milliseconds of wall time as a host's UI thread: blocks of audio at the
  // real rate (unless an audio thread plays them), the output parameters handed to the
  // controller, the run loop's due timers and ready descriptors, and the display's events.
  void run(int ms);
  // One block of audio, here and now.
  void process(std::uint32_t frames);

  // Plays blocks of the fixed noise on a thread of its own, as a host's audio thread does,
  // keeping every output sample (each block's left, then its right): `blocks` of them as
  // fast as it can, or with 0, blocks at the real rate until stopAudio().
  void startAudio(std::uint32_t frames, std::size_t blocks = 0);
  std::vector<float> stopAudio();

  // What the window shows now.
  Picture shot();

  // The plug frame a view is given, which offers the run loop.
  v3_plugin_frame** frame() { return frame_.as<v3_plugin_frame>(); }
  // How many timers and descriptor handlers the plug-in has registered now.
  std::size_t timers() const { return timers_.size(); }
  std::size_t descriptorHandlers() const { return handlers_.size(); }

 private:
  friend struct FrameFunctions;
  void performEdit(v3_param_id id, double normalised) override;
  void processInto(std::uint32_t frames, float* left, float* right);
  void deliverOutputs();
  void runLoopOnce();
  v3_param_id idOf(const char* title) const;

  struct Timer {
    v3_timer_handler** handler;
    std::uint64_t periodMs;
    double due;
  };
  struct Handler {
    v3_event_handler** handler;
    int fd;
  };

  Display* display_ = nullptr;
  double rate_;
  HostObject<FrameTable, Vst3WindowHost> frame_;
  HostObject<RunLoopTable, Vst3WindowHost> runLoop_;
  void** view_ = nullptr;
  Window parent_ = 0;
  Window window_ = 0;
  int width_ = 0;
  int height_ = 0;
  std::vector<Timer> timers_;
  std::vector<Handler> handlers_;

  std::mutex eventsLock_;     // the host's own: between its UI thread and its audio thread
  ParameterChanges pending_;  // for the processor's next block
  std::vector<std::pair<v3_param_id, double>> outputs_;  // for the controller
  ParameterChanges blockChanges_;                        // the audio thread's
  std::vector<float> noise_;
  std::size_t noisePos_ = 0;
  windowhost::AudioThread audio_;
  std::string error_;
};

}  // namespace vst3host
