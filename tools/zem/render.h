// `zem render`: an audio file through the effect into a stereo file.
#pragma once

#include <CLI/CLI.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tools/zem/audio_file.h"
#include "tools/zem/block_renderer.h"
#include "tools/zem/parameter_settings.h"

struct RenderOptions {
  std::vector<std::string> files;  // IN OUT, or with outDir every input file or folder
  std::string input;
  std::string output;
  std::string outDir;  // empty: one render of IN into OUT
  unsigned jobs = 0;   // renders at once in a batch; 0: one per core
  std::string plugin;  // empty: the built plug-in
  std::optional<vst::int32> program;
  std::vector<std::string> named;           // NAME=VALUE
  std::vector<std::string> indexed;         // INDEX=VALUE
  std::vector<AssignmentText> assignments;  // both, in the order given
  vst::int32 blockFrames = BlockRenderer::kDefaultBlockFrames;
  bool accumulate = false;
  std::optional<int> channel;
  double tailSeconds = 0.0;
  double inputGainDb = 0.0;
  std::string format;  // empty: from OUT's extension
  // Through the editions' controls (tools/zem/edition_render.h).
  std::string preset;              // an edition preset's name
  std::string edition;             // mono or stereo; empty: stereo for a stereo IN
  std::optional<double> tempo;     // BPM
  std::optional<double> startBar;  // the bar IN starts at, 1 the first
  std::string meter;               // N/D; empty: 4/4
};

void defineRenderCommand(CLI::App& command, RenderOptions& options);
// The single render of options.input into options.output.
// Throws std::runtime_error on any failure, leaving no output file behind.
void runRender(const RenderOptions& options);
