// The effect as every edition plays it: its sound is a function of the parameter values,
// whatever order they arrived in, at any sample rate.
//
// The VST 1.0 library derives each value from the state earlier calls left, so the same
// values give different sounds in different orders. Here the values are kept apart and the
// engine's state is rebuilt from all of them at once, in one fixed order: a fresh engine,
// then all nine values in VST 1.0 index order (0 to 7, then the filter order), then a
// switch to the engine's program 0. With every value at its default the engine stays as a
// fresh one is. Before the first block that is exactly what a new VST 1.0 instance given
// the same calls plays.
//
// Once blocks run, a rebuild keeps what is moving: the filter's memory, the sweep's
// countdown and direction, and its place between the bounds. Only two changes move the
// sweep: a new Fres starts it again from its new base (as in the VST 1.0 library), and
// switching SWEEP off rests the cutoff at the base (the next start rises from there).
// Input is a gain before the filter and never touches the engine.
#pragma once

#include <array>
#include <cstdint>

#include "editions/edition_parameters.h"
#include "engine/program.h"
#include "engine/zem.h"

namespace edition {

using Values = std::array<float, kParameterCount>;

// Every parameter at its default.
Values defaultValues();

class EditionEngine {
 public:
  EditionEngine() noexcept;  // allocates; check ready()
  ~EditionEngine();
  EditionEngine(const EditionEngine&) = delete;
  EditionEngine& operator=(const EditionEngine&) = delete;

  // Whether the engine got its memory; without it the editions output silence.
  bool ready() const { return zem_ != nullptr; }

  // The host's rate, in Hz. Takes effect at the next restart.
  void setSampleRate(double rate) { rate_ = rate; }

  // The next block starts afresh: cleared filter memory, the sweep at its start.
  void restart() { started_ = false; }

  // Adopts a set of values (each already held by heldValue). Allocates nothing.
  void apply(const Values& values);

  // One block: `input` in, the panned pair out; any of them may be the same buffer.
  void process(const float* input, float* out1, float* out2, std::uint32_t frames);

  // The engine itself, for tests that compare its numbers.
  const ZEM* engine() const { return zem_; }

 private:
  void rebuild();
  void runEngine(const float* input, float* out1, float* out2, std::uint32_t frames);

  ZEM* zem_ = nullptr;
  ZEMState freshState_{};  // what a new engine holds, its own memory's addresses included
  std::array<ZEMProgram, zem_info::kNumPrograms> freshPrograms_{};
  Values values_{};
  Values built_{};        // the values the engine state was last built from
  bool started_ = false;  // whether a block has run since the last restart
  double rate_ = zem_info::kNominalRate;
  float inputGain_ = 1.0F;
  bool unityInput_ = true;  // 0 dB: the input reaches the filter untouched

  static constexpr std::uint32_t kScratchFrames = 256;
  std::array<float, kScratchFrames> scratch_{};  // the input after its gain
};

}  // namespace edition
