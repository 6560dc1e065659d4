/*
 * Runs a CLAP plug-in in an X11 window, feeding it noise blocks, queued parameter changes and
 * timer ticks. The constructor fills the noise and starts the plug-in, so blocks can be played
 * before open() embeds its window or with none at all. run() and idle() share one loop on the
 * caller's thread, while startAudio() moves the playing to a thread of its own. Both ways end in
 * processInto(), which takes the changes set() left in pending_ under eventsLock_. The audio
 * thread has to stop before the window and the plug-in go.
 */
#include "hosts/clap/clap_window.h"

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

namespace claphost {

namespace {

// 65536 samples, about 1.37 seconds at 48 kHz before the noise repeats.
constexpr std::size_t kNoiseLength = 1 << 16;

using windowhost::nowMs;

// Counts the CPU time of every thread in the process, so the differences fireTimers() adds up
// include work other threads did meanwhile.
double processCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

void guiResizeHintsChanged(const clap_host_t*) {}
bool guiRequestResize(const clap_host_t*, uint32_t, uint32_t) {
  return false;
}
bool guiRequestShow(const clap_host_t*) {
  return true;
}
bool guiRequestHide(const clap_host_t*) {
  return true;
}
void guiClosed(const clap_host_t*, bool) {}
void paramsRescan(const clap_host_t*, clap_param_rescan_flags) {}
void paramsClear(const clap_host_t*, clap_id, clap_param_clear_flags) {}
void paramsRequestFlush(const clap_host_t*) {}

const clap_host_gui_t kHostGui{guiResizeHintsChanged, guiRequestResize, guiRequestShow,
                               guiRequestHide, guiClosed};
const clap_host_params_t kHostParams{paramsRescan, paramsClear, paramsRequestFlush};

}  // namespace

// The downcast holds only for a host record that belongs to a ClapWindowHost.
ClapWindowHost* windowHostOf(const clap_host_t* host) {
  return static_cast<ClapWindowHost*>(ClapPlugin::of(host));
}

bool ClapWindowHost::registerTimer(const clap_host_t* host, uint32_t periodMs, clap_id* id) {
  auto* self = windowHostOf(host);
  // A period of 0 is raised to 1 ms, and the first tick comes one whole period from now.
  const std::uint32_t period = std::max<std::uint32_t>(periodMs, 1);
  *id = self->nextTimer_++;
  self->timers_.push_back({*id, period, nowMs() + period});
  return true;
}

bool ClapWindowHost::unregisterTimer(const clap_host_t* host, clap_id id) {
  auto* self = windowHostOf(host);
  auto& t = self->timers_;
  const auto before = t.size();
  t.erase(std::remove_if(t.begin(), t.end(), [id](const Timer& x) { return x.id == id; }), t.end());
  // False when no timer had that id.
  return t.size() != before;
}

namespace {
const clap_host_timer_support_t kHostTimers{ClapWindowHost::registerTimer,
                                            ClapWindowHost::unregisterTimer};
}  // namespace

ClapWindowHost::ClapWindowHost(const ClapModule& module, Display* display, double rate)
    : ClapPlugin(module, 0, "zem window host",
                 {{CLAP_EXT_GUI, &kHostGui},
                  {CLAP_EXT_TIMER_SUPPORT, &kHostTimers},
                  {CLAP_EXT_PARAMS, &kHostParams}}),
      display_(display) {
  // Fixed noise at -26 dBFS, well clear of the limiter.
  noise_.resize(kNoiseLength);
  std::uint32_t state = 12345;
  for (float& x : noise_) {
    // Unsigned overflow wraps, so each run yields the same samples. The top 24 bits, which a float
    // holds exactly, map to -0.05 up to just under 0.05: the first state is 87628868, shifted to
    // 342300, which gives about -0.048.
    state = state * 1664525U + 1013904223U;
    x = 0.05F * (static_cast<float>(state >> 8U) / 8388608.0F - 1.0F);
  }
  // The noise goes to every channel of the plug-in's main input: one, or ZEM Stereo's two.
  const auto* ports = static_cast<const clap_plugin_audio_ports_t*>(
      plugin()->get_extension(plugin(), CLAP_EXT_AUDIO_PORTS));
  clap_audio_port_info_t input{};
  if (ports != nullptr && ports->count(plugin(), true) > 0 &&
      ports->get(plugin(), 0, true, &input)) {
    // processInto() has two input pointers to hand over, so the count stays at 1 or 2 whatever the
    // port reports. Without the extension or an input port it stays 1.
    inputChannels_ = std::clamp<std::uint32_t>(input.channel_count, 1, 2);
  }
  // Blocks given to process() or startAudio() have to keep within the 1 to 4096 frames promised
  // here.
  if (!activate(rate, 1, 4096) || !startProcessing()) {
    throw std::runtime_error("the CLAP plug-in does not activate");
  }
}

ClapWindowHost::~ClapWindowHost() {
  // The audio thread calls processInto() on this object, so it ends first. The base destructor,
  // which lets go of the plug-in, runs after this body.
  audio_.stop();
  close();
}

clap_id ClapWindowHost::idOf(const char* name) const {
  const std::optional<clap_id> id = parameterId(name);
  if (!id) throw std::runtime_error(std::string("the plug-in lists no parameter ") + name);
  return *id;
}

void ClapWindowHost::set(const char* name, double value) {
  // Looked up before the lock is taken, so an unknown name throws with nothing queued.
  const clap_id id = idOf(name);
  const std::lock_guard<std::mutex> lock(eventsLock_);
  pending_.emplace_back(id, value);
}

double ClapWindowHost::get(const char* name) {
  return parameterValue(idOf(name));
}

bool ClapWindowHost::open(double scale) {
  if (display_ == nullptr) {
    error_ = "no display";
    return false;
  }
  const clap_plugin_t* p = plugin();
  gui_ = static_cast<const clap_plugin_gui_t*>(extension(CLAP_EXT_GUI));
  timerSupport_ =
      static_cast<const clap_plugin_timer_support_t*>(extension(CLAP_EXT_TIMER_SUPPORT));
  if (gui_ == nullptr || !gui_->is_api_supported(p, CLAP_WINDOW_API_X11, false) ||
      !gui_->create(p, CLAP_WINDOW_API_X11, false)) {
    error_ = "the plug-in opens no X11 window";
    gui_ = nullptr;
    return false;
  }
  if (scale != 1.0) gui_->set_scale(p, scale);
  uint32_t w = 0;
  uint32_t h = 0;
  gui_->get_size(p, &w, &h);
  // Adding 0.5 rounds to the nearest pixel: 333 at 1.5 is 499.5 and becomes 500. This size is
  // provisional, as the parent is fitted to the plug-in's window below.
  const auto physicalW = static_cast<unsigned>(w * scale + 0.5);
  const auto physicalH = static_cast<unsigned>(h * scale + 0.5);
  parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, physicalW, physicalH,
                                0, 0, 0);
  XMapWindow(display_, parent_);
  // The server must know the parent before the plug-in, perhaps on a connection of its own, refers
  // to it.
  XSync(display_, False);
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = parent_;
  if (!gui_->set_parent(p, &window) || !gui_->show(p)) {
    error_ = "the plug-in's window does not embed";
    // gui_ and parent_ are both set by now, so close() undoes the create and the parent window
    // together.
    close();
    return false;
  }
  XSync(display_, False);
  // The plug-in's own window, the parent's one child.
  Window root = 0;
  Window parentOfParent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  XQueryTree(display_, parent_, &root, &parentOfParent, &children, &count);
  // With no child found, the parent itself stands in for the plug-in's window.
  window_ = count > 0 ? children[0] : parent_;
  if (children != nullptr) XFree(children);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window_, &attributes);
  width_ = attributes.width;
  height_ = attributes.height;
  XResizeWindow(display_, parent_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  XSync(display_, False);
  return true;
}

