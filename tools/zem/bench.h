// `zem bench`: the processing cost of several plug-ins side by side, fed the same noise in
// the same blocks, their repetitions interleaved so that the machine's load falls on all
// of them alike.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "host/aeffect.h"

struct BenchOptions {
  std::vector<std::string> plugins;
  vst::int32 blockFrames = 512;
  int repetitions = 9;
  double seconds = 30.0;  // of audio at 44100 Hz in each repetition of each plug-in
  bool accumulate = false;
};

void defineBenchCommand(CLI::App& command, BenchOptions& options);
// Throws std::runtime_error when a plug-in cannot be loaded or run.
void runBench(const BenchOptions& options);
