/*
 * Plays the host for a CLAP plug-in under test: it opens the plug-in's editor inside an X11 window
 * of its own, feeds it fixed noise, and reads the window back as pixels. Parameter changes wait in
 * a locked queue until the next audio block carries them to the plug-in. Timers and blocks run
 * from run(), unless startAudio() has given the blocks to a thread of their own, and then
 * stopAudio() must come before the recording is used. The plug-in reaches the host object through
 * host_data, which its static callbacks cast back.
 */
#include "tests/gui/window_host.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "clap/ext/audio-ports.h"
#include "clap/process.h"
#include "tests/editions/clap_module.h"

namespace zemtest {

namespace {

constexpr std::size_t kNoiseLength = 1 << 16;

// A steady clock, so a change of the system time can neither stall nor rush the timers and the
// block pacing.
double nowMs() {
  using Clock = std::chrono::steady_clock;
  return std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count();
}

// The module, loaded once per program and kept until it ends.
const ClapModule& clapModule() {
  static const ClapModule module(ZEM_CLAP_PATH);
  return module;
}

void nothing(const clap_host_t*) {}
void guiResizeHintsChanged(const clap_host_t*) {}
// Refusing tells the plug-in to keep its size; open() measures the window once, and shot() relies
// on that size.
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

// Accepts and drops what the plug-in sends out, so it does not take the host's list for full.
bool tryPush(const clap_output_events_t*, const clap_event_header_t*) {
  return true;
}

// CLAP's C view of a vector of events. It only borrows the vector, so both must outlive the
// process() call that reads them.
struct EventList {
  const std::vector<clap_event_param_value_t>* events;
  static uint32_t size(const clap_input_events_t* l) {
    return static_cast<uint32_t>(static_cast<const EventList*>(l->ctx)->events->size());
  }
  static const clap_event_header_t* get(const clap_input_events_t* l, uint32_t i) {
    return &(*static_cast<const EventList*>(l->ctx)->events)[i].header;
  }
};

}  // namespace

bool Picture::save(const std::string& path) const {
  // A binary PPM: a text header, then three bytes a pixel with rows from the top.
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  const bool written = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  // The file is closed whether or not the write succeeded, and a failed close counts as failure
  // because buffered bytes may be lost there.
  return std::fclose(f) == 0 && written;
}

// Null when DISPLAY is unset or empty, so a caller can skip its test. The caller closes the
// connection; WindowHost only borrows it.
Display* openDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0') return nullptr;
  return XOpenDisplay(name);
}

