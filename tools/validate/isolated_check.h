// A check of a plug-in, run in a child process of its own. Whatever the plug-in does
// there -- crash, abort, hang -- ends that child, never zem: the check's result comes
// back through a pipe, and a child that sends none is reported by how it ended and
// what it was doing at the time.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// What a check saw, as zem reports it.
struct CheckOutcome {
  bool passed = false;
  std::string seen;                   // one line: what was seen
  std::vector<std::string> notes;     // information that is not a failure
  std::vector<std::string> warnings;  // doubtful behaviour that fails only a strict run
};

// The child's side: what a running check tells zem. Texts are made one line each.
class CheckReport {
 public:
  explicit CheckReport(int resultPipe) : pipe_(resultPipe) {}

  // Names what the check is about to do, so that a crash or a hang there can be told.
  void step(const std::string& what);
  // A fault. The first one becomes the check's line; the others are counted.
  void fail(const std::string& what);
  // Information that does not fail the check.
  void note(const std::string& what);
  // Doubtful behaviour, which fails the check only when the run is strict.
  void warn(const std::string& what);
  // What a passing check saw, for its line.
  void seen(const std::string& what) { seen_ = what; }

  bool failed() const { return failures_ > 0; }

  // Sends the result; the last thing the child does.
  void finish();

 private:
  void send(const char* kind, const std::string& text);

  int pipe_;
  std::string seen_;
  std::string firstFailure_;
  std::size_t failures_ = 0;
  std::vector<std::string> notes_;
  std::vector<std::string> warnings_;
};

using CheckBody = std::function<void(CheckReport&)>;

// Runs `body` in a child process and waits at most `timeout` for it.
CheckOutcome runIsolated(const CheckBody& body, std::chrono::milliseconds timeout);
