// `zem info`: what a host sees of a plug-in, as text or JSON.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

struct InfoOptions {
  std::string plugin;  // empty: the built plug-in
  bool json = false;
};

void defineInfoCommand(CLI::App& command, InfoOptions& options);
void runInfo(const InfoOptions& options);
