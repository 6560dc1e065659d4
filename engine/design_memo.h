// What the last sweep step designed the filter for: every value CalcFil reads, and the
// coefficients it wrote. CalcFil computes the coefficients from those values alone, so a
// step that finds the same values and the coefficients as it left them would only write
// the same bits again: the sine sweep holds its cutoff for several steps in a row, and a
// sweep over no range never moves it.
#pragma once

#include <cstring>

#include "engine/zem_state.h"

struct DesignMemo {
  // Every value CalcFil reads; a value it comes to read belongs here too. (The sample-rate
  // scale is the exception: setting a new rate forgets the memo instead.)
  float freq, limit, k, w1, w2, q;
  ZEMState::int32 poleMode;
  // And what it writes.
  float g1, b1, a1, g2, b2, a2;
};
static_assert(sizeof(DesignMemo) == 13 * 4, "compared as bytes, so it has no padding");

inline DesignMemo designMemoOf(const ZEMState& s) {
  return {s.fFreq, s.fLimit, s.fK,  s.fW1, s.fW2, s.fQ, s.poleMode,
          s.fG1,   s.fB1,    s.fA1, s.fG2, s.fB2, s.fA2};
}

// Bit for bit, so that NaN matches itself and -0 does not match 0.
inline bool sameDesign(const DesignMemo& a, const DesignMemo& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}
