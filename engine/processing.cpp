// The audio path: one kernel for both processing entries, specialised at compile time
// for adding or storing into the outputs and for the filter order.
#include <algorithm>
#include <cmath>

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

Coefficients coefficientsOf(const ZEMState& s) {
  return {s.fG1, s.fB1, s.fA1, s.fG2, s.fB2, s.fA2};
}

// The limiter: the output never leaves -1 to 1. A sample the filter could not compute
// (NaN, after an infinite input or a state that overflowed) is silence: one NaN on a
// host's bus would poison everything mixed after it.
float limit(double value) {
  if (value > 1.0) return 1.0F;
  if (value >= -1.0) return static_cast<float>(value);
  if (value < -1.0) return -1.0F;
  return 0.0F;
}

// The largest filter state a sound input can leave behind. Input of ±1e20 at the sharpest
// resonance leaves states of about 3e23, a thousand times under it; a state beyond it (or
// NaN) only follows an input no audio signal holds, and its ring-out would be nothing but
// full-scale clipping.
constexpr double kLargestState = 1e27;

bool stateIsSound(float state) {
  return std::fabs(static_cast<double>(state)) <= kLargestState;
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

}  // namespace

template <bool kAccumulate, bool kFourPole>
void ZEM::runBlock(const float* input, float* out1, float* out2, int32 sampleFrames) {
  // Only storing four-pole processing mixes the dry input back in.
  constexpr bool kMixDry = kFourPole && !kAccumulate;

  float* const stage1Second = bufA;
  float* const stage1First = bufB;
  float* const stage2Second = bufC;
  float* const stage2First = bufD;
  Coefficients c = coefficientsOf(*this);
  const double pan = fPan;
  const double mix = fMix;
  const double gain1 = nearGain(1.0 - pan);
  const double gain2 = nearGain(pan);

  std::size_t r = static_cast<std::size_t>(readPos) & kRingMask;
  std::size_t w = (r + 1) & kRingMask;
  for (int32 k = 0; k < sampleFrames; ++k) {
    // Sweep step: may move the cutoff, whose coefficients then apply from this sample on.
    if (sweepStep()) c = coefficientsOf(*this);

    const double x = input[k];
    const double u = c.g1 * (x + kInputOffset);

    // Stage 1: t1[n] = u[n] - b1·t1[n-1] - a1·t1[n-2].
    const double t1 = stage1First[r] + u;
    stage1Second[w] = static_cast<float>(-c.a1 * t1);
    stage1First[w] = static_cast<float>(stage1Second[r] - c.b1 * t1);

    if constexpr (kFourPole) {
      // Stage 2 is fed from stage 1's first state rather than its output, and the result
      // is the direct path u plus stage 2's first state: the resonant cascade runs one
      // sample behind the direct path and adds to it.
      const double v = c.g2 * stage1First[r];
      const double t2 = stage2First[r] + v;
      stage2Second[w] = static_cast<float>(-c.a2 * t2);
      stage2First[w] = static_cast<float>(stage2Second[r] - c.b2 * t2);
      double o = u + stage2First[r];

      // Mix: dry input (without the offset) against the filtered signal.
      if constexpr (kMixDry) o = (1.0 - mix) * o + mix * x;

      // Limit, then pan.
      const float f1 = limit(o);
      emit<kAccumulate>(out1[k], gain1 * f1);
      emit<kAccumulate>(out2[k], gain2 * f1);
    } else {
      // Pan, then limit each side; pan 0 sends everything to the second output.
      const float f1 = limit(pan * t1);
      const float f2 = limit((1.0 - pan) * t1);
      emit<kAccumulate>(out1[k], f1);
      emit<kAccumulate>(out2[k], f2);
    }

    stage1Second[r] = 0.0F;
    stage1First[r] = 0.0F;
    r = w;
    w = (w + 1) & kRingMask;
  }
  readPos = static_cast<int32>(r);

  // A non-finite or absurdly large input would leave the recursion holding NaN, infinity
  // or a ring-out far beyond full scale: start the next block from silence instead.
  if (!stateIsSound(stage1Second[r]) || !stateIsSound(stage1First[r]) ||
      !stateIsSound(stage2Second[r]) || !stateIsSound(stage2First[r])) {
    clearRings();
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
      runBlock<true, true>(input, out1, out2, sampleFrames);
    } else {
      runBlock<true, false>(input, out1, out2, sampleFrames);
    }
  } else {
    if (fourPole) {
      runBlock<false, true>(input, out1, out2, sampleFrames);
    } else {
      runBlock<false, false>(input, out1, out2, sampleFrames);
    }
  }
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
