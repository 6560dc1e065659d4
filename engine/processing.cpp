// The audio path: one kernel for both processing entries, specialised at compile time
// for adding or storing into the outputs and for the filter order.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/zem.h"

namespace {

constexpr std::size_t kRingMask = ZEM::kRingSize - 1;

static_assert((ZEM::kRingSize & kRingMask) == 0, "the rings wrap with a mask");

// Added to every input sample before it enters the filter. It keeps the recursion away
// from denormal values in silence, at the price of a tiny constant offset.
constexpr double kInputOffset = 0.0001;

struct Coefficients {
  double g1, b1, a1;
  double g2, b2, a2;
};

Coefficients widenedCoefficientsOf(const ZEMState& s) {
  return {s.fG1, s.fB1, s.fA1, s.fG2, s.fB2, s.fA2};
}

// The limiter: the output never leaves -1 to 1. A sample the filter could not compute
// (NaN, after an infinite input or a state that overflowed) is silence: one NaN on a
// host's bus would poison everything mixed after it.
float limit(double value) {
#if defined(__SSE2__)
  // Without branches, since a resonant filter clips often and at random: max and min pass a
  // NaN through (they return their second operand when either is NaN), and the ordered
  // comparison's mask then clears it.
  const __m128d v = _mm_set_sd(value);
  const __m128d held = _mm_min_sd(_mm_set_sd(1.0), _mm_max_sd(_mm_set_sd(-1.0), v));
  return static_cast<float>(_mm_cvtsd_f64(_mm_and_pd(held, _mm_cmpord_sd(held, held))));
#else
  if (value > 1.0) return 1.0F;
  if (value >= -1.0) return static_cast<float>(value);
  if (value < -1.0) return -1.0F;
  return 0.0F;
#endif
}

// The largest filter state a sound input can leave behind. Input of ±1e20 at the sharpest
// resonance leaves states of about 3e23, a thousand times under it; a state beyond it (or
// NaN) only follows an input no audio signal holds, and its ring-out would be nothing but
// full-scale clipping.
constexpr double kLargestState = 1e27;
// The same bound among floats: no float lies between it and kLargestState, so a state
// compared with it as a float passes exactly when its double would.
constexpr float kLargestFloatState = static_cast<float>(kLargestState);
static_assert(static_cast<double>(kLargestFloatState) <= kLargestState, "rounded down");

bool stateIsSound(float state) {
  return std::fabs(state) <= kLargestFloatState;
}

template <bool kAccumulate>
void emit(float& out, double value) {
  if constexpr (kAccumulate) {
    out = static_cast<float>(static_cast<double>(out) + value);
  } else {
    out = static_cast<float>(value);
  }
}

// Four-pole panning limits first, then scales each side by a gain that is 1 at the
// centre and falls to 0 towards the far side. A pan stored beyond either side keeps the
// gains within 0..1, so the limited signal is never scaled past ±1 again.
double nearGain(double pan) {
  return std::clamp(2.0 * pan, 0.0, 1.0);
}

// What the panned, mixed output needs of the controls.
struct Mixdown {
  double pan, mix;
  double gain1, gain2;  // four poles: each output's share of the limited signal
};

// The second section's rings, written one slot ahead of the read slot on every sample:
// after a stretch of two-pole processing, four poles go on from what each slot last held.
struct SecondSectionRings {
  float* second;
  float* first;
  std::size_t write;
};

Mixdown mixdownOf(const ZEMState& s) {
  const double pan = s.fPan;
  return {pan, s.fMix, nearGain(1.0 - pan), nearGain(pan)};
}

// The library's loop: nothing beyond its own work.
struct Unscaled {
  static constexpr bool kWatches = false;
  static double in(float x) { return x; }
};

// The editions' entry: the input gain, and the limiter's light.
struct Scaled {
  static constexpr bool kWatches = true;
  float gain;
  // Rounded to a float here, as a pass of its own over the input would leave it.
  double in(float x) const {
    const float scaled = gain * x;
    return scaled;
  }
};

// A limited sample's part of a BoundWatch: its bits with one added to the exponent, which
// carries into bit 30 only from the exponent of 1. A limited sample is never beyond ±1, so
// only a sample at the bound sets that bit, whatever its sign. Integer work beside the
// loop's floating-point work, which it leaves as it was.
inline std::uint32_t boundBits(float limited) {
  constexpr std::uint32_t kExponentOne = 0x00800000;
  std::uint32_t bits = 0;
  std::memcpy(&bits, &limited, sizeof bits);
  return bits + kExponentOne;
}

// One run of samples under fixed coefficients, the states in registers throughout. Scaled,
// the input is multiplied by the gain first, and the limited samples are watched for the
// bound.
template <bool kAccumulate, bool kFourPole, typename Feed>
inline void runSamples(const float* input, float* out1, float* out2, std::size_t n,
                       const Coefficients& c, const Mixdown& m, CascadeState& s,
                       SecondSectionRings& rings, Feed feed, BoundWatch& watch) {
  // Only storing four-pole processing mixes the dry input back in.
  constexpr bool kMixDry = kFourPole && !kAccumulate;

  float s1Second = s.stage1Second;
  float s1First = s.stage1First;
  float s2Second = s.stage2Second;
  float s2First = s.stage2First;
  std::size_t w = rings.write;
  std::uint32_t seen1 = watch.first;
  std::uint32_t seen2 = watch.second;
  for (std::size_t k = 0; k < n; ++k) {
    const double x = feed.in(input[k]);
    const double u = c.g1 * (x + kInputOffset);

    // Stage 1: t1[n] = u[n] - b1·t1[n-1] - a1·t1[n-2].
    const double t1 = s1First + u;
    const float next1First = static_cast<float>(s1Second - c.b1 * t1);
    s1Second = static_cast<float>(-c.a1 * t1);

    if constexpr (kFourPole) {
      // Stage 2 is fed from stage 1's first state rather than its output, and the result
      // is the direct path u plus stage 2's first state: the resonant cascade runs one
      // sample behind the direct path and adds to it.
      const double v = c.g2 * s1First;
      const double t2 = s2First + v;
      double o = u + s2First;
      s2First = static_cast<float>(s2Second - c.b2 * t2);
      s2Second = static_cast<float>(-c.a2 * t2);
      rings.second[w] = s2Second;
      rings.first[w] = s2First;
      w = (w + 1) & kRingMask;

      // Mix: dry input (without the offset) against the filtered signal.
      if constexpr (kMixDry) o = (1.0 - m.mix) * o + m.mix * x;

      // Limit, then pan.
      const float f1 = limit(o);
      if constexpr (Feed::kWatches) seen1 |= boundBits(f1);
      emit<kAccumulate>(out1[k], m.gain1 * f1);
      emit<kAccumulate>(out2[k], m.gain2 * f1);
    } else {
      // Pan, then limit each side; pan 0 sends everything to the second output.
      const float f1 = limit(m.pan * t1);
      const float f2 = limit((1.0 - m.pan) * t1);
      if constexpr (Feed::kWatches) {
        seen1 |= boundBits(f1);
        seen2 |= boundBits(f2);
      }
      emit<kAccumulate>(out1[k], f1);
      emit<kAccumulate>(out2[k], f2);
    }
    s1First = next1First;
  }
  s = {s1Second, s1First, s2Second, s2First};
  rings.write = w;
  watch = {seen1, seen2};
}

}  // namespace

