/*
 * Renders many files by running one child zem for each, several at a time. The inputs are listed
 * and their output paths claimed before any thread starts; the workers then draw indices from a
 * shared atomic counter, and each result goes into the slot of its input. One mutex guards the
 * counts and what is printed, so messages from different files do not mix. The summary is printed
 * once all workers have been joined.
 */
#include "tools/zem/batch_render.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "tools/zem/interruption.h"

extern char** environ;

namespace {

// A status for a render that could not be started or was ended by a signal.
constexpr int kNotRun = -1;

struct FileResult {
  int status = kNotRun;
  std::string messages;  // what the single render printed on stderr
};

// Every input the batch takes: the files named, and the files directly inside the folders
// named (hidden ones left out), each folder's in name order.
std::vector<std::string> inputsOf(const std::vector<std::string>& named) {
  std::vector<std::string> inputs;
  for (const std::string& name : named) {
    std::error_code error;
    // A name that cannot be examined, or does not exist, is kept as a file, so that its own render
    // reports the error and the other files still go ahead.
    if (!std::filesystem::is_directory(name, error)) {
      inputs.push_back(name);
      continue;
    }
    std::vector<std::string> inside;
    for (const auto& entry : std::filesystem::directory_iterator(name, error)) {
      const std::string file = entry.path().filename().string();
      std::error_code typeError;
      // Subfolders are not entered, and an entry whose type cannot be read is passed over.
      if (!file.empty() && file[0] != '.' && entry.is_regular_file(typeError)) {
        inside.push_back(entry.path().string());
      }
    }
    if (error) throw std::runtime_error("cannot read the folder " + name + ": " + error.message());
    // Directory order is unspecified, so it is sorted; the order in which the user gave the names
    // is left alone.
    std::sort(inside.begin(), inside.end());
    inputs.insert(inputs.end(), inside.begin(), inside.end());
  }
  return inputs;
}

std::string numberText(double value) {
  char text[32];
  // Seventeen significant digits bring back the same double when the child parses them;
  // std::to_string would keep only six decimals.
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

std::filesystem::path ownProgram() {
  std::error_code error;
  // The link leads to the running executable, so the children are this same program whatever the
  // search path or the current folder is.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) throw std::runtime_error("cannot find the zem program itself: " + error.message());
  return self;
}

// Runs one single render as a child zem and collects what it printed on stderr.
FileResult renderOne(const std::filesystem::path& program, const std::vector<std::string>& args) {
  FileResult result;
  int pipeEnds[2];
  // Close-on-exec keeps this pipe out of children that other workers start meanwhile. One that
  // held the write end would delay the end of the messages until it exited.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
    result.messages = "zem: error: cannot start a render: no pipe\n";
    return result;
  }
  std::vector<char*> argv;
  std::string name = program.string();
  argv.push_back(name.data());
  // The argument list needs writable pointers. They point into these copies, which must neither
  // move nor grow before the spawn.
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  // The duplicate on stderr does not inherit close-on-exec, so it stays open in the child while
  // both original ends close.
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, name.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must give up its write end, or the read loop below would never see the end of the
  // pipe.
  close(pipeEnds[1]);
  if (spawned != 0) {
    close(pipeEnds[0]);
    result.messages = "zem: error: cannot start a render of its own\n";
    return result;
  }
  char buffer[4096];
  // The pipe is drained before the wait: a child with more messages than the pipe holds would
  // block in its write, and a wait placed first would never return.
  for (;;) {
    const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
    if (got > 0) {
      result.messages.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipeEnds[0]);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : kNotRun;
  if (WIFSIGNALED(status)) {
    // The usual error prefix lets report() put the file's name into this line as well.
    result.messages +=
        "zem: error: the render ended on signal " + std::to_string(WTERMSIG(status)) + "\n";
  }
  return result;
}

// What a finished file's render printed, each error and warning naming the file.
void report(const std::string& input, const FileResult& result) {
  constexpr char kErrorPrefix[] = "zem: error: ";
  constexpr char kWarningPrefix[] = "zem: warning: ";
  std::size_t start = 0;
  while (start < result.messages.size()) {
    std::size_t end = result.messages.find('\n', start);
    if (end == std::string::npos) end = result.messages.size();
    std::string line = result.messages.substr(start, end - start);
    start = end + 1;
    if (line.empty()) continue;
    for (const char* prefix : {kErrorPrefix, kWarningPrefix}) {
      const std::string start(prefix);
      // The input goes in behind the prefix: for a.wav, "zem: error: no sound" becomes "zem:
      // error: a.wav: no sound". Other lines are passed on as they are.
      if (line.rfind(start, 0) == 0) line = start + input + ": " + line.substr(start.size());
    }
    std::fprintf(stderr, "%s\n", line.c_str());
  }
  // A failed render that printed no error line still gets one, so no failure goes by without a
  // message.
  if (result.status != 0 && result.messages.find(kErrorPrefix) == std::string::npos) {
    std::fprintf(stderr, "zem: error: %s: the render failed\n", input.c_str());
  }
}

// The batch's progress on one line, redrawn, for a person watching the terminal.
class BatchProgress {
 public:
  explicit BatchProgress(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) == 1) {}

  void draw(std::size_t done, std::size_t failed) const {
    if (!shown_) return;
    // The line has no newline, so the next draw can return to its start and overwrite it. It must
    // be cleared before anything else is printed.
    std::fprintf(stderr, "\rrendering: %zu of %zu files done, %zu failed", done, total_, failed);
    std::fflush(stderr);
  }
  void clear() const {
    if (shown_) std::fprintf(stderr, "\r\033[K");
  }

 private:
  std::size_t total_;
  bool shown_;
};

}  // namespace