// May be called again or after a failed open(), as each step checks what is still there. The
// plug-in destroys its window first, because destroying the parent would take the child with it.
void ClapWindowHost::close() {
  if (gui_ != nullptr) {
    gui_->hide(plugin());
    gui_->destroy(plugin());
    gui_ = nullptr;
  }
  timers_.clear();
  if (parent_ != 0 && display_ != nullptr) {
    XDestroyWindow(display_, parent_);
    XSync(display_, False);
  }
  parent_ = 0;
  window_ = 0;
}

void ClapWindowHost::processInto(std::uint32_t frames, float* left, float* right) {
  std::vector<float> input(frames);
  for (float& x : input) {
    x = noise_[noisePos_];
    // The position carries over between blocks, so the noise runs on unbroken whatever their
    // sizes.
    noisePos_ = (noisePos_ + 1) % noise_.size();
  }
  std::vector<std::pair<clap_id, double>> changes;
  {
    const std::lock_guard<std::mutex> lock(eventsLock_);
    // Swapping keeps the lock short: set() never waits for the plug-in to process. The changes
    // keep their order and all land on frame 0.
    changes.swap(pending_);
  }
  EventList events;
  for (const auto& [id, value] : changes) events.addParameterValue(id, value);
  const float* ins[] = {input.data(), input.data()};
  float* outs[] = {left, right};
  // Qualified because this class's own process() hides the base overloads.
  ClapPlugin::process(ins, inputChannels_, outs, 2, frames, events.list());
}

