// `zem demo`: a short test signal through the effect in the settings that show what it
// does, as sounds, spectrograms, magnitude responses and one page that shows them all.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

struct DemoOptions {
  std::string outputFolder = "demo-out";
  std::string plugin;    // empty: the built plug-in
  double seconds = 8.0;  // two cycles of the first program's four-second sweep
};

void defineDemoCommand(CLI::App& command, DemoOptions& options);
void runDemo(const DemoOptions& options);
