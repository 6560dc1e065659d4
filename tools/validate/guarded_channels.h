// The channels of one processing call as a validator hands them out: each channel's
// block sits between guard samples, so a write before or past the block is seen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/aeffect.h"

class GuardedChannels {
 public:
  // Guard samples on each side of every block.
  static constexpr vst::int32 kGuardBefore = 16;
  static constexpr vst::int32 kGuardAfter = 64;

  GuardedChannels(vst::int32 channels, vst::int32 maxFrames);

  // Lays guards around a block of `frames` (at most maxFrames); the block's samples are
  // left as they are.
  void arm(vst::int32 frames);
  // The first guard sample changed since arm(), as "channel C, N samples past the
  // block" or "... before the block"; nothing when every guard is intact.
  std::optional<std::string> damagedGuard() const;

  vst::int32 channels() const { return static_cast<vst::int32>(data_.size()); }
  float* block(vst::int32 channel) { return data_[channel].data() + kGuardBefore; }
  // One pointer per channel, as the processing entries take them.
  float** pointers() { return pointers_.data(); }

 private:
  std::vector<std::vector<float>> data_;
  std::vector<float*> pointers_;
  vst::int32 frames_ = 0;
};
