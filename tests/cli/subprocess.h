// Runs a program with an argument vector and collects what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;  // exit status, 128 + N after signal N, -1 when it did not start
  std::string out;
  std::string err;
};

// `scratch` is a folder for the captured output.
ProcessResult runProgram(const std::vector<std::string>& arguments,
                         const std::filesystem::path& scratch);

// A program started and not yet waited for, for tests that act on it while it runs.
struct RunningProgram {
  int pid = -1;  // -1 when it could not be started
  std::filesystem::path scratch;
  std::string name;
};
RunningProgram startProgram(const std::vector<std::string>& arguments,
                            const std::filesystem::path& scratch);
// Waits for it to end; `status` is 128 + N when signal N ended it, as a shell reports it.
ProcessResult finishProgram(const RunningProgram& program);
