// ZEM: a swept resonant low-pass filter.
//
// One mono input runs through one or two resonant two-pole sections (two or four
// poles) whose cutoff a sweep generator moves between two bounds, along a triangle or a
// raised cosine. The result is limited to ±1 and panned onto two outputs.
//
// One ZEM is driven from one thread at a time. engine/thread_safe_zem.h lets a VST 1.0
// host's threads share it; the editions hand their values to the audio thread through
// engine/published.h (docs/design.md).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/bound_watch.h"
#include "engine/cascade_state.h"
#include "engine/design_memo.h"
#include "engine/effect.h"
#include "engine/program.h"
#include "engine/tables.h"
#include "engine/zem_info.h"
#include "engine/zem_state.h"

class ZEM : public Effect, public ZEMState {
 public:
  using int32 = std::int32_t;

  static constexpr int32 kNumPrograms = zem_info::kNumPrograms;
  static constexpr int32 kNumParams = zem_info::kNumParams;
  static constexpr std::size_t kRingSize = 512;

  ZEM();
  // A copy that only answers the host's controls and texts and never processes: it keeps
  // no filter rings.
  struct ControlsOnly {};
  explicit ZEM(ControlsOnly);
  ~ZEM() override;
  ZEM(const ZEM&) = delete;
  ZEM& operator=(const ZEM&) = delete;
  ZEM(ZEM&&) = delete;
  ZEM& operator=(ZEM&&) = delete;

  // Whether the constructor got all of its memory; an instance without it must not be used.
  bool complete() const { return !oome; }

  // Parameters (params/parameter_map.cpp).
  void setParameter(int32 index, float value) override;
  float getParameter(int32 index) override;

  // Audio (engine/processing.cpp).
  void process(float** inputs, float** outputs, int32 sampleFrames) override;
  void processReplacing(float** inputs, float** outputs, int32 sampleFrames) override;

  // The editions' entry: one block stored into the outputs as processReplacing stores it,
  // the input scaled by `inputGain` on its way in (each product rounded to a float, as a
  // pass of its own over the input would leave it), and for each output whether any of
  // its samples now lies at the limiter's bound: ±1 or beyond, or no number at all.
  struct AtLimit {
    bool first = false;
    bool second = false;
    // Whether out1 or out2 holds such a sample after the block: when both are one buffer it
    // holds what was written last, the second's.
    bool heldIn(const float* out1, const float* out2) const {
      return (out1 != out2 && first) || second;
    }
  };
  AtLimit processScaled(const float* input, float* out1, float* out2, int32 sampleFrames,
                        float inputGain);

  // Programs (params/program_bank.cpp).
  int32 getProgram() override { return curProgram; }
  void setProgram(int32 program) override;
  void setProgramName(const char* name) override;
  void getProgramName(char* name) override;

  // Texts for the host's generic display (params/parameter_texts.cpp).
  void getParameterLabel(int32 index, char* label) override;
  void getParameterDisplay(int32 index, char* text) override;
  void getParameterName(int32 index, char* text) override;

  // What showing a value text does to the sound: showing SWEEP or the filter order
  // re-derives its mode, showing a sweep bound can raise the upper one. Runs as part of
  // getParameterDisplay; a copy of the state replays it alone.
  void deriveForDisplay(int32 index);

  float getVu() override;
  void suspend() override;

  // The rate the effect runs at, in Hz (engine/sample_rate.cpp): the cutoffs in Hz and the
  // sweep's period in seconds stay those of the nominal 44100 Hz. A new instance runs at
  // the nominal rate; a rate that is not finite counts as nominal.
  void setSampleRate(double rate);

  // Filter design (engine/coefficients.cpp).
  static float cot(float x);
  void CalcAB();
  void CalcFil();
  // CalcFil's three stages: the cutoff ratios of both sections, their prewarped cotangents,
  // and the sections' coefficients (two poles keep `c`'s second section). Each depends on
  // its arguments alone; setCoefficients writes what CalcFil writes.
  struct CutoffRatios {
    double r, r2;
  };
  struct Prewarped {
    float c1, c2;
  };
  static CutoffRatios cutoffRatios(const DesignInputs& in);
  static Prewarped prewarped(const CutoffRatios& ratios, int32 poleMode);
  static FilterCoefficients sections(const DesignInputs& in, const Prewarped& p, double rateScale,
                                     FilterCoefficients c);
  void setCoefficients(const FilterCoefficients& c);

