// zem: a small command-line host for the effect. It loads the plug-in the way any host
// does and lets a person hear it (render), read it (info) and see it (demo).
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <string>

#include "engine/zem_info.h"
#include "tools/validate/validate.h"
#include "tools/zem/batch_render.h"
#include "tools/zem/bench.h"
#include "tools/zem/demo.h"
#include "tools/zem/info.h"
#include "tools/zem/interruption.h"
#include "tools/zem/render.h"

namespace {

// Exit statuses, as sox-style tools use them.
constexpr int kFailure = 1;
constexpr int kWrongUsage = 2;
// A run stopped by signal N ends with status 128 + N, as the shell reports it.
constexpr int kFirstSignalStatus = 128;

// Errors are one line: a plug-in's text or a file name must not break it.
void printError(const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "zem: error: %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"zem: hear, see and check the swept resonant low-pass filter plug-in", "zem"};
  app.set_version_flag("--version", std::string("zem ") + zem_info::kVersionText);
  app.require_subcommand(1, 1);

  InfoOptions info;
  CLI::App* infoCommand = app.add_subcommand("info", "show what a host sees of the plug-in");
  defineInfoCommand(*infoCommand, info);

  RenderOptions render;
  CLI::App* renderCommand =
      app.add_subcommand("render", "process an audio file through the effect");
  defineRenderCommand(*renderCommand, render);

  DemoOptions demo;
  CLI::App* demoCommand = app.add_subcommand(
      "demo", "render a test signal in several settings and draw what the effect does");
  defineDemoCommand(*demoCommand, demo);

  ValidateOptions validate;
  CLI::App* validateCommand = app.add_subcommand(
      "validate", "check that a plug-in behaves as hosts need, each check in a child process");
  defineValidateCommand(*validateCommand, validate);

  BenchOptions bench;
  CLI::App* benchCommand = app.add_subcommand(
      "bench", "measure the processing cost of plug-ins side by side, on the same noise");
  defineBenchCommand(*benchCommand, bench);

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& request) {
    return app.exit(request);
  } catch (const CLI::CallForAllHelp& request) {
    return app.exit(request);
  } catch (const CLI::CallForVersion& request) {
    return app.exit(request);
  } catch (const CLI::ParseError& error) {
    printError(std::string(error.what()) + " (see zem --help)");
    return kWrongUsage;
  }

  try {
    if (*infoCommand) runInfo(info);
    if (*renderCommand && !render.outDir.empty()) return runBatchRender(render) == 0 ? 0 : kFailure;
    if (*renderCommand) runRender(render);
    if (*demoCommand) runDemo(demo);
    if (*benchCommand) runBench(bench);
    if (*validateCommand) return runValidate(validate);
  } catch (const Interrupted& stop) {
    printError(stop.what());
    return kFirstSignalStatus + stop.signal();
  } catch (const std::exception& error) {
    printError(error.what());
    return kFailure;
  }
  return 0;
}
