// Runs a program with an argument vector and collects what it printed.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

struct ProcessResult {
  int status = -1;  // exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
};

// `scratch` is a folder for the captured output.
ProcessResult runProgram(const std::vector<std::string>& arguments,
                         const std::filesystem::path& scratch);
