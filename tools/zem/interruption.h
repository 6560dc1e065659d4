// Signals that end a render early. Each catchable signal that would end zem at once
// (hang-up, Ctrl-C, termination, a closed pipe, Ctrl-\, the user-defined and timer signals,
// the CPU time and file size limits) is caught instead, so that the run can stop between
// two blocks and remove its unfinished output.
#pragma once

#include <stdexcept>

// Thrown where a run notices a signal; main answers it with the shell's status for the
// signal, 128 plus its number.
class Interrupted : public std::runtime_error {
 public:
  explicit Interrupted(int signal);
  int signal() const { return signal_; }

 private:
  int signal_;
};

// Catches the signals while it lives, and gives each its previous handling back after.
// It must exist before any temporary file does: a signal arriving in between would end
// the process with the temporary left behind.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // Throws Interrupted when a signal has arrived since the guard was made.
  void check() const;
  // Calls `work`; when it throws and a signal has arrived meanwhile (a write refused after
  // the file size limit's signal), throws Interrupted for the signal instead.
  template <typename Work>
  void blame(Work&& work) const {
    try {
      work();
    } catch (const Interrupted&) {
      throw;
    } catch (...) {
      check();
      throw;
    }
  }
  bool arrived() const;
};
