// `zem validate PLUGIN`: a conformance run for a plug-in of this binary interface. Each
// check runs in a child process, so that a crash, an abort or a hang of the plug-in is
// a failed check, never a crash of zem; one line per check, then a summary.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

struct ValidateOptions {
  std::string plugin;
  bool json = false;
  double timeoutSeconds = 60.0;  // for each check
  double threadSeconds = 1.5;
  std::vector<std::string> checks;  // empty: every check
  bool strict = false;              // a warning fails its check
};

void defineValidateCommand(CLI::App& command, ValidateOptions& options);
// Runs the checks and prints the report; answers the exit status: 0 when every check
// passed, 1 when any failed. A check with warnings passes, unless the run is strict.
int runValidate(const ValidateOptions& options);
