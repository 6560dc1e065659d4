// The effect whose sound is a function of its settings, whatever order they arrived in, at
// any sample rate: the engine every edition plays.
//
// The VST 1.0 library derives each value from the state earlier calls left, so the same
// values give different sounds in different orders. Here the settings are kept apart and
// the engine's state is rebuilt from all of them at once, in one fixed order: a fresh
// engine, then all nine values in VST 1.0 index order (0 to 7, then the filter order), then
// a switch to the engine's program 0. With every value at its default the engine stays as a
// fresh one is. Before the first block that is exactly what a new VST 1.0 instance given
// the same calls plays.
//
// Once blocks run, a rebuild keeps what playing moves (engine/zem_state_fields.h): the
// filter's memory, the sweep's countdown and direction, and its place between the bounds.
// Only two changes move the sweep: a new Fres starts it again from its new base (as in the
// VST 1.0 library), and switching SWEEP off rests the cutoff at the base (the next start
// rises from there). The input gain is a factor before the filter and never touches the
// engine.
#pragma once

#include <array>
#include <cstdint>

#include "engine/tempo_sync.h"
#include "engine/zem.h"
#include "engine/zem_info.h"

// The nine values of the engine, with the VST 1.0 parameters' 0..1 meanings.
struct ZEMSettings {
  float fres;
  float resonance;
  float q;
  float sweepTime;
  float sweepRange;
  float sweep;
  float pan;
  float mix;
  float poles;

  // Program 0 of the VST 1.0 library.
  static ZEMSettings defaults();
};

// Whether every value is the same (as floats compare: -0 is 0, NaN is never the same).
bool operator==(const ZEMSettings& a, const ZEMSettings& b);
inline bool operator!=(const ZEMSettings& a, const ZEMSettings& b) {
  return !(a == b);
}

class OrderFreeZEM {
 public:
  OrderFreeZEM() noexcept : OrderFreeZEM(true) {}  // allocates; check ready()
  // Without its engine (never ready, silent), as a channel that is not there.
  explicit OrderFreeZEM(bool withEngine) noexcept;
  ~OrderFreeZEM();
  OrderFreeZEM(const OrderFreeZEM&) = delete;
  OrderFreeZEM& operator=(const OrderFreeZEM&) = delete;
  OrderFreeZEM(OrderFreeZEM&&) = delete;
  OrderFreeZEM& operator=(OrderFreeZEM&&) = delete;

  // Whether the engine got its memory; without it the output is silence.
  bool ready() const { return zem_ != nullptr; }

  // The host's rate, in Hz. Takes effect at the next restart.
  void setSampleRate(double rate) { rate_ = rate; }

  // The next block starts afresh: cleared filter memory, the sweep at its start.
  void restart() { started_ = false; }

  // Adopts a set of settings; the engine follows at once. Allocates nothing. A move of PAN
  // or MIX alone sets that one value, since nothing else derives from them; any other
  // change rebuilds the engine's state.
  void apply(const ZEMSettings& settings);
  const ZEMSettings& settings() const { return settings_; }

  // The factor the input is scaled by before the filter; 1 leaves it untouched.
  void setInputGain(float gain);

  // Moves a running sweep to a place in a cycle of a given length (engine/tempo_sync.h),
  // starting the engine first if it has not started; a sweep that is off stays.
  void placeSweep(const tempo_sync::Place& place);
  // Where the running sweep is in its own cycle, starting the engine first likewise; false
  // when no sweep runs.
  bool sweepPlace(tempo_sync::Place& place);

  // One block: `input` in, the panned pair out; any of them may be the same buffer. Says
  // for each output whether it now holds a sample at ±1 (the limiter's bound) or beyond.
  ZEM::AtLimit process(const float* input, float* out1, float* out2, std::uint32_t frames) {
    // The common block, straight to the engine: it has started, and takes the block whole.
    if (started_ && zem_ != nullptr && frames - 1U < kScaledFrames)
      return zem_->processScaled(input, out1, out2, static_cast<ZEM::int32>(frames), inputGain_);
    return processAny(input, out1, out2, frames);
  }

  // The engine itself, for tests that compare its numbers.
  const ZEM* engine() const { return zem_; }

  // The engine when process would hand a block of 1 to kPlainFrames frames straight to its
  // scaled entry with inputGain(), as it stands now; null when a block needs more.
  static constexpr std::uint32_t kPlainFrames = 256;
  ZEM* plainEngine() { return started_ ? zem_ : nullptr; }
  float inputGain() const { return inputGain_; }

  // Rebuilds the engine's state from the settings now, as a change does once blocks run
  // (before the first block, the block itself does). Whatever the cheap paths of apply
  // leave is exactly what this leaves.
  void rebuild();

 private:
  // With an input gain, the engine plays a block in pieces of this many frames, those the
  // gain's own pass over the input once took: a block whose filter state went bad (an
  // infinite input) starts the next piece from silence.
  static constexpr std::uint32_t kScaledFrames = kPlainFrames;

  ZEM::AtLimit processAny(const float* input, float* out1, float* out2, std::uint32_t frames);
  bool setsAlone(const ZEMSettings& settings) const;
  void start();
  ZEM::AtLimit runEngine(const float* input, float* out1, float* out2, std::uint32_t frames);

  ZEM* zem_ = nullptr;
  ZEMState freshState_{};  // what a new engine holds
  ZEMSettings settings_ = ZEMSettings::defaults();
  ZEMSettings built_ = settings_;  // the settings the engine state was last built from
  bool started_ = false;           // whether a block has run since the last restart
  double rate_ = zem_info::kNominalRate;
  float inputGain_ = 1.0F;
};
