#include "params/edition_effect.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace edition {

namespace {

constexpr double kDegreesPerCycle = 360.0;

double cycleFraction(double x) {
  const double fraction = x - std::floor(x);
  return fraction >= 0.0 && fraction < 1.0 ? fraction : 0.0;
}

}  // namespace

// The mono edition plays its left engine alone: the right one gets no memory.
EditionEffect::EditionEffect(bool stereo) noexcept
    : stereo_(stereo),
      left_(true),
      right_(stereo),
      chunks_(stereo ? new (std::nothrow) Chunks : nullptr) {}

void EditionEffect::setSampleRate(double rate) {
  rate_ = rate;
  left_.setSampleRate(rate);
  right_.setSampleRate(rate);
}

void EditionEffect::restart() {
  left_.restart();
  right_.restart();
  sync_.reset();
}

void EditionEffect::apply(const Values& values) {
  applyTo(left_, values);
  applyTo(right_, values);
  note_ = tempo_sync::syncIndexOf(values[kSync]);
  const double degrees = std::clamp<double>(values[kStereo], 0.0, kHighestStereoDegrees);
  offset_ = stereo_ ? degrees / kDegreesPerCycle : 0.0;
}

void EditionEffect::followTime(const tempo_sync::HostTime& time, std::uint32_t frames) {
  if (note_ == 0 && !stereo_) return;  // free running, one sweep: nothing to follow
  if (note_ != 0) {
    const tempo_sync::Place place = sync_.beginBlock(note_, time, rate_, frames);
    left_.placeSweep(place);
    if (stereo_) right_.placeSweep({cycleFraction(place.phase + offset_), place.samplesPerCycle});
    return;
  }
  // Free running, the right sweep keeps its lead on the left one. With no lead both run
  // alike by themselves.
  tempo_sync::Place place{};
  if (stereo_ && offset_ != 0.0 && left_.sweepPlace(place))
    right_.placeSweep({cycleFraction(place.phase + offset_), place.samplesPerCycle});
}

bool EditionEffect::processAny(const float* const* inputs, float* const* outputs,
                               std::uint32_t frames, const tempo_sync::HostTime& time) {
  if (frames == 0 || inputs == nullptr || outputs == nullptr || inputs[0] == nullptr ||
      outputs[0] == nullptr || outputs[1] == nullptr || (stereo_ && inputs[1] == nullptr))
    return false;
  if (note_ != 0 || stereo_) followTime(time, frames);
  // Both outputs in one buffer hold what was written last: the second's.
  const bool firstKept = outputs[0] != outputs[1];
  if (!stereo_) {
    return left_.process(inputs[0], outputs[0], outputs[1], frames).heldIn(outputs[0], outputs[1]);
  }
  if (!chunks_) {  // no memory for them: silence, as an engine without memory plays
    std::fill_n(outputs[0], frames, 0.0F);
    std::fill_n(outputs[1], frames, 0.0F);
    return false;
  }
  // Both inputs are read before either output is written, whichever buffers they share.
  bool atLimit = false;
  for (std::uint32_t done = 0; done < frames;) {
    const std::uint32_t n = std::min(kChunk, frames - done);
    Chunks& c = *chunks_;
    std::copy_n(inputs[0] + done, n, c.leftIn.data());
    std::copy_n(inputs[1] + done, n, c.rightIn.data());
    const ZEM::AtLimit left = left_.process(c.leftIn.data(), outputs[0] + done, c.unused.data(), n);
    const ZEM::AtLimit right =
        right_.process(c.rightIn.data(), c.unused.data(), outputs[1] + done, n);
    atLimit = atLimit || (firstKept && left.first) || right.second;
    done += n;
  }
  return atLimit;
}

}  // namespace edition
