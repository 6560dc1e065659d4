#include "tools/zem/input_blocks.h"

#include <algorithm>

InputBlocks::InputBlocks(SoundFileReader& reader, float gain, std::int64_t blockFrames,
                         std::int64_t tailFrames)
    : reader_(reader), gain_(gain), blockFrames_(blockFrames), tailLeft_(tailFrames) {}

std::int64_t InputBlocks::next(float* mono) {
  if (!inputDone_) {
    const std::int64_t frames = reader_.readMono(mono, blockFrames_);
    if (frames > 0) {
      // A gain of exactly 1 leaves every sample as it was read.
      if (gain_ != 1.0F) std::for_each(mono, mono + frames, [this](float& s) { s *= gain_; });
      return frames;
    }
    inputDone_ = true;
  }
  const std::int64_t frames = std::min(tailLeft_, blockFrames_);
  std::fill(mono, mono + frames, 0.0F);
  tailLeft_ -= frames;
  return frames;
}