const void* WindowHost::extension(const clap_host_t*, const char* id) {
  // Static because the plug-in may keep the pointer after this call returns.
  static const clap_host_timer_support_t timers{registerTimer, unregisterTimer};
  if (std::strcmp(id, CLAP_EXT_GUI) == 0) return &kHostGui;
  if (std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &timers;
  if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kHostParams;
  return nullptr;
}

bool WindowHost::registerTimer(const clap_host_t* host, uint32_t periodMs, clap_id* id) {
  auto* self = static_cast<WindowHost*>(host->host_data);
  // A period of 0 counts as 1 ms. The first call comes a whole period after registration, not at
  // once.
  const std::uint32_t period = std::max<std::uint32_t>(periodMs, 1);
  *id = self->nextTimer_++;
  self->timers_.push_back({*id, period, nowMs() + period});
  return true;
}

bool WindowHost::unregisterTimer(const clap_host_t* host, clap_id id) {
  auto* self = static_cast<WindowHost*>(host->host_data);
  auto& t = self->timers_;
  const auto before = t.size();
  t.erase(std::remove_if(t.begin(), t.end(), [id](const Timer& x) { return x.id == id; }), t.end());
  // False when no timer had that id; ids count up and are not reused within a host.
  return t.size() != before;
}

WindowHost::WindowHost(Display* display, double rate) : display_(display) {
  // Filled before the plug-in is created, since the plug-in is handed its address and finds this
  // object through it.
  host_ = {CLAP_VERSION, this,   "zem window tests", "ZEM", "", "1", extension, nothing,
           nothing,      nothing};
  // Fixed noise at -26 dBFS, well clear of the limiter.
  noise_.resize(kNoiseLength);
  // The fixed seed gives every host the same noise, so the recordings of two hosts can be compared
  // sample by sample.
  std::uint32_t state = 12345;
  for (float& x : noise_) {
    state = state * 1664525U + 1013904223U;
    // The upper 24 bits fit a float exactly and map to -0.05 up to just under 0.05: 0 gives -0.05,
    // 8388608 gives 0.
    x = 0.05F * (static_cast<float>(state >> 8U) / 8388608.0F - 1.0F);
  }
  const clap_plugin_factory_t* factory = clapModule().factory();
  if (factory == nullptr) {
    error_ = clapModule().error();
    return;
  }
  const clap_plugin_descriptor_t* descriptor = factory->get_plugin_descriptor(factory, 0);
  plugin_ = factory->create_plugin(factory, &host_, descriptor->id);
  if (plugin_ == nullptr || !plugin_->init(plugin_)) {
    error_ = "the CLAP plug-in does not initialise";
    plugin_ = nullptr;
    return;
  }
  params_ =
      static_cast<const clap_plugin_params_t*>(plugin_->get_extension(plugin_, CLAP_EXT_PARAMS));
  // Blocks passed to process() must hold 1 to 4096 frames, the range promised here.
  if (!plugin_->activate(plugin_, rate, 1, 4096) || !plugin_->start_processing(plugin_)) {
    error_ = "the CLAP plug-in does not activate";
  }
}

WindowHost::~WindowHost() {
  // The audio thread calls into the plug-in, so it must end before anything is torn down. The
  // calls below then undo the constructor's in reverse order, as CLAP requires.
  if (audio_.joinable()) stopAudio();
  close();
  if (plugin_ == nullptr) return;
  plugin_->stop_processing(plugin_);
  plugin_->deactivate(plugin_);
  plugin_->destroy(plugin_);
}

clap_id WindowHost::idOf(const char* name) {
  const uint32_t count = params_->count(plugin_);
  for (uint32_t i = 0; i < count; ++i) {
    clap_param_info_t info{};
    if (params_->get_info(plugin_, i, &info) && std::strcmp(info.name, name) == 0) return info.id;
  }
  error_ = std::string("no parameter ") + name;
  return CLAP_INVALID_ID;
}

void WindowHost::set(const char* name, double value) {
  clap_event_param_value_t e{};
  // Time 0 places the change at the first sample of the block that takes it.
  e.header = {sizeof e, 0, CLAP_CORE_EVENT_SPACE_ID, CLAP_EVENT_PARAM_VALUE, 0};
  e.param_id = idOf(name);
  // In CLAP -1 is a wildcard here, so the value applies to the parameter as a whole and not to one
  // note, port, channel or key.
  e.note_id = -1;
  e.port_index = -1;
  e.channel = -1;
  e.key = -1;
  e.value = value;
  // set() may run while the audio thread takes the queue. The value reaches the plug-in with the
  // next block, so a get() straight after may still read the old one.
  const std::lock_guard<std::mutex> lock(eventsLock_);
  events_.push_back(e);
}

double WindowHost::get(const char* name) {
  double value = 0.0;
  params_->get_value(plugin_, idOf(name), &value);
  return value;
}

bool WindowHost::open(double scale) {
  if (display_ == nullptr || plugin_ == nullptr) return false;
  gui_ = static_cast<const clap_plugin_gui_t*>(plugin_->get_extension(plugin_, CLAP_EXT_GUI));
  timerSupport_ = static_cast<const clap_plugin_timer_support_t*>(
      plugin_->get_extension(plugin_, CLAP_EXT_TIMER_SUPPORT));
  if (gui_ == nullptr || !gui_->is_api_supported(plugin_, CLAP_WINDOW_API_X11, false) ||
      !gui_->create(plugin_, CLAP_WINDOW_API_X11, false)) {
    error_ = "the plug-in opens no X11 window";
    gui_ = nullptr;
    return false;
  }
  if (scale != 1.0) gui_->set_scale(plugin_, scale);
  uint32_t w = 0;
  uint32_t h = 0;
  gui_->get_size(plugin_, &w, &h);
  const auto physicalW = static_cast<unsigned>(w * scale + 0.5);
  const auto physicalH = static_cast<unsigned>(h * scale + 0.5);
  parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, physicalW, physicalH,
                                0, 0, 0);
  XMapWindow(display_, parent_);
  // The server must know the parent before the plug-in uses its id, perhaps over another
  // connection.
  XSync(display_, False);
  clap_window_t window{};
  window.api = CLAP_WINDOW_API_X11;
  window.x11 = parent_;
  if (!gui_->set_parent(plugin_, &window) || !gui_->show(plugin_)) {
    error_ = "the plug-in's window does not embed";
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
  // Falls back to the parent when the plug-in made no child, so there is still a window to measure
  // and picture.
  window_ = count > 0 ? children[0] : parent_;
  if (children != nullptr) XFree(children);
  XWindowAttributes attributes{};
  XGetWindowAttributes(display_, window_, &attributes);
  width_ = attributes.width;
  height_ = attributes.height;
  // The parent was sized from the scaled request; it now takes the size the child really has, so
  // both cover the same pixels.
  XResizeWindow(display_, parent_, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  XSync(display_, False);
  return true;
}

void WindowHost::close() {
  // The plug-in's window goes first, because destroying the parent would destroy the child under
  // it. Each handle is cleared, so a second close() does nothing.
  if (gui_ != nullptr) {
    gui_->hide(plugin_);
    gui_->destroy(plugin_);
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

void WindowHost::processInto(std::uint32_t frames, float* left, float* right) {
  std::vector<float> input(frames);
  for (float& x : input) {
    x = noise_[noisePos_];
    noisePos_ = (noisePos_ + 1) % noise_.size();
  }
  std::vector<clap_event_param_value_t> events;
  {
    const std::lock_guard<std::mutex> lock(eventsLock_);
    // The swap empties the queue while holding the lock only briefly, and each change goes to
    // exactly one block.
    events.swap(events_);
  }
  EventList list{&events};
  const clap_input_events_t in{&list, EventList::size, EventList::get};
  const clap_output_events_t out{nullptr, tryPush};
  float* ins[] = {input.data()};
  float* outs[] = {left, right};
  const clap_audio_buffer_t inputBuffer{ins, nullptr, 1, 0, 0};
  clap_audio_buffer_t outputBuffer{outs, nullptr, 2, 0, 0};
  clap_process_t process{};
  process.steady_time = steadyTime_;
  process.frames_count = frames;
  process.audio_inputs = &inputBuffer;
  process.audio_outputs = &outputBuffer;
  process.audio_inputs_count = 1;
  process.audio_outputs_count = 1;
  process.in_events = &in;
  process.out_events = &out;
  plugin_->process(plugin_, &process);
  steadyTime_ += frames;
}

void WindowHost::process(std::uint32_t frames) {
  std::vector<float> left(frames);
  std::vector<float> right(frames);
  processInto(frames, left.data(), right.data());
}

void WindowHost::fireTimers() {
  const double now = nowMs();
  // A copy: a timer may register or unregister timers.
  const std::vector<Timer> due = timers_;
  for (const Timer& t : due) {
    if (now < t.due) continue;
    // Set again from now, not from the missed time: a 33 ms timer reached 100 ms late fires once
    // and is next due 33 ms later, with no burst to catch up.
    for (Timer& mine : timers_) {
      if (mine.id == t.id) mine.due = now + mine.periodMs;
    }
    if (timerSupport_ != nullptr) timerSupport_->on_timer(plugin_, t.id);
  }
}

void WindowHost::run(int ms) {
  constexpr std::uint32_t kBlock = 256;
  const double start = nowMs();
  double audioDue = start;
  const double blockMs = 1000.0 * kBlock / 48000.0;
  while (nowMs() - start < ms) {
    // Only one thread may process at a time, so this loop leaves audio alone while the recording
    // thread has it. The due time moves by 5.33 ms a block, so a late loop catches up one block
    // per pass.
    if (!audioRunning_ && nowMs() >= audioDue) {
      process(kBlock);
      audioDue += blockMs;
    }
    fireTimers();
    if (display_ != nullptr) {
      // Events are read and dropped to keep the queue from growing; XPending also sends out
      // buffered requests.
      while (XPending(display_) > 0) {
        XEvent ev;
        XNextEvent(display_, &ev);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void WindowHost::startAudio(std::uint32_t frames, std::size_t blocks) {
  played_.clear();
  audioStop_ = false;
  audioRunning_ = true;
  audio_ = std::thread([this, frames, blocks] {
    const double blockMs = 1000.0 * frames / 48000.0;
    double due = nowMs();
    std::vector<float> left(frames);
    std::vector<float> right(frames);
    // With blocks at 0 it plays in real time until stopAudio(); otherwise it plays exactly that
    // many blocks as fast as it can, ignoring the stop flag.
    for (std::size_t b = 0; blocks == 0 ? !audioStop_ : b < blocks; ++b) {
      processInto(frames, left.data(), right.data());
      // Each block is stored as all its left samples, then all its right: 256 frames add 512
      // floats.
      played_.insert(played_.end(), left.begin(), left.end());
      played_.insert(played_.end(), right.begin(), right.end());
      if (blocks == 0) {
        due += blockMs;
        while (nowMs() < due) std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    }
  });
}

std::vector<float> WindowHost::stopAudio() {
  audioStop_ = true;
  // The recording may be read only after the join. A counted run is waited for to its last block.
  if (audio_.joinable()) audio_.join();
  audioRunning_ = false;
  return played_;
}

Picture WindowHost::shot() {
  Picture picture;
  if (display_ == nullptr || window_ == 0) return picture;
  XSync(display_, False);
  // From the root over the window: that reads the GL child whatever its visual.
  int x = 0;
  int y = 0;
  Window child = 0;
  // The root is read in its own coordinates, so the window's corner is translated first. Whatever
  // covers the window on screen lands in the picture too.
  XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
  XImage* image =
      XGetImage(display_, DefaultRootWindow(display_), x, y, static_cast<unsigned>(width_),
                static_cast<unsigned>(height_), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  picture.width = width_;
  picture.height = height_;
  picture.rgb.resize(static_cast<std::size_t>(width_) * height_ * 3);
  for (int row = 0; row < height_; ++row) {
    for (int col = 0; col < width_; ++col) {
      const unsigned long pixel = XGetPixel(image, col, row);
      std::uint8_t* out = &picture.rgb[(static_cast<std::size_t>(row) * width_ + col) * 3];
      // Takes pixels as 0xRRGGBB, so 0xFF8000 becomes 255, 128, 0.
      out[0] = static_cast<std::uint8_t>((pixel >> 16U) & 0xFFU);
      out[1] = static_cast<std::uint8_t>((pixel >> 8U) & 0xFFU);
      out[2] = static_cast<std::uint8_t>(pixel & 0xFFU);
    }
  }
  XDestroyImage(image);
  return picture;
}

}  // namespace zemtest
