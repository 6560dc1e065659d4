/*
 * Runs a plug-in's editor and audio from one object and answers the plug-in through two function
 * tables, the plug frame's and the run loop's. Parameter changes wait in pending_ until the next
 * block takes them, and what the blocks put out waits in outputs_ until deliverOutputs passes it
 * to the controller. eventsLock_ guards both lists and is released before the plug-in is called.
 * The lists of timers and descriptor handlers have no lock, so registering and run() belong on one
 * thread. The destructor stops the audio thread first, because that thread's callback uses the
 * host.
 */
#include "hosts/vst3/vst3_window.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace vst3host {

namespace {

constexpr std::size_t kNoiseLength = 1 << 16;
constexpr std::int32_t kMaxBlock = 4096;
// The run loop ticks about 30 times a second: no timer fires more often than that.
constexpr double kTickMs = 1000.0 / 30.0;

using windowhost::nowMs;

const v3_plugin_view& viewOf(void** view) {
  return tableOf<v3_plugin_view_cpp>(view).view;
}

}  // namespace

// The plug frame's and the run loop's functions, with access to the host.
struct FrameFunctions {
  using Frame = HostObject<FrameTable, Vst3WindowHost>;
  using Loop = HostObject<RunLoopTable, Vst3WindowHost>;

  static v3_result V3_API queryFrame(void* self, const v3_tuid iid, void** out) {
    Vst3WindowHost& host = Frame::of(self);
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_plugin_frame_iid)) {
      *out = self;
      return kOk;
    }
    // The run loop is another member of the host, so this pointer differs from self, and queryLoop
    // does not lead back to the frame.
    if (v3_tuid_match(iid, v3_run_loop_iid)) {
      *out = host.runLoop_.as<v3_run_loop>();
      return kOk;
    }
    *out = nullptr;
    return kNoInterface;
  }

  static v3_result V3_API queryLoop(void* self, const v3_tuid iid, void** out) {
    if (v3_tuid_match(iid, v3_funknown_iid) || v3_tuid_match(iid, v3_run_loop_iid)) {
      *out = self;
      return kOk;
    }
    *out = nullptr;
    return kNoInterface;
  }

  // The plug-in asks for another size: the host's window takes it, then the view hears it.
  static v3_result V3_API resizeView(void* self, v3_plugin_view** view, v3_view_rect* rect) {
    Vst3WindowHost& host = Frame::of(self);
    // An inverted rectangle must stop here: a width of -200 would turn huge once cast to unsigned,
    // and X refuses a size of zero.
    if (view == nullptr || rect == nullptr || rect->right <= rect->left ||
        rect->bottom <= rect->top) {
      return kInvalidArg;
    }
    if (host.display_ != nullptr && host.parent_ != 0) {
      XResizeWindow(host.display_, host.parent_, static_cast<unsigned>(rect->right - rect->left),
                    static_cast<unsigned>(rect->bottom - rect->top));
    }
    return viewOf(reinterpret_cast<void**>(view)).on_size(view, rect);
  }

  static v3_result V3_API registerHandler(void* self, v3_event_handler** handler, int fd) {
    if (handler == nullptr || fd < 0) return kInvalidArg;
    tableOf<v3_funknown>(handler).ref(handler);
    Loop::of(self).handlers_.push_back({handler, fd});
    return kOk;
  }

  static v3_result V3_API unregisterHandler(void* self, v3_event_handler** handler) {
    auto& list = Loop::of(self).handlers_;
    const auto mine = [handler](const Vst3WindowHost::Handler& h) { return h.handler == handler; };
    // Each registration holds one reference, and a handler may be listed several times, once per
    // descriptor. The count is taken before erasing because as many references must be given back,
    // and the unrefs come last since the final one may destroy the handler. A handler that is not
    // listed, null among them, gives kInvalidArg.
    const auto count = std::count_if(list.begin(), list.end(), mine);
    if (count == 0) return kInvalidArg;
    list.erase(std::remove_if(list.begin(), list.end(), mine), list.end());
    for (auto i = count; i > 0; --i) tableOf<v3_funknown>(handler).unref(handler);
    return kOk;
  }

  static v3_result V3_API registerTimer(void* self, v3_timer_handler** handler, uint64_t ms) {
    if (handler == nullptr) return kInvalidArg;
    tableOf<v3_funknown>(handler).ref(handler);
    // A request for 10 ms becomes 33.3: the first due time keeps the fraction, while periodMs
    // stores 33. A request for 100 stays 100.
    const double period = std::max(static_cast<double>(ms), kTickMs);
    Loop::of(self).timers_.push_back(
        {handler, static_cast<std::uint64_t>(period), nowMs() + period});
    return kOk;
  }

  static v3_result V3_API unregisterTimer(void* self, v3_timer_handler** handler) {
    auto& list = Loop::of(self).timers_;
    const auto mine = [handler](const Vst3WindowHost::Timer& t) { return t.handler == handler; };
    const auto count = std::count_if(list.begin(), list.end(), mine);
    if (count == 0) return kInvalidArg;
    list.erase(std::remove_if(list.begin(), list.end(), mine), list.end());
    for (auto i = count; i > 0; --i) tableOf<v3_funknown>(handler).unref(handler);
    return kOk;
  }
};

