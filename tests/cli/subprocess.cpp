#include "tests/cli/subprocess.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

extern char** environ;

namespace {

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

// A shell's status for a program ended by signal N.
constexpr int kFirstSignalStatus = 128;

RunningProgram startProgram(const std::vector<std::string>& arguments,
                            const std::filesystem::path& scratch) {
  const std::filesystem::path outPath = scratch / "stdout.txt";
  const std::filesystem::path errPath = scratch / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errPath.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> copies = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return {spawned == 0 ? static_cast<int>(child) : -1, scratch, arguments[0]};
}

ProcessResult finishProgram(const RunningProgram& program) {
  ProcessResult result;
  if (program.pid < 0) {
    result.err = "cannot start " + program.name;
    return result;
  }
  int status = 0;
  while (waitpid(program.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.status = kFirstSignalStatus + WTERMSIG(status);
  const std::filesystem::path outPath = program.scratch / "stdout.txt";
  const std::filesystem::path errPath = program.scratch / "stderr.txt";
  result.out = contents(outPath);
  result.err = contents(errPath);
  std::filesystem::remove(outPath);
  std::filesystem::remove(errPath);
  return result;
}

ProcessResult runProgram(const std::vector<std::string>& arguments,
                         const std::filesystem::path& scratch) {
  return finishProgram(startProgram(arguments, scratch));
}
