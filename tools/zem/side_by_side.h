// Plug-ins' processing cost side by side, whatever their format: the same noise in the
// same blocks, repetitions interleaved (A B C A B C ...) so that the machine's load falls on
// all of them alike, and one table of the medians.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// One plug-in under measurement, with its instance and buffers made before the clock runs.
class BenchContender {
 public:
  virtual ~BenchContender() = default;
  // As the table names it.
  virtual std::string name() const = 0;
  // Runs `signal` through the plug-in in blocks of `blockFrames`, every input reading it
  // where it lies; returns the time per sample frame in ns.
  virtual double measure(const std::vector<float>& signal, std::size_t blockFrames) = 0;
};

struct SideBySideOptions {
  int blockFrames = 512;
  int repetitions = 9;
  double seconds = 30.0;  // of audio at 44100 Hz in each repetition of each plug-in
};

void defineSideBySideOptions(CLI::App& command, SideBySideOptions& options, int maxBlockFrames);

// Measures every contender and prints the table: ns per sample, the ratio to the first and
// the share of one core that a 44100 Hz stream takes. `entry` names what was called.
void compareSideBySide(const std::vector<std::unique_ptr<BenchContender>>& contenders,
                       const SideBySideOptions& options, const std::string& entry);
