// The parameters every edition shows its host, in this order: the eight of the VST 1.0
// library with the same names and 0..1 meanings, the filter order it keeps at index 1111,
// the input gain before the filter, the note value the sweep follows at the host's tempo,
// and (ZEM Stereo only) the right channel's sweep offset. The first nine are the engine's
// settings (engine/order_free_zem.h); the rest never reach the engine.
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
  kSync,
  kStereo,
  kParameterCount
};

// The mono edition shows every control before Stereo.
constexpr std::uint32_t kMonoParameterCount = kStereo;
// The ten controls the editions had before Sync, which sessions long recorded cover.
constexpr std::uint32_t kControlsBeforeSync = kSync;

// What the editions report back, read-only, after all of their controls: the cutoff the
// sweep has reached (Hz), and whether any output sample was held at the limiter's ±1 in the
// last kLimiterHoldSeconds (0 or 1). Hosts neither save nor automate them. The numbers are
// the mono edition's; ZEM Stereo's come one later, after its Stereo (reportedIndex).
enum Output : std::uint32_t { kCutoffNow = kMonoParameterCount, kLimiterHeld, kReportedCount };
constexpr double kLimiterHoldSeconds = 0.3;
// How often at most the editions refresh what they report: more than a host's meters or a
// window show, far less than every sample of a block of one.
constexpr double kReportsPerSecond = 200.0;
constexpr float kHighestReportedHz = 22050.0F;

// An edition's controls, and where a report lies among its parameters.
constexpr std::uint32_t controlsShown(bool stereo) {
  return stereo ? kParameterCount : kMonoParameterCount;
}
constexpr std::uint32_t reportedIndex(bool stereo, Output output) {
  return output - kMonoParameterCount + controlsShown(stereo);
}
constexpr std::uint32_t reportedCount(bool stereo) {
  return reportedIndex(stereo, kReportedCount);
}

// The SWEEP values an edition names, and the two filter orders: the library's own.
using ::kFourPolesValue;
using ::kSweepOffValue;
using ::kSweepSineValue;
using ::kSweepTriangleValue;
using ::kTwoPolesValue;

constexpr float kLowestInputDb = -36.0F;
constexpr float kHighestInputDb = 12.0F;
// Input at the default settings: a track peaking at -1 dBFS (speech, a chord, pink noise)
// stays clear of the limiter with a few decibels to spare.
constexpr float kDefaultInputDb = -18.0F;

// Sync: Off, or a note value of engine/tempo_sync.h by its number.
constexpr float kSyncOffValue = 0.0F;

constexpr float kHighestStereoDegrees = 180.0F;
constexpr float kDefaultStereoDegrees = 90.0F;

struct ParameterInfo {
  const char* name;    // as the host lists it
  const char* symbol;  // the stable key sessions and LV2 ports use
  const char* unit;
  float lowest;
  float highest;
};

const ParameterInfo& infoOf(std::uint32_t parameter);

// Program 0's value of the VST 1.0 library; kDefaultInputDb for Input, Sync Off, and
// kDefaultStereoDegrees.
float defaultOf(std::uint32_t parameter);

// A host's value made safe: held within the range; within a millionth of the range of the
// default it is the default (hosts round-trip values through their own normalisation), and
// likewise an Input within that of 0 dB is 0 dB;
// NaN or infinity leave the previous value.
float heldValue(std::uint32_t parameter, float value, float previous);

// The VST 1.0 parameter index of a parameter of the engine; Input, Sync and Stereo have none.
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
