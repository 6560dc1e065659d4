// One program of the bank: a named set of parameter values, kept as the host sent them.
#pragma once

#include <cstddef>

struct ZEMProgram {
  static constexpr std::size_t kNameBytes = 24;  // 23 characters and the NUL

  ZEMProgram();

  float fFeedback;
  float fFres;
  float fResonance;
  float fQ;
  float fPan;
  float fSweepRange;
  float fSweepTime;
  float fMin;
  float fMax;
  float fPoles;
  float fSweep;
  float fMix;
  char name[kNameBytes];
};