std::string batchOutputPath(const std::string& input, const std::string& outDir,
                            const std::string& format) {
  // Each format's extension is its name without the sample width: wav24 writes .wav.
  std::string extension = format.empty() ? "wav" : format;
  while (!extension.empty() && std::isdigit(static_cast<unsigned char>(extension.back()))) {
    extension.pop_back();
  }
  // Only the last extension goes: take.1.flac has the stem take.1. The new one is appended as text
  // because replace_extension would then cut off the .1 too.
  const std::filesystem::path stem = std::filesystem::path(input).stem();
  return (std::filesystem::path(outDir) / stem).string() + "." + extension;
}

std::vector<std::string> singleRenderArguments(const RenderOptions& options,
                                               const std::string& input,
                                               const std::string& output) {
  // Rebuilds the command line of a single render from the batch's options. Options that are unset
  // or zero are left out, and the assignments keep their order.
  std::vector<std::string> args = {"render", input, output};
  if (options.program) args.insert(args.end(), {"--program", std::to_string(*options.program)});
  for (const AssignmentText& assignment : options.assignments) {
    args.insert(args.end(), {assignment.byName ? "--set" : "--param", assignment.text});
  }
  args.insert(args.end(), {"--block", std::to_string(options.blockFrames)});
  if (options.accumulate) args.emplace_back("--accumulate");
  if (options.channel) args.insert(args.end(), {"--channel", std::to_string(*options.channel)});
  if (options.tailSeconds != 0.0)
    args.insert(args.end(), {"--tail", numberText(options.tailSeconds)});
  if (options.inputGainDb != 0.0) {
    args.insert(args.end(), {"--input-gain", numberText(options.inputGainDb)});
  }
  if (!options.format.empty()) args.insert(args.end(), {"--format", options.format});
  if (!options.plugin.empty()) args.insert(args.end(), {"--plugin", options.plugin});
  return args;
}

int runBatchRender(const RenderOptions& options) {
  const InterruptGuard interruptGuard;
  const std::vector<std::string> inputs = inputsOf(options.files);
  if (inputs.empty()) throw std::runtime_error("no files to render in the folders named");
  std::error_code error;
  std::filesystem::create_directories(options.outDir, error);
  // This test decides, not the error of the call above, so a folder that already exists is fine;
  // the error only adds its reason to the message.
  if (!std::filesystem::is_directory(options.outDir)) {
    throw std::runtime_error("cannot make the folder " + options.outDir +
                             (error ? ": " + error.message() : ""));
  }
  const std::filesystem::path program = ownProgram();

  // Two inputs with one name would write one file: the first keeps it, the others fail.
  std::vector<std::string> outputs;
  // Sized once, so that workers can fill different slots without a lock and no slot moves.
  std::vector<FileResult> results(inputs.size());
  std::map<std::string, std::string> claimed;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    outputs.push_back(batchOutputPath(inputs[i], options.outDir, options.format));
    // With wav output, a/x.wav and b/x.flac both lead to x.wav: emplace leaves the first entry in
    // place and hands it back, which lets the message name its owner.
    const auto [first, fresh] = claimed.emplace(outputs.back(), inputs[i]);
    if (!fresh) {
      results[i].status = kNotRun;
      results[i].messages = "zem: error: its result " + outputs.back() + " is already " +
                            first->second + "'s; rename one of them\n";
    }
  }

  // The library may answer 0 when it cannot tell the number of threads.
  const unsigned hardware = std::max(1U, std::thread::hardware_concurrency());
  const unsigned jobs = static_cast<unsigned>(
      std::min<std::size_t>(options.jobs == 0 ? hardware : options.jobs, inputs.size()));
  std::atomic<std::size_t> next{0};
  std::mutex reporting;
  std::size_t done = 0;
  std::size_t failed = 0;
  const BatchProgress progress(inputs.size());
  progress.draw(0, 0);
  auto finish = [&](std::size_t i) {
    // The lock covers the counts and the whole sequence of clearing, reporting and redrawing, so
    // no other worker prints in between.
    const std::lock_guard<std::mutex> lock(reporting);
    ++done;
    if (results[i].status != 0) ++failed;
    progress.clear();
    report(inputs[i], results[i]);
    progress.draw(done, failed);
  };
  auto work = [&] {
    // The interruption is tested before an index is taken, so no new file starts after it, while a
    // render under way is still waited for and reported.
    for (std::size_t i; !interruptGuard.arrived() && (i = next++) < inputs.size();) {
      // A message already present marks an input that lost its output name. It is not rendered,
      // but finish still counts and reports it.
      if (results[i].messages.empty()) {
        results[i] = renderOne(program, singleRenderArguments(options, inputs[i], outputs[i]));
      }
      finish(i);
    }
  };
  std::vector<std::thread> workers;
  // This thread works too, so one fewer is started; with one job there are no others.
  for (unsigned j = 1; j < jobs; ++j) workers.emplace_back(work);
  work();
  // After the joins the counts and results can be read without the lock.
  for (std::thread& worker : workers) worker.join();
  progress.clear();
  interruptGuard.check();

  std::printf("rendered %zu of %zu files into %s with %u jobs", inputs.size() - failed,
              inputs.size(), options.outDir.c_str(), jobs);
  if (failed == 0) {
    std::printf("\n");
  } else {
    std::printf("; %zu failed:", failed);
    // Failed files are listed in input order, not in the order they finished.
    for (std::size_t i = 0; i < inputs.size(); ++i) {
      if (results[i].status != 0) std::printf(" %s", inputs[i].c_str());
    }
    std::printf("\n");
  }
  return static_cast<int>(failed);
}
