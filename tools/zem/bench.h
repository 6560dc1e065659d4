// `zem bench`: the processing cost of several VST 1.0 plug-ins side by side, fed the same
// noise in the same blocks, their repetitions interleaved.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "tools/zem/side_by_side.h"

struct BenchOptions {
  std::vector<std::string> plugins;
  SideBySideOptions measurement;
  bool accumulate = false;
};

void defineBenchCommand(CLI::App& command, BenchOptions& options);
// Throws std::runtime_error when a plug-in cannot be loaded or run.
void runBench(const BenchOptions& options);