// Each variant is a function of its own (never inlined into the entries): the entries stay
// a dispatch, whichever variants the build holds.
template <bool kAccumulate, bool kFourPole, typename Feed>
[[gnu::noinline]] void ZEM::runBlock(const float* input, float* out1, float* out2,
                                     int32 sampleFrames, Feed feed) {
  BoundWatch unwatched;
  playBlock<kAccumulate, kFourPole, Feed>(input, out1, out2, sampleFrames, feed, unwatched);
}

template <bool kAccumulate, bool kFourPole, typename Feed>
[[gnu::always_inline]] inline void ZEM::playBlock(const float* input, float* out1, float* out2,
                                                  int32 sampleFrames, Feed feed,
                                                  BoundWatch& watch) {
  const auto n = static_cast<std::size_t>(sampleFrames);
  const std::size_t r = static_cast<std::size_t>(readPos) & kRingMask;
  CascadeState s = {bufA[r], bufB[r], 0.0F, 0.0F};
  if constexpr (kFourPole) s = {bufA[r], bufB[r], bufC[r], bufD[r]};
  SecondSectionRings rings = {bufC, bufD, (r + 1) & kRingMask};
  Coefficients c = widenedCoefficientsOf(*this);
  const Mixdown m = mixdownOf(*this);

  if (!sweepRuns()) {
    runSamples<kAccumulate, kFourPole, Feed>(input, out1, out2, n, c, m, s, rings, feed, watch);
  } else {
    // Runs of samples between sweep steps. A step moves the cutoff before the sample it
    // falls on, whose coefficients then apply from that sample on.
    // Between steps the runs also stop where the design for the next step takes a stage.
    for (std::size_t k = 0; k < n;) {
      std::size_t step = 0;  // the step's own sample, which leaves the count as it is
      if (sweepCount <= 0) {
        takeSweepStep();
        c = widenedCoefficientsOf(*this);
        step = 1;
      }
      const int32 stop = designAheadStop();
      const std::size_t run = std::min(n - k, step + static_cast<std::size_t>(sweepCount - stop));
      sweepCount -= static_cast<int32>(run - step);
      runSamples<kAccumulate, kFourPole, Feed>(input + k, out1 + k, out2 + k, run, c, m, s, rings,
                                               feed, watch);
      k += run;
      if (stop > 0 && sweepCount == stop) advanceDesignAhead();
    }
  }
  endBlock<kFourPole>(r, (r + n) & kRingMask, s);
}

