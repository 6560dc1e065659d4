#include "tools/zem/interruption.h"

#include <signal.h>

#include <array>
#include <csignal>
#include <cstring>
#include <string>

namespace {

// Every signal whose default action ends the process and that can be caught: those a user
// or a pipeline sends, the user-defined ones, the timers', and those of the resource limits
// (CPU time, file size). A write past the file size limit then fails instead of ending zem,
// and the run ends through its error as it would through the signal.
constexpr std::array<int, 12> kCaughtSignals = {SIGHUP,  SIGINT,  SIGTERM,   SIGPIPE,
                                                SIGQUIT, SIGUSR1, SIGUSR2,   SIGALRM,
                                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};

volatile std::sig_atomic_t arrivedSignal = 0;

extern "C" void noteSignal(int signal) {
  arrivedSignal = signal;
}

std::array<struct sigaction, kCaughtSignals.size()> previousActions;

std::string signalName(int signal) {
  switch (signal) {
    case SIGHUP:
      return "SIGHUP";
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    case SIGPIPE:
      return "SIGPIPE";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGUSR1:
      return "SIGUSR1";
    case SIGUSR2:
      return "SIGUSR2";
    case SIGALRM:
      return "SIGALRM";
    case SIGXCPU:
      return "SIGXCPU (the CPU time limit)";
    case SIGXFSZ:
      return "SIGXFSZ (the file size limit)";
    case SIGVTALRM:
      return "SIGVTALRM";
    case SIGPROF:
      return "SIGPROF";
    default:
      return "signal " + std::to_string(signal);
  }
}

}  // namespace

Interrupted::Interrupted(int signal)
    : std::runtime_error("stopped by " + signalName(signal) + "; no output written"),
      signal_(signal) {}

InterruptGuard::InterruptGuard() {
  arrivedSignal = 0;
  struct sigaction action {};
  action.sa_handler = noteSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted reads and writes carry on; the run looks at the flag between blocks.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
    sigaction(kCaughtSignals[i], nullptr, &previousActions[i]);
    // A signal ignored on entry (nohup's hang-up, a pipeline's closed reader) stays
    // ignored, as the one who started zem asked.
    if (previousActions[i].sa_handler == SIG_IGN) continue;
    sigaction(kCaughtSignals[i], &action, nullptr);
  }
}

InterruptGuard::~InterruptGuard() {
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
    sigaction(kCaughtSignals[i], &previousActions[i], nullptr);
  }
}

void InterruptGuard::check() const {
  if (arrivedSignal != 0) throw Interrupted(arrivedSignal);
}

bool InterruptGuard::arrived() const {
  return arrivedSignal != 0;
}
