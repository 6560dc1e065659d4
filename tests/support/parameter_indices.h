// The parameter indices as a host knows them, the eight host parameters and the internal
// ones the effect also answers, and the values that select the sweep waveform and order. Written
// down here, apart from the effect's own code, so that tests through the binary check the indices
// rather than share them.
#pragma once

#include "host/aeffect.h"

namespace zemtest::param {

constexpr vst::int32 kFres = 0;
constexpr vst::int32 kResonance = 1;
constexpr vst::int32 kQ = 2;
constexpr vst::int32 kSweepTime = 3;
constexpr vst::int32 kSweepRange = 4;
constexpr vst::int32 kSweep = 5;
constexpr vst::int32 kPan = 6;
constexpr vst::int32 kMix = 7;
constexpr vst::int32 kPoles = 1111;
constexpr vst::int32 kFmin = 2000;
constexpr vst::int32 kFmax = 2001;
constexpr vst::int32 kFeedback = 3100;

// Values that select a waveform (SWEEP) or a filter order (the internal pole index).
constexpr float kSweepOff = 0.0F;
constexpr float kTriangle = 0.5F;
constexpr float kSine = 0.9F;
constexpr float kFourPoles = 0.0F;
constexpr float kTwoPoles = 1.0F;

}  // namespace zemtest::param
