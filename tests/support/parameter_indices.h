// The parameter indices as a host knows them, the eight host parameters and the internal
// ones the effect also answers, and the values that select the sweep waveform and order. Written
// down here, apart from the effect's own code, so that tests through the binary check the indices
// rather than share them.
#pragma once

#include <cstdint>

namespace zemtest::param {

constexpr std::int32_t kFres = 0;
constexpr std::int32_t kResonance = 1;
constexpr std::int32_t kQ = 2;
constexpr std::int32_t kSweepTime = 3;
constexpr std::int32_t kSweepRange = 4;
constexpr std::int32_t kSweep = 5;
constexpr std::int32_t kPan = 6;
constexpr std::int32_t kMix = 7;
constexpr std::int32_t kPoles = 1111;
constexpr std::int32_t kFmin = 2000;
constexpr std::int32_t kFmax = 2001;
constexpr std::int32_t kFeedback = 3100;

// Values that select a waveform (SWEEP) or a filter order (the internal pole index).
constexpr float kSweepOff = 0.0F;
constexpr float kTriangle = 0.5F;
constexpr float kSine = 0.9F;
constexpr float kFourPoles = 0.0F;
constexpr float kTwoPoles = 1.0F;

}  // namespace zemtest::param
