// Pictures of the window and what drawing it costs, from the CLAP host the window tests use.
//   window_shot shot OUT.ppm [SCALE] [stereo]
//                                      the first program's sine sweep, the window at SCALE
//                                      (of ZEM Stereo with "stereo"; SYNC=N sets Sync
//                                      to its Nth note value)
//   window_shot cost SECONDS [XPID]    the CPU time this process and the X server spend
//                                      while the window redraws the moving sweep, against
//                                      the same run with no window; and the time spent
//                                      inside the plug-in's timers, where it draws
//   window_shot floor SECONDS [XPID]   what presenting alone costs, with no GL and no
//                                      plug-in: a bare window of the editor's size handed a
//                                      rectangle 30 times a second, as software GL hands it
//                                      the part of a frame that changed
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/resource.h>
#include <sys/shm.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "editions/ui/layout.h"
#include "hosts/clap/clap_window.h"

namespace {

double processSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// The CPU time of another process (the X server), from /proc.
double seconds(long pid) {
  if (pid <= 0) return 0.0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t close = line.rfind(')');
  if (close == std::string::npos) return 0.0;
  std::istringstream fields(line.substr(close + 2));
  std::string field;
  double utime = 0.0;
  double stime = 0.0;
  for (int i = 3; fields >> field; ++i) {
    if (i == 14) utime = std::atof(field.c_str());
    if (i == 15) {
      stime = std::atof(field.c_str());
      break;
    }
  }
  return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The X server behind a local display ":N", from the lock file it keeps.
long serverOf(const char* display) {
  if (display == nullptr || display[0] != ':') return 0;
  std::ifstream lock("/tmp/.X" + std::to_string(std::atoi(display + 1)) + "-lock");
  long pid = 0;
  lock >> pid;
  return pid;
}

const claphost::ClapModule& module(bool stereo = false) {
  if (stereo) {
    static const claphost::ClapModule m(ZEM_STEREO_CLAP_PATH);
    return m;
  }
  static const claphost::ClapModule m(ZEM_CLAP_PATH);
  return m;
}

void sweeping(claphost::ClapWindowHost& host) {
  host.set("Input", -12.0);  // the first program's sine sweep, clear of the limiter
  if (std::getenv("STILL")) host.set("SWEEP", 0.0);
  // SYNC=N: Sync at its Nth note value (its knob turned, Sweep time's dimmed).
  if (const char* sync = std::getenv("SYNC")) host.set("Sync", std::atof(sync));
}

struct Cost {
  double self;
  double server;
  double timers;  // of `self`, inside the plug-in's timers
};

Cost measure(Display* display, bool withWindow, int seconds_, long serverPid) {
  claphost::ClapWindowHost host(module(), display, 48000.0);
  if (withWindow && !host.open()) {
    std::fprintf(stderr, "window_shot: %s\n", host.error().c_str());
    std::exit(1);
  }
  sweeping(host);
  host.run(500);
  const double self0 = processSeconds();
  const double server0 = seconds(serverPid);
  const double timers0 = host.timerSeconds();
  host.run(seconds_ * 1000);
  return {processSeconds() - self0, seconds(serverPid) - server0, host.timerSeconds() - timers0};
}

// The floor under the window's redraw cost: 30 times a second, a rectangle of a bare window
// handed to the X server from shared memory and waited for (XShmPutImage and XSync: what
// Mesa's software GL does for each part of a frame it presents), against the same loop
// presenting nothing. Whatever a frame draws comes on top of this.
int presentFloor(Display* display, int seconds_, long serverPid) {
  constexpr int kFramesPerSecond = 30;
  const int width = window::kWidth;
  const int height = window::kHeight;
  const Window win =
      XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                          static_cast<unsigned>(height), 0, 0, 0);
  XMapWindow(display, win);
  XSync(display, False);
  const GC gc = XCreateGC(display, win, 0, nullptr);
  XShmSegmentInfo segment{};
  XImage* image = XShmCreateImage(
      display, DefaultVisual(display, DefaultScreen(display)),
      static_cast<unsigned>(DefaultDepth(display, DefaultScreen(display))), ZPixmap, nullptr,
      &segment, static_cast<unsigned>(width), static_cast<unsigned>(height));
  if (image == nullptr) {
    std::fprintf(stderr, "window_shot: no shared-memory images on this display\n");
    return 1;
  }
  segment.shmid = shmget(
      IPC_PRIVATE,
      static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height),
      IPC_CREAT | 0600);
  void* const memory = segment.shmid < 0 ? nullptr : shmat(segment.shmid, nullptr, 0);
  if (memory == nullptr || memory == reinterpret_cast<void*>(-1)) {
    std::fprintf(stderr, "window_shot: no shared memory for the image\n");
    return 1;
  }
  segment.shmaddr = image->data = static_cast<char*>(memory);
  segment.readOnly = False;
  XShmAttach(display, &segment);
  XSync(display, False);
  shmctl(segment.shmid, IPC_RMID, nullptr);  // gone once both sides let go of it
  std::memset(
      image->data, 0x40,
      static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height));
  struct Case {
    const char* name;
    int w, h;
  };
  const Case cases[] = {{"nothing presented", 0, 0},
                        {"16 x 16 pixels", 16, 16},
                        {"the plot, 757 x 268", 757, 268},
                        {"the plot to the status line, 757 x 425", 757, 425},
                        {"the whole window, 836 x 484", width, height}};
  std::printf("presenting %d times a second for %d s, in %% of one core:\n", kFramesPerSecond,
              seconds_);
  std::printf("  %-40s %8s %8s\n", "", "this", "X server");
  for (const Case& c : cases) {
    const double self0 = processSeconds();
    const double server0 = seconds(serverPid);
    auto next = std::chrono::steady_clock::now();
    for (int frame = 0; frame < seconds_ * kFramesPerSecond; ++frame) {
      next += std::chrono::microseconds(1000000 / kFramesPerSecond);
      std::this_thread::sleep_until(next);
      if (c.w > 0) {
        // Where the window's frames in parts begin: the plot's top left corner.
        XShmPutImage(display, win, gc, image, 0, 0, static_cast<int>(window::kPlotX),
                     static_cast<int>(window::kPlotY) - 1, static_cast<unsigned>(c.w),
                     static_cast<unsigned>(c.h), False);
        XSync(display, False);
      }
    }
    std::printf("  %-40s %8.2f %8.2f\n", c.name, 100.0 * (processSeconds() - self0) / seconds_,
                100.0 * (seconds(serverPid) - server0) / seconds_);
  }
  XShmDetach(display, &segment);
  XSync(display, False);
  shmdt(segment.shmaddr);
  image->data = nullptr;
  XDestroyImage(image);
  XFreeGC(display, gc);
  XDestroyWindow(display, win);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: window_shot shot OUT.ppm [SCALE] [stereo] | cost SECONDS [XPID] | "
                 "floor SECONDS [XPID]\n");
    return 2;
  }
  Display* display = claphost::openDisplay();
  if (display == nullptr) {
    std::fprintf(stderr, "window_shot: no X display\n");
    return 1;
  }
  if (std::strcmp(argv[1], "shot") == 0) {
    const double scale = argc > 3 ? std::atof(argv[3]) : 1.0;
    const bool stereo = argc > 4 && std::strcmp(argv[4], "stereo") == 0;
    claphost::ClapWindowHost host(module(stereo), display, 48000.0);
    if (!host.open(scale)) {
      std::fprintf(stderr, "window_shot: %s\n", host.error().c_str());
      return 1;
    }
    sweeping(host);
    host.run(1500);
    const bool saved = host.shot().save(argv[2]);
    host.close();
    XCloseDisplay(display);
    return saved ? 0 : 1;
  }
  const int secs = std::atoi(argv[2]);
  const long serverPid = argc > 3 ? std::atol(argv[3]) : serverOf(std::getenv("DISPLAY"));
  if (std::strcmp(argv[1], "floor") == 0) {
    const int status = presentFloor(display, secs, serverPid);
    XCloseDisplay(display);
    return status;
  }
  const Cost without = measure(display, false, secs, serverPid);
  const Cost with = measure(display, true, secs, serverPid);
  const double window = (with.self - without.self) / secs;
  const double server = (with.server - without.server) / secs;
  std::printf("over %d s of the moving sweep at 48 kHz, in %% of one core:\n", secs);
  std::printf("  host process, no window:  %.2f\n", 100.0 * without.self / secs);
  std::printf("  host process, window:     %.2f\n", 100.0 * with.self / secs);
  std::printf("  the window's share:       %.2f (plug-in UI and software GL)\n", 100.0 * window);
  std::printf("  the X server's share:     %.2f\n", 100.0 * server);
  std::printf("  total redraw cost:        %.2f\n", 100.0 * (window + server));
  // The same from the one run with the window: what the process spent inside the plug-in's
  // timers, where the window draws, and the X server's share. Free of the swing between
  // two runs of the host's own audio and polling.
  const double timers = with.timers / secs;
  std::printf("  the window's timers:      %.2f\n", 100.0 * timers);
  std::printf("  redraw cost, by timers:   %.2f\n", 100.0 * (timers + server));
  XCloseDisplay(display);
  return 0;
}