void ClapWindowHost::process(std::uint32_t frames) {
  std::vector<float> left(frames);
  std::vector<float> right(frames);
  processInto(frames, left.data(), right.data());
}

void ClapWindowHost::fireTimers() {
  const double now = nowMs();
  // A copy: a timer may register or unregister timers.
  const std::vector<Timer> due = timers_;
  for (const Timer& t : due) {
    if (now < t.due) continue;
    // Rescheduled before the callback and counted from now, so missed ticks are not made up: a 16
    // ms timer due at 100 and reached at 130 is next due at 146. The search by id passes over a
    // timer that an earlier callback removed.
    for (Timer& mine : timers_) {
      if (mine.id == t.id) mine.due = now + mine.periodMs;
    }
    // open() fetches the extension, so until then due timers are only put off.
    if (timerSupport_ == nullptr) continue;
    const double before = processCpuSeconds();
    timerSupport_->on_timer(plugin(), t.id);
    timerSeconds_ += processCpuSeconds() - before;
  }
}

void ClapWindowHost::run(int ms) {
  loop(ms, true);
}

void ClapWindowHost::idle(int ms) {
  loop(ms, false);
}

void ClapWindowHost::loop(int ms, bool audio) {
  constexpr std::uint32_t kBlock = 256;
  const double start = nowMs();
  double audioDue = start;
  const double blockMs = 1000.0 * kBlock / 48000.0;
  while (nowMs() - start < ms) {
    // audioDue moves on by a block's length, 5.33 ms, and not from the present time, so a late
    // pass is caught up at one block per pass. While the audio thread runs, the loop leaves the
    // playing to it.
    if (audio && !audio_.running() && nowMs() >= audioDue) {
      process(kBlock);
      audioDue += blockMs;
    }
    fireTimers();
    if (display_ != nullptr) {
      // Events are read and dropped, which keeps this connection's queue from growing.
      while (XPending(display_) > 0) {
        XEvent ev;
        XNextEvent(display_, &ev);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void ClapWindowHost::startAudio(std::uint32_t frames, std::size_t blocks) {
  // From here processInto() runs on the audio thread, and noisePos_ has no lock, so process() must
  // not be called until stopAudio().
  audio_.start(frames, blocks, 48000.0,
               [this](std::uint32_t n, float* left, float* right) { processInto(n, left, right); });
}

std::vector<float> ClapWindowHost::stopAudio() {
  return audio_.stop();
}

Picture ClapWindowHost::shot() {
  // Uses the size open() measured.
  return windowhost::capture(display_, window_, width_, height_);
}

}  // namespace claphost
