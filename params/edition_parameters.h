// The parameters every edition shows its host, in this order: the eight of the VST 1.0
// library with the same names and 0..1 meanings, the filter order it keeps at index 1111,
// and the input gain before the filter. The first nine are the engine's settings
// (engine/order_free_zem.h).
#pragma once

#include <array>
#include <cstdint>

#include "engine/order_free_zem.h"
#include "params/modes.h"

namespace edition {

enum Parameter : std::uint32_t {
  kFres,
  kResonance,
  kQ,
  kSweepTime,
  kSweepRange,
  kSweep,
  kPan,
  kMix,
  kPoles,
  kInput,
  kParameterCount
};

// What the editions report back, read-only, after the controls: the cutoff the sweep has
// reached (Hz), and whether any output sample was held at the limiter's ±1 in the last
// kLimiterHoldSeconds (0 or 1). Hosts neither save nor automate them.
enum Output : std::uint32_t { kCutoffNow = kParameterCount, kLimiterHeld, kReportedCount };
constexpr double kLimiterHoldSeconds = 0.3;
constexpr float kHighestReportedHz = 22050.0F;

// The SWEEP values an edition names, and the two filter orders: the library's own.
using ::kFourPolesValue;
using ::kSweepOffValue;
using ::kSweepSineValue;
using ::kSweepTriangleValue;
using ::kTwoPolesValue;

constexpr float kLowestInputDb = -36.0F;
constexpr float kHighestInputDb = 12.0F;

struct ParameterInfo {
  const char* name;    // as the host lists it
  const char* symbol;  // the stable key sessions and LV2 ports use
  const char* unit;
  float lowest;
  float highest;
};

const ParameterInfo& infoOf(std::uint32_t parameter);

// Program 0's value of the VST 1.0 library; 0 dB for Input.
float defaultOf(std::uint32_t parameter);

// A host's value made safe: held within the range; within a millionth of the range of the
// default it is the default (hosts round-trip values through their own normalisation);
// NaN or infinity leave the previous value.
float heldValue(std::uint32_t parameter, float value, float previous);

// The VST 1.0 parameter index of a parameter of the engine; Input has none.
std::int32_t engineIndexOf(std::uint32_t parameter);

// A value for every parameter, in parameter order.
using Values = std::array<float, kParameterCount>;

// Every parameter at its default.
Values defaultValues();

// The engine's part of a set of values, and the factor Input's decibels scale the input by.
ZEMSettings settingsOf(const Values& values);
float inputGainOf(float db);

// Hands a whole set of values (each already held by heldValue) to an engine.
void applyTo(OrderFreeZEM& engine, const Values& values);

}  // namespace edition
