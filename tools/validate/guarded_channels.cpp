/*
 * Each channel is one allocation laid out as guard, block, guard. arm() has to run before each
 * call under test: it puts the far guard right behind that call's block and records the length
 * that damagedGuard() later uses to find it. The near guard stays at the front, so the pointers
 * made once in the constructor hold for any block size.
 */
#include "tools/validate/guarded_channels.h"

#include <cstdint>
#include <cstring>

namespace {

// A finite value no effect produces by chance; compared by its bits.
constexpr float kGuardSample = -12345.678F;

bool isGuard(float sample) {
  std::uint32_t bits = 0;
  std::uint32_t guard = 0;
  std::memcpy(&bits, &sample, sizeof bits);
  std::memcpy(&guard, &kGuardSample, sizeof guard);
  return bits == guard;
}

}  // namespace

GuardedChannels::GuardedChannels(vst::int32 channels, vst::int32 maxFrames)
    : data_(static_cast<std::size_t>(channels),
            std::vector<float>(static_cast<std::size_t>(kGuardBefore + maxFrames + kGuardAfter))) {
  for (auto& channel : data_) pointers_.push_back(channel.data() + kGuardBefore);
  // An effect without channels of this kind still gets a valid array.
  pointers_.push_back(nullptr);
}

void GuardedChannels::arm(vst::int32 frames) {
  frames_ = frames;
  for (auto& channel : data_) {
    std::fill_n(channel.begin(), kGuardBefore, kGuardSample);
    // With 100 frames this fills elements 116 to 179, inside the allocation as long as frames is
    // at most maxFrames.
    std::fill_n(channel.begin() + kGuardBefore + frames, kGuardAfter, kGuardSample);
  }
}

std::optional<std::string> GuardedChannels::damagedGuard() const {
  for (std::size_t c = 0; c < data_.size(); ++c) {
    const std::vector<float>& channel = data_[c];
    for (vst::int32 i = 0; i < kGuardBefore; ++i) {
      if (!isGuard(channel[i])) {
        // The scan runs towards the block: i = 0 is reported as 16 samples before it, i = 15 as 1.
        return "channel " + std::to_string(c) + ", " + std::to_string(kGuardBefore - i) +
               " samples before the block";
      }
    }
    for (vst::int32 i = 0; i < kGuardAfter; ++i) {
      if (!isGuard(channel[kGuardBefore + frames_ + i])) {
        return "channel " + std::to_string(c) + ", sample " + std::to_string(i + 1) +
               " past the block";
      }
    }
  }
  return std::nullopt;
}
