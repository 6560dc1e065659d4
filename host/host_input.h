// Small helpers for the boundary with the host: everything a host hands over is checked
// here, once, before it reaches the effect.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/saturating.h"
#include "host/aeffect.h"
#include "params/text_buffer.h"

static_assert(kTextBytes == vst::kMaxTextBytes, "the effect's texts fit the host's buffers");

inline vst::int32 saturatingInt32(intptr_t value) {
  if (value < std::numeric_limits<vst::int32>::lowest()) {
    return std::numeric_limits<vst::int32>::lowest();
  }
  if (value > std::numeric_limits<vst::int32>::max()) return std::numeric_limits<vst::int32>::max();
  return static_cast<vst::int32>(value);
}