// A block of one sample, as hosts that process sample by sample call: the sweep step
// comes first, before any coefficient or state is loaded. The library's entries call it as
// a function of its own; the editions' entry takes it inline.
template <bool kAccumulate, bool kFourPole, typename Feed>
[[gnu::noinline]] void ZEM::runSingleSample(const float* input, float* out1, float* out2,
                                            Feed feed) {
  BoundWatch unwatched;
  playSingleSample<kAccumulate, kFourPole, Feed>(input, out1, out2, feed, unwatched);
}

template <bool kAccumulate, bool kFourPole, typename Feed>
[[gnu::always_inline]] inline void ZEM::playSingleSample(const float* input, float* out1,
                                                         float* out2, Feed feed,
                                                         BoundWatch& watch) {
  sweepStep();
  const std::size_t r = static_cast<std::size_t>(readPos) & kRingMask;
  const std::size_t w = (r + 1) & kRingMask;
  CascadeState s = {bufA[r], bufB[r], 0.0F, 0.0F};
  if constexpr (kFourPole) s = {bufA[r], bufB[r], bufC[r], bufD[r]};
  SecondSectionRings rings = {bufC, bufD, w};
  runSamples<kAccumulate, kFourPole, Feed>(input, out1, out2, 1, widenedCoefficientsOf(*this),
                                           mixdownOf(*this), s, rings, feed, watch);
  endBlock<kFourPole>(r, w, s);
}

// Inlined: for one sample, a call would cost as much as the checks.
template <bool kFourPole>
[[gnu::always_inline]] inline void ZEM::endBlock(std::size_t start, std::size_t end,
                                                 const CascadeState& s) {
  // The first section's rings hold zeros everywhere but at the read slot: each sample
  // clears the slot it read and writes the next one.
  bufA[start] = 0.0F;
  bufB[start] = 0.0F;
  bufA[end] = s.stage1Second;
  bufB[end] = s.stage1First;
  readPos = static_cast<int32>(end);

  // A non-finite or absurdly large input would leave the recursion holding NaN, infinity
  // or a ring-out far beyond full scale: start the next block from silence instead. Four
  // poles have just written the second section's slot; two poles check what it holds.
  const float stage2Second = kFourPole ? s.stage2Second : bufC[end];
  const float stage2First = kFourPole ? s.stage2First : bufD[end];
  if (!stateIsSound(s.stage1Second) || !stateIsSound(s.stage1First) ||
      !stateIsSound(stage2Second) || !stateIsSound(stage2First)) {
    clearRings();
  }
}

template <bool kAccumulate, bool kFourPole, typename Feed>
void ZEM::runAnyBlock(const float* input, float* out1, float* out2, int32 sampleFrames, Feed feed) {
  if (sampleFrames == 1) {
    runSingleSample<kAccumulate, kFourPole, Feed>(input, out1, out2, feed);
  } else {
    runBlock<kAccumulate, kFourPole, Feed>(input, out1, out2, sampleFrames, feed);
  }
}