namespace {

// Neither query function takes a reference on what it hands out, and ref and unref are one and the
// same function here: the frame and the run loop are members of the host and live as long as it
// does.
const FrameTable kFrameTable = [] {
  FrameTable t{};
  t.query_interface = FrameFunctions::queryFrame;
  t.ref = keptRef;
  t.unref = keptRef;
  t.frame = {FrameFunctions::resizeView};
  return t;
}();

const RunLoopTable kRunLoopTable = [] {
  RunLoopTable t{};
  t.query_interface = FrameFunctions::queryLoop;
  t.ref = keptRef;
  t.unref = keptRef;
  t.loop = {FrameFunctions::registerHandler, FrameFunctions::unregisterHandler,
            FrameFunctions::registerTimer, FrameFunctions::unregisterTimer};
  return t;
}();

}  // namespace

Vst3WindowHost::Vst3WindowHost(const Vst3Module& module, Display* display, double rate)
    : Vst3Plugin(module, nullptr, "zem window host"),
      display_(display),
      rate_(rate),
      frame_{&kFrameTable, this},
      runLoop_{&kRunLoopTable, this} {
  // Fixed noise at -26 dBFS, well clear of the limiter: the CLAP window host's.
  noise_.resize(kNoiseLength);
  std::uint32_t state = 12345;
  for (float& x : noise_) {
    state = state * 1664525U + 1013904223U;
    // The top 24 bits, 0 to 16777215, divided by 8388608 and less 1, run from -1 to just under 1.
    // The factor 0.05 sets the peak, as 20 log10(0.05) is about -26. The fixed seed repeats the
    // same samples in every run.
    x = 0.05F * (static_cast<float>(state >> 8U) / 8388608.0F - 1.0F);
  }
  outputs_.reserve(parameters().size());
  if (!start(kMaxBlock, rate)) throw std::runtime_error("the VST3 plug-in does not start");
}

Vst3WindowHost::~Vst3WindowHost() {
  audio_.stop();
  close();
}

v3_param_id Vst3WindowHost::idOf(const char* title) const {
  const std::optional<v3_param_id> id = parameterId(title);
  if (!id) throw std::runtime_error(std::string("the plug-in lists no parameter ") + title);
  return *id;
}

void Vst3WindowHost::set(const char* title, double plain) {
  const v3_param_id id = idOf(title);
  // The controller does the conversion, so it and the queue get the same figure. The lock is taken
  // only after these calls: eventsLock_ is not recursive, and a controller that answered with
  // performEdit would block on it.
  const double normalised =
      controllerTable().ctrl.plain_parameter_to_normalised(controller(), id, plain);
  controllerTable().ctrl.set_parameter_normalised(controller(), id, normalised);
  const std::lock_guard<std::mutex> lock(eventsLock_);
  pending_.add(id, normalised);
}

double Vst3WindowHost::get(const char* title) {
  const v3_param_id id = idOf(title);
  return controllerTable().ctrl.normalised_parameter_to_plain(controller(), id, value(id));
}

