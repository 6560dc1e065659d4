#include "tools/zem/block_renderer.h"

#include <algorithm>
#include <stdexcept>

BlockRenderer::BlockRenderer(PluginInstance& plugin, float sampleRate, vst::int32 blockFrames,
                             ProcessingMode mode)
    : plugin_(plugin), blockFrames_(blockFrames), mode_(mode) {
  if (plugin.numOutputs() < 1) {
    throw std::runtime_error("plug-in " + plugin.origin() + " has no outputs");
  }
  if (mode == ProcessingMode::kReplacing && !plugin.canReplace()) {
    throw std::runtime_error("plug-in " + plugin.origin() +
                             " offers no replacing processing; try --accumulate");
  }
  if (mode == ProcessingMode::kAccumulating && !plugin.canAccumulate()) {
    throw std::runtime_error("plug-in " + plugin.origin() + " offers no accumulating processing");
  }
  const auto blockSize = static_cast<std::size_t>(blockFrames);
  inputs_.assign(static_cast<std::size_t>(plugin.numInputs()), std::vector<float>(blockSize));
  outputs_.assign(static_cast<std::size_t>(plugin.numOutputs()), std::vector<float>(blockSize));
  for (auto& channel : inputs_) inputPointers_.push_back(channel.data());
  for (auto& channel : outputs_) outputPointers_.push_back(channel.data());
  plugin.start(sampleRate, blockFrames);
}

void BlockRenderer::render(const float* mono, vst::int32 frames, float* stereo) {
  const auto count = static_cast<std::size_t>(frames);
  for (auto& channel : inputs_) std::copy(mono, mono + count, channel.begin());
  // Accumulating processing adds to the buffers, so they start silent; replacing
  // processing is given the same silence so that a plug-in writing less than the block
  // leaves no stale samples behind.
  for (auto& channel : outputs_) std::fill(channel.begin(), channel.begin() + count, 0.0F);
  plugin_.process(inputPointers_.data(), outputPointers_.data(), frames, mode_);
  const std::vector<float>& left = outputs_.front();
  const std::vector<float>& right = outputs_.size() > 1 ? outputs_[1] : outputs_.front();
  for (std::size_t i = 0; i < count; ++i) {
    stereo[2 * i] = left[i];
    stereo[2 * i + 1] = right[i];
  }
}
