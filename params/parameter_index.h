// The parameter index space. Indices 0 to 7 are what a host sees; the others are reached
// only through programs and the texts.
#pragma once

#include <cstdint>

enum ParameterIndex : std::int32_t {
  kFres = 0,
  kResonance = 1,
  kQ = 2,
  kSweepTime = 3,
  kSweepRange = 4,
  kSweep = 5,
  kPan = 6,
  kMix = 7,
  kPoles = 1111,
  kFmin = 2000,
  kFmax = 2001,
  kFeedback = 3100,
};