void Vst3WindowHost::performEdit(v3_param_id id, double normalised) {
  const std::lock_guard<std::mutex> lock(eventsLock_);
  pending_.add(id, normalised);
}

// Once the view exists, failures go through close(), which releases the view and any window
// already made, so a failed open leaves nothing behind and can be tried again.
bool Vst3WindowHost::open(double scale) {
  if (display_ == nullptr) {
    error_ = "no display";
    return false;
  }
  view_ = reinterpret_cast<void**>(controllerTable().ctrl.create_view(controller(), "editor"));
  if (view_ == nullptr) {
    error_ = "the plug-in makes no editor view";
    return false;
  }
  const v3_plugin_view& view = viewOf(view_);
  if (view.is_platform_type_supported(view_, V3_VIEW_PLATFORM_TYPE_X11) != kOk) {
    error_ = "the editor does not embed in an X11 window";
    close();
    return false;
  }
  if (scale != 1.0) {
    if (auto** scaling = query<void>(view_, v3_plugin_view_content_scale_iid)) {
      tableOf<v3_plugin_view_content_scale_cpp>(scaling).scale.set_content_scale_factor(
          scaling, static_cast<float>(scale));
      release(scaling);
    }
  }
  view.set_frame(view_, frame());
  v3_view_rect rect{};
  view.get_size(view_, &rect);
  // A first size only, at least one pixel each way: 600 by 400 at scale 2 gives 1200 by 800. Once
  // attached, the editor's own window is measured and the parent takes its size.
  const auto physicalW = static_cast<unsigned>(std::max(1.0, (rect.right - rect.left) * scale));
  const auto physicalH = static_cast<unsigned>(std::max(1.0, (rect.bottom - rect.top) * scale));
  parent_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, physicalW, physicalH,
                                0, 0, 0);
  XMapWindow(display_, parent_);
  // The plug-in may use an X connection of its own, and requests on two connections have no common
  // order, so the parent must exist on the server before attached gets its id.
  XSync(display_, False);
  if (view.attached(view_, reinterpret_cast<void*>(parent_), V3_VIEW_PLATFORM_TYPE_X11) != kOk) {
    error_ = "the editor does not attach to the host's window";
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

void Vst3WindowHost::close() {
  if (view_ != nullptr) {
    const v3_plugin_view& view = viewOf(view_);
    // A view refused for its platform never had a window, so it hears no removed. Otherwise
    // removed must come before the window is destroyed, because X destroys a window's children
    // with it.
    if (parent_ != 0) view.removed(view_);
    view.set_frame(view_, nullptr);
    release(view_);
    view_ = nullptr;
  }
  if (parent_ != 0 && display_ != nullptr) {
    XDestroyWindow(display_, parent_);
    XSync(display_, False);
  }
  // Zeroed so that a second close, such as the destructor's, does nothing and shot() gives an
  // empty picture.
  parent_ = 0;
  window_ = 0;
}

// noisePos_ and blockChanges_ are used without a lock, so only one thread may be in here at a
// time: run() plays no blocks while audio_ is running.
void Vst3WindowHost::processInto(std::uint32_t frames, float* left, float* right) {
  std::vector<float> input(frames);
  for (float& x : input) {
    x = noise_[noisePos_];
    noisePos_ = (noisePos_ + 1) % noise_.size();
  }
  blockChanges_.clear();
  {
    // Only the copying is done under the lock, so the UI thread need not wait for the plug-in's
    // whole block. Clearing in the same hold keeps a change from slipping in between and being
    // lost.
    const std::lock_guard<std::mutex> lock(eventsLock_);
    for (std::int32_t q = 0; q < pending_.count(); ++q) {
      for (std::int32_t p = 0; p < pending_.pointCount(q); ++p)
        blockChanges_.add(pending_.idAt(q), pending_.pointAt(q, p).value);
    }
    pending_.clear();
  }
  const float* ins[] = {input.data()};
  float* outs[] = {left, right};
  Vst3Plugin::process(ins, 1, outs, 2, static_cast<std::int32_t>(frames), &blockChanges_);
  // The output parameters, for the controller on the host's UI thread: the last value of
  // each.
  const ParameterChanges& out = outputChanges();
  const std::lock_guard<std::mutex> lock(eventsLock_);
  for (std::int32_t q = 0; q < out.count(); ++q) {
    const std::int32_t points = out.pointCount(q);
    if (points == 0) continue;
    const std::pair<v3_param_id, double> latest{out.idAt(q), out.pointAt(q, points - 1).value};
    auto at = std::find_if(outputs_.begin(), outputs_.end(),
                           [&](const auto& o) { return o.first == latest.first; });
    // One entry per parameter: if two blocks give 0.2 and then 0.4 before deliverOutputs runs, the
    // controller hears 0.4 alone.
    if (at != outputs_.end()) {
      *at = latest;
    } else {
      outputs_.push_back(latest);
    }
  }
}

void Vst3WindowHost::process(std::uint32_t frames) {
  std::vector<float> left(frames);
  std::vector<float> right(frames);
  processInto(frames, left.data(), right.data());
}

void Vst3WindowHost::deliverOutputs() {
  std::vector<std::pair<v3_param_id, double>> latest;
  {
    const std::lock_guard<std::mutex> lock(eventsLock_);
    // The swap takes the reserved storage away with the values, so as much is reserved again to
    // spare the audio thread an allocation in push_back.
    latest.swap(outputs_);
    outputs_.reserve(latest.capacity());
  }
  for (const auto& [id, value] : latest)
    controllerTable().ctrl.set_parameter_normalised(controller(), id, value);
}

void Vst3WindowHost::runLoopOnce() {
  const double now = nowMs();
  // Copies: a handler may register or unregister handlers.
  const std::vector<Timer> timers = timers_;
  for (const Timer& t : timers) {
    if (now < t.due) continue;
    // Looked up again in the live list, since an earlier callback in this pass may have
    // unregistered it and so given up the reference that kept it alive.
    auto mine = std::find_if(timers_.begin(), timers_.end(),
                             [&](const Timer& x) { return x.handler == t.handler; });
    if (mine == timers_.end()) continue;
    // Set before the callback, which may change timers_ and invalidate this iterator. Counting
    // from now drops missed ticks: due at 100 with a period of 33 but reached at 150, a timer
    // fires once and is next due at 183.
    mine->due = now + static_cast<double>(mine->periodMs);
    tableOf<v3_timer_handler_cpp>(t.handler).timer.on_timer(t.handler);
  }
  const std::vector<Handler> handlers = handlers_;
  for (const Handler& h : handlers) {
    pollfd ready{h.fd, POLLIN, 0};
    if (poll(&ready, 1, 0) <= 0 || (ready.revents & POLLIN) == 0) continue;
    const bool registered = std::any_of(handlers_.begin(), handlers_.end(), [&](const Handler& x) {
      return x.handler == h.handler && x.fd == h.fd;
    });
    if (registered) tableOf<v3_event_handler_cpp>(h.handler).handler.on_fd_is_set(h.handler, h.fd);
  }
}

void Vst3WindowHost::run(int ms) {
  constexpr std::uint32_t kBlock = 256;
  const double start = nowMs();
  double audioDue = start;
  // At 48000 Hz a block of 256 lasts 5.33 ms. audioDue advances by that and not from the current
  // time, so passes that follow a late one catch up, one block each.
  const double blockMs = 1000.0 * kBlock / rate_;
  while (nowMs() - start < ms) {
    if (!audio_.running() && nowMs() >= audioDue) {
      process(kBlock);
      audioDue += blockMs;
    }
    // Outputs go first, so a timer callback in the same pass already finds them in the controller.
    deliverOutputs();
    runLoopOnce();
    if (display_ != nullptr) {
      while (XPending(display_) > 0) {
        XEvent ev;
        XNextEvent(display_, &ev);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void Vst3WindowHost::startAudio(std::uint32_t frames, std::size_t blocks) {
  audio_.start(frames, blocks, rate_,
               [this](std::uint32_t n, float* left, float* right) { processInto(n, left, right); });
}

std::vector<float> Vst3WindowHost::stopAudio() {
  return audio_.stop();
}

Picture Vst3WindowHost::shot() {
  return windowhost::capture(display_, window_, width_, height_);
}

}  // namespace vst3host