  // One sample's step of the sweep generator (engine/sweep.h), as the block loop runs it:
  // the count goes down, and on the sample it runs out the step is taken. Returns whether
  // the step was taken.
  inline bool sweepStep();
  // The step: moveCutoff, then the filter's coefficients for the new cutoff, designed anew
  // only when the design memo has changed since the last step. Returns whether it designed.
  inline bool takeSweepStep();
  // Whether a sweep is running, and the cutoff's next position along the waveform with the
  // count restarted; the coefficients are left to the caller.
  inline bool sweepRuns() const;
  inline void moveCutoff();

  // After the cutoff was moved from outside the sweep generator (engine/tempo_sync.cpp):
  // the filter follows it now, and the next step designs afresh.
  void redesignAfterMove() {
    CalcFil();
    stepDesignKnown = false;
  }

  // Takes over every value of `state` and gives the bank its fresh records, as if the
  // engine were new with that state: its own memory stays (the rings keep what they hold)
  // and the last sweep step's design is forgotten.
  void resetTo(const ZEMState& state);

  // The memory the engine owns, allocated by the constructor: the bank of kNumPrograms
  // records and four rings of kRingSize floats sharing the read slot readPos.
  ZEMProgram* programs = nullptr;
  float* bufA = nullptr;  // first section, second state variable
  float* bufB = nullptr;  // first section, first state variable
  float* bufC = nullptr;  // second section, second state variable
  float* bufD = nullptr;  // second section, first state variable

  // Set when one of the constructor's allocations failed.
  bool oome = false;

 private:
  explicit ZEM(bool withRings);

  // `Feed` says what the loop does beyond the library's own work: nothing (an empty
  // value), or the scaling of the editions' entry (engine/processing.cpp).
  template <bool kAccumulate, bool kFourPole, typename Feed>
  void runBlock(const float* input, float* out1, float* out2, int32 sampleFrames, Feed feed);
  template <bool kAccumulate, bool kFourPole, typename Feed>
  void playBlock(const float* input, float* out1, float* out2, int32 sampleFrames, Feed feed,
                 BoundWatch& watch);
  template <bool kAccumulate, bool kFourPole, typename Feed>
  void runSingleSample(const float* input, float* out1, float* out2, Feed feed);
  template <bool kAccumulate, bool kFourPole, typename Feed>
  void playSingleSample(const float* input, float* out1, float* out2, Feed feed, BoundWatch& watch);
  template <bool kAccumulate, bool kFourPole, typename Feed>
  void runAnyBlock(const float* input, float* out1, float* out2, int32 sampleFrames, Feed feed);
  template <bool kFourPole>
  AtLimit scaledSample(const float* input, float* out1, float* out2, float inputGain);
  template <bool kFourPole>
  AtLimit scaledBlock(const float* input, float* out1, float* out2, int32 sampleFrames,
                      float inputGain);
  template <bool kFourPole>
  AtLimit atLimitAfter(const BoundWatch& watch) const;
  template <bool kFourPole>
  void endBlock(std::size_t start, std::size_t end, const CascadeState& s);
  void processBlock(bool accumulate, float** inputs, float** outputs, int32 sampleFrames);
  void clearRings();
  void updateSweepSteps();

  // The design for the cutoff the next sweep step is expected to reach, made one stage at a
  // time while the samples before that step play (engine/sweep.h).
  struct DesignAhead {
    DesignInputs inputs;
    double rateScale;
    CutoffRatios ratios;
    Prewarped prewarped;
    FilterCoefficients coefficients;
    int32 stage;    // the stages done: 0 to kDesignAheadStages
    bool complete;  // the coefficients are those of `inputs` at `rateScale`
  };
  static constexpr int32 kDesignAheadStages = 4;
  // The count of samples left before the next step at which the design ahead takes its next
  // stage, or 0 when none is due before the step.
  inline int32 designAheadStop() const;
  inline void advanceDesignAhead();

  DesignMemo stepDesign{};
  bool stepDesignKnown = false;
  DesignAhead ahead{};
};

#include "engine/sweep.h"
