// The effect an edition plays, from its parameter values and the host's time: the mono
// edition's one engine, or ZEM Stereo's two, each channel through its own engine to its own
// side. Sync sets the sweep's place from the host's time at the start of each block
// (engine/tempo_sync.h); Stereo offsets the right channel's sweep from the left's by a
// part of its cycle. Framework-free, so the DPF adapter, zem and the tests all play it.
//
// In ZEM Stereo, PAN is a balance with the mono edition's pan law: the left output is the
// left engine's first output, the right output the right engine's second, so at the centre
// each side carries its own channel whole. MIX mixes each channel's own dry input.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "engine/order_free_zem.h"
#include "engine/tempo_sync.h"
#include "params/edition_parameters.h"

namespace edition {

class EditionEffect {
 public:
  explicit EditionEffect(bool stereo) noexcept;  // allocates; check ready()
  EditionEffect(const EditionEffect&) = delete;
  EditionEffect& operator=(const EditionEffect&) = delete;

  bool ready() const { return left_.ready() && (!stereo_ || (right_.ready() && chunks_)); }
  bool stereo() const { return stereo_; }
  std::uint32_t inputs() const { return stereo_ ? 2 : 1; }

  // Takes effect at the next restart.
  void setSampleRate(double rate);
  // The next block starts afresh, the free-running sweep at the bottom of its cycle.
  void restart();

  // Adopts a whole set of values (each already held by heldValue). Allocates nothing.
  void apply(const Values& values);

  // One block: inputs() inputs in, two outputs out; any of them may be the same buffer.
  // `time` is what the host says about the time at the block's start. Returns whether
  // either output now holds a sample at ±1 (the limiter's bound) or beyond.
  bool process(const float* const* inputs, float* const* outputs, std::uint32_t frames,
               const tempo_sync::HostTime& time) {
    // The mono edition's common block: one engine, no time to follow.
    if (!stereo_ && note_ == 0 && inputs != nullptr && outputs != nullptr && inputs[0] != nullptr &&
        outputs[0] != nullptr && outputs[1] != nullptr) {
      const ZEM::AtLimit at = left_.process(inputs[0], outputs[0], outputs[1], frames);
      return at.heldIn(outputs[0], outputs[1]);
    }
    return processAny(inputs, outputs, frames, time);
  }

  // Whether the next block reads the host's time (Sync is on).
  bool followsTime() const { return note_ != 0; }

  // The engine that plays the next block whole, when process would hand a block of 1 to
  // OrderFreeZEM::kPlainFrames frames (its buffers all given) straight to that engine's
  // scaled entry with plainGain(); null otherwise. It stays so until the next apply,
  // restart or block played through process.
  ZEM* plainEngine() { return !stereo_ && note_ == 0 ? left_.plainEngine() : nullptr; }
  float plainGain() const { return left_.inputGain(); }

  const OrderFreeZEM& left() const { return left_; }
  const OrderFreeZEM& right() const { return right_; }

 private:
  bool processAny(const float* const* inputs, float* const* outputs, std::uint32_t frames,
                  const tempo_sync::HostTime& time);
  void followTime(const tempo_sync::HostTime& time, std::uint32_t frames);

  bool stereo_;
  OrderFreeZEM left_;
  OrderFreeZEM right_;  // ZEM Stereo's right channel; without an engine in the mono edition
  tempo_sync::TempoSync sync_;
  std::int32_t note_ = 0;  // the Sync note value, 0 for Off
  double offset_ = 0.0;    // the right sweep's lead, in cycles
  double rate_ = zem_info::kNominalRate;

  // ZEM Stereo's inputs, copied before either output is written, and each engine's far
  // side; the mono edition has none.
  static constexpr std::uint32_t kChunk = 256;
  struct Chunks {
    std::array<float, kChunk> leftIn{};
    std::array<float, kChunk> rightIn{};
    std::array<float, kChunk> unused{};
  };
  std::unique_ptr<Chunks> chunks_;
};

}  // namespace edition
