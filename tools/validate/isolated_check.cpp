/*
 * Runs a check in a forked child and turns what comes back through a pipe into one outcome. The
 * child's CheckReport sends steps at once, so the last one is known if it dies, but holds faults,
 * notes and warnings until finish(). The parent reads until the pipe closes or the deadline
 * passes, then collects the child and weighs its exit status together with its result.
 */
#include "tools/validate/isolated_check.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <sstream>

namespace {

// The result protocol: one line per message, a keyword, a space and the text.
constexpr const char* kStep = "step";
constexpr const char* kNote = "note";
constexpr const char* kWarn = "warn";
constexpr const char* kPass = "pass";
constexpr const char* kFail = "fail";

// A plug-in's text or an exception's message must not break the protocol or a terminal.
std::string oneLine(const std::string& text) {
  std::string line = text;
  for (char& c : line) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would turn into question marks.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) c = '?';
  }
  return line;
}

// A write may take just part of the data, so the rest is sent in further rounds. Any error but an
// interruption ends it quietly; the parent then judges by the lines it did get.
void writeAll(int fd, const std::string& data) {
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t written = write(fd, data.data() + done, data.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    done += static_cast<std::size_t>(written);
  }
}

std::string signalName(int number) {
  const char* description = strsignal(number);
  std::string name = "signal " + std::to_string(number);
  if (number == SIGSEGV) name += ", SIGSEGV";
  if (number == SIGABRT) name += ", SIGABRT";
  if (number == SIGBUS) name += ", SIGBUS";
  if (number == SIGFPE) name += ", SIGFPE";
  if (number == SIGILL) name += ", SIGILL";
  return description != nullptr ? std::string(description) + " (" + name + ")" : name;
}

// How a child that sent no result ended.
std::string abnormalEnd(int status) {
  if (WIFSIGNALED(status)) {
    const int number = WTERMSIG(status);
    return number == SIGABRT ? "aborted: " + signalName(number) : "crashed: " + signalName(number);
  }
  if (WIFEXITED(status)) {
    return "ended with exit status " + std::to_string(WEXITSTATUS(status)) +
           " and no result (a sanitizer report or exit() in the plug-in)";
  }
  return "ended without a result";
}

// An exception from the body becomes one more fault, so faults reported before it keep their place
// as the first.
[[noreturn]] void runChild(const CheckBody& body, int resultPipe) {
  // The plug-in's own printing goes to zem's error stream, so that zem's report on its
  // standard output stays whole.
  dup2(STDERR_FILENO, STDOUT_FILENO);
  CheckReport report(resultPipe);
  try {
    body(report);
  } catch (const std::exception& error) {
    report.fail(error.what());
  } catch (...) {
    report.fail("an exception of unknown type reached the host");
  }
  report.finish();
  // _exit() does not flush stdio, so text the plug-in printed would be lost without this.
  std::fflush(nullptr);
  // No exit handlers: the plug-in's static destructors are not part of the check.
  _exit(0);
}

// What the parent knows of the child so far. The buffer holds bytes not yet parsed, and `ended`
// turns true with a pass or fail line, which tells a finished check from one that died.
struct ChildRecord {
  std::string buffer;
  std::string lastStep;
  CheckOutcome outcome;
  bool ended = false;
};

// Takes complete lines and leaves the rest for the next read: after "step one\nste" the last step
// is "one" and "ste" waits in the buffer.
void parseLines(ChildRecord& record) {
  std::size_t start = 0;
  for (std::size_t end; (end = record.buffer.find('\n', start)) != std::string::npos;
       start = end + 1) {
    const std::string line = record.buffer.substr(start, end - start);
    const std::size_t space = line.find(' ');
    const std::string kind = line.substr(0, space);
    const std::string text = space == std::string::npos ? "" : line.substr(space + 1);
    if (kind == kStep) record.lastStep = text;
    if (kind == kNote) record.outcome.notes.push_back(text);
    if (kind == kWarn) record.outcome.warnings.push_back(text);
    if (kind == kPass || kind == kFail) {
      record.outcome.passed = kind == kPass;
      record.outcome.seen = text;
      record.ended = true;
    }
  }
  record.buffer.erase(0, start);
}

std::string during(const std::string& step) {
  return step.empty() ? "" : " during " + step;
}

}  // namespace

void CheckReport::send(const char* kind, const std::string& text) {
  writeAll(pipe_, std::string(kind) + " " + oneLine(text) + "\n");
}

void CheckReport::step(const std::string& what) {
  send(kStep, what);
}

void CheckReport::fail(const std::string& what) {
  if (failures_ == 0) firstFailure_ = what;
  ++failures_;
}

void CheckReport::note(const std::string& what) {
  notes_.push_back(what);
}

void CheckReport::warn(const std::string& what) {
  warnings_.push_back(what);
}

void CheckReport::finish() {
  for (const std::string& text : notes_) send(kNote, text);
  for (const std::string& text : warnings_) send(kWarn, text);
  if (failures_ == 0) {
    send(kPass, seen_);
  } else {
    // Three faults give the first one's text and "(and 2 more faults)".
    const std::string more =
        failures_ > 1 ? " (and " + std::to_string(failures_ - 1) + " more faults)" : "";
    send(kFail, firstFailure_ + more);
  }
}

CheckOutcome runIsolated(const CheckBody& body, std::chrono::milliseconds timeout) {
  int fds[2];
  if (pipe(fds) != 0) return {false, std::string("cannot make a pipe: ") + strerror(errno), {}, {}};
  // Output still buffered here would be copied into the child by fork() and printed a second time
  // when the child flushes.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) {
    close(fds[0]);
    close(fds[1]);
    return {false, std::string("cannot start a child process: ") + strerror(errno), {}, {}};
  }
  if (child == 0) {
    close(fds[0]);
    runChild(body, fds[1]);
  }
  // The read below reports the end of the pipe only once no write end is open, so the parent must
  // give up its own.
  close(fds[1]);

  ChildRecord record;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  bool timedOut = false;
  for (;;) {
    // Worked out again from a fixed deadline each round, so a child that keeps sending steps
    // cannot extend its time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timedOut = true;
      break;
    }
    pollfd watch{fds[0], POLLIN, 0};
    const int ready = poll(&watch, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Nothing arrived: back to the top, where the deadline is tested.
    if (ready <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(fds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // the child closed its end: it is ending
    record.buffer.append(chunk, static_cast<std::size_t>(got));
    parseLines(record);
  }
  close(fds[0]);
  // Must come before waitpid(), which would otherwise wait on the hung child. The wait also
  // collects the child, so no zombie stays behind.
  if (timedOut) kill(child, SIGKILL);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  // Tested before the exit status, which may just show the SIGKILL sent above. A child that sent
  // its pass but kept the pipe open past the deadline also counts as hung.
  if (timedOut) {
    const auto seconds = std::chrono::duration<double>(timeout).count();
    std::ostringstream seen;
    seen << "hung: no result within " << seconds << " s" << during(record.lastStep);
    return {false, seen.str(), record.outcome.notes, record.outcome.warnings};
  }
  // The pipe closed without a pass or fail line, so the exit status and the last step are what is
  // left to tell the story.
  if (!record.ended) {
    return {false, abnormalEnd(status) + during(record.lastStep), record.outcome.notes,
            record.outcome.warnings};
  }
  // A child that sent its result and then died still broke its host.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return {false, abnormalEnd(status) + " after its result", record.outcome.notes,
            record.outcome.warnings};
  }
  return record.outcome;
}
