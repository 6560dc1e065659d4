// What the last sweep step designed the filter for: every value CalcFil reads, and the
// coefficients it wrote. CalcFil computes the coefficients from those values alone, so a
// step that finds the same values and the coefficients as it left them would only write
// the same bits again: the sine sweep holds its cutoff for several steps in a row, and a
// sweep over no range never moves it.
#pragma once

#include <cstring>

#include "engine/zem_state.h"

// Every value CalcFil reads; a value it comes to read belongs here too. (The sample-rate
// scale is the exception: setting a new rate forgets the memo instead.)
struct DesignInputs {
  float freq, limit, k, w1, w2, q;
  ZEMState::int32 poleMode;
};
static_assert(sizeof(DesignInputs) == 7 * 4, "compared as bytes, so it has no padding");

// What CalcFil writes (two poles leave the second section's as they are).
struct FilterCoefficients {
  float g1, b1, a1;
  float g2, b2, a2;
};
static_assert(sizeof(FilterCoefficients) == 6 * 4, "compared as bytes, so it has no padding");

struct DesignMemo {
  DesignInputs inputs;
  FilterCoefficients coefficients;
};
static_assert(sizeof(DesignMemo) == 13 * 4, "compared as bytes, so it has no padding");

// The inputs a design at `freq` reads, the state's other values as they are.
inline DesignInputs designInputsAt(const ZEMState& s, float freq) {
  return {freq, s.fLimit, s.fK, s.fW1, s.fW2, s.fQ, s.poleMode};
}

inline FilterCoefficients coefficientsOf(const ZEMState& s) {
  return {s.fG1, s.fB1, s.fA1, s.fG2, s.fB2, s.fA2};
}

inline DesignMemo designMemoOf(const ZEMState& s) {
  return {designInputsAt(s, s.fFreq), coefficientsOf(s)};
}

// Bit for bit, so that NaN matches itself and -0 does not match 0.
inline bool sameDesign(const DesignMemo& a, const DesignMemo& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
inline bool sameInputs(const DesignInputs& a, const DesignInputs& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
