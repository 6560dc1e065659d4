// The host's side of processing: hands the effect one mono block at a time and collects
// its first two outputs as interleaved stereo frames.
//
// All buffers are made once, for the largest block; processing allocates nothing.
#pragma once

#include <vector>

#include "hosts/vst/plugin_instance.h"

class BlockRenderer {
 public:
  // Frames in one block when the user asks for no other size.
  static constexpr vst::int32 kDefaultBlockFrames = 512;
  // Largest block offered on the command line.
  static constexpr vst::int32 kMaxBlockFrames = 1 << 16;

  // Switches the plug-in on for a stream at `sampleRate`. Throws std::runtime_error when
  // the plug-in has no outputs or does not offer the processing mode.
  BlockRenderer(PluginInstance& plugin, float sampleRate, vst::int32 blockFrames,
                ProcessingMode mode);

  vst::int32 blockFrames() const { return blockFrames_; }

  // Processes `frames` (at most blockFrames()) samples of `mono` into `stereo`, which
  // receives 2 × frames interleaved values. Every input of the effect gets the same
  // signal; a one-output effect is heard on both sides.
  void render(const float* mono, vst::int32 frames, float* stereo);

 private:
  PluginInstance& plugin_;
  vst::int32 blockFrames_;
  ProcessingMode mode_;
  std::vector<std::vector<float>> inputs_;
  std::vector<std::vector<float>> outputs_;
  std::vector<float*> inputPointers_;
  std::vector<float*> outputPointers_;
};