void ZEM::processBlock(bool accumulate, float** inputs, float** outputs, int32 sampleFrames) {
  if (sampleFrames <= 0 || inputs == nullptr || outputs == nullptr) return;
  const float* input = inputs[0];
  float* out1 = outputs[0];
  float* out2 = outputs[1];
  if (input == nullptr || out1 == nullptr || out2 == nullptr) return;

  const bool fourPole = poleMode == poles::kFour;
  if (accumulate) {
    if (fourPole) {
      runAnyBlock<true, true, Unscaled>(input, out1, out2, sampleFrames, {});
    } else {
      runAnyBlock<true, false, Unscaled>(input, out1, out2, sampleFrames, {});
    }
  } else {
    if (fourPole) {
      runAnyBlock<false, true, Unscaled>(input, out1, out2, sampleFrames, {});
    } else {
      runAnyBlock<false, false, Unscaled>(input, out1, out2, sampleFrames, {});
    }
  }
}

// The editions' entry is a dispatch to one function a filter order and block kind, each of
// which plays the block, watching the limited samples, and says whether its outputs hold a
// sample at the bound.
ZEM::AtLimit ZEM::processScaled(const float* input, float* out1, float* out2, int32 sampleFrames,
                                float inputGain) {
  if (sampleFrames <= 0 || input == nullptr || out1 == nullptr || out2 == nullptr) return {};
  if (poleMode != poles::kFour) {
    if (sampleFrames == 1) return scaledSample<false>(input, out1, out2, inputGain);
    return scaledBlock<false>(input, out1, out2, sampleFrames, inputGain);
  }
  if (sampleFrames == 1) return scaledSample<true>(input, out1, out2, inputGain);
  return scaledBlock<true>(input, out1, out2, sampleFrames, inputGain);
}

template <bool kFourPole>
[[gnu::noinline]] ZEM::AtLimit ZEM::scaledSample(const float* input, float* out1, float* out2,
                                                 float inputGain) {
  BoundWatch watch;
  playSingleSample<false, kFourPole, Scaled>(input, out1, out2, Scaled{inputGain}, watch);
  return atLimitAfter<kFourPole>(watch);
}

template <bool kFourPole>
[[gnu::noinline]] ZEM::AtLimit ZEM::scaledBlock(const float* input, float* out1, float* out2,
                                                int32 sampleFrames, float inputGain) {
  BoundWatch watch;
  playBlock<false, kFourPole, Scaled>(input, out1, out2, sampleFrames, Scaled{inputGain}, watch);
  return atLimitAfter<kFourPole>(watch);
}

// Two poles limit each output's own samples, which the watch followed. Four poles watched
// the limited signal before the pan: each side is that signal times its pan gain (nearGain),
// which is 1 on the side the pan leans to, on both at the centre, and at most 1 - 2^-24 on
// the other (a float pan's nearest to the centre, doubled), so only a side whose gain is 1
// can hold ±1. A pan that is no number makes no number of both sides.
template <bool kFourPole>
[[gnu::always_inline]] inline ZEM::AtLimit ZEM::atLimitAfter(const BoundWatch& watch) const {
  if constexpr (!kFourPole) return {watch.firstHeld(), watch.secondHeld()};
  const bool held = watch.firstHeld();
  if (fPan < 0.5F) return {held, false};
  if (fPan > 0.5F) return {false, held};
  if (fPan == 0.5F) return {held, held};
  return {true, true};
}

void ZEM::process(float** inputs, float** outputs, int32 sampleFrames) {
  processBlock(true, inputs, outputs, sampleFrames);
}

void ZEM::processReplacing(float** inputs, float** outputs, int32 sampleFrames) {
  processBlock(false, inputs, outputs, sampleFrames);
}

void ZEM::clearRings() {
  std::fill_n(bufA, kRingSize, 0.0F);
  std::fill_n(bufB, kRingSize, 0.0F);
  std::fill_n(bufC, kRingSize, 0.0F);
  std::fill_n(bufD, kRingSize, 0.0F);
}

void ZEM::suspend() {
  clearRings();
}

float ZEM::getVu() {
  const float level = fVu;
  fVu = 0.0F;
  return level;
}
