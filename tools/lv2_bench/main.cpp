// lv2_bench: the processing cost of LV2 plug-ins side by side, as zem bench measures VST 1.0
// plug-ins: the same noise in the same blocks, repetitions interleaved, one table. It lives
// apart from zem so that zem needs no LV2 library.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hosts/lv2/lv2_world.h"
#include "tools/lv2_bench/lv2_contender.h"
#include "tools/lv2_bench/plugin_requests.h"
#include "tools/zem/side_by_side.h"

namespace {

constexpr int kFailure = 1;
constexpr int kWrongUsage = 2;
// The longest block offered, as zem offers its plug-ins.
constexpr int kMaxBlockFrames = 1 << 16;

void printError(const std::string& message) {
  std::string line = message;
  for (char& c : line) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  std::fprintf(stderr, "lv2_bench: error: %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "lv2_bench: measure the processing cost of LV2 plug-ins side by side, on the same noise.\n"
      "Each URI may be followed by SYMBOL=VALUE settings of its control inputs; the other\n"
      "controls keep their defaults. Ratios are to the first plug-in.",
      "lv2_bench"};
  std::vector<std::string> arguments;
  std::vector<std::string> bundles;
  SideBySideOptions measurement;
  app.add_option("plugins", arguments, "plug-in URIs, each with its settings")
      ->required()
      ->type_name("URI [SYMBOL=VALUE...]");
  app.add_option("--bundle", bundles,
                 "an LV2 bundle folder to read before the installed ones (repeatable)")
      ->type_name("DIR")
      ->allow_extra_args(false);
  defineSideBySideOptions(app, measurement, kMaxBlockFrames);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() == 0) return app.exit(error);
    printError(std::string(error.what()) + " (see lv2_bench --help)");
    return kWrongUsage;
  }

  try {
    const std::vector<PluginRequest> requests = readPluginRequests(arguments);
    const lv2host::Lv2World world(bundles, true);
    std::vector<std::unique_ptr<BenchContender>> contenders;
    std::map<std::string, int> seen;
    for (const PluginRequest& request : requests) {
      // A plug-in named again (in other settings) is told apart by its count.
      const int count = ++seen[request.uri];
      const std::string label =
          count == 1 ? request.uri : request.uri + " (" + std::to_string(count) + ")";
      auto contender =
          std::make_unique<Lv2Contender>(world, request, label, measurement.blockFrames);
      std::printf("%s: %s\n", label.c_str(), contender->description().c_str());
      contenders.push_back(std::move(contender));
    }
    compareSideBySide(contenders, measurement, "run");
  } catch (const std::exception& error) {
    printError(error.what());
    return kFailure;
  }
  return 0;
}
