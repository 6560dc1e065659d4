#include "params/edition_parameters.h"

#include <array>
#include <cmath>

#include "engine/program.h"
#include "engine/tempo_sync.h"
#include "params/parameter_index.h"

namespace edition {

namespace {

constexpr std::array<ParameterInfo, kParameterCount> kInfo{{
    {"Fres", "fres", "", 0.0F, 1.0F},
    {"Resonance", "resonance", "", 0.0F, 1.0F},
    {"Q", "q", "", 0.0F, 1.0F},
    {"SweepTime", "sweep_time", "", 0.0F, 1.0F},
    {"SweepRange", "sweep_range", "", 0.0F, 1.0F},
    {"SWEEP", "sweep", "", 0.0F, 1.0F},
    {"PAN", "pan", "", 0.0F, 1.0F},
    {"MIX", "mix", "", 0.0F, 1.0F},
    {"Poles", "poles", "", kFourPolesValue, kTwoPolesValue},
    {"Input", "input", "dB", kLowestInputDb, kHighestInputDb},
    {"Sync", "sync", "", kSyncOffValue, static_cast<float>(tempo_sync::kNoteValueCount)},
    {"Stereo", "stereo", "°", 0.0F, kHighestStereoDegrees},
}};

constexpr std::array<std::int32_t, kParameterCount> kEngineIndex{
    ::kFres, ::kResonance, ::kQ, ::kSweepTime, ::kSweepRange, ::kSweep, ::kPan, ::kMix, ::kPoles,
    -1,      -1,           -1};

// How close to its default a value snaps to it, as a share of the parameter's range.
constexpr double kDefaultSnap = 1e-6;

constexpr double kDecibelsPerFactorOfTen = 20.0;

}  // namespace

const ParameterInfo& infoOf(std::uint32_t parameter) {
  return kInfo[parameter < kParameterCount ? parameter : 0];
}

float defaultOf(std::uint32_t parameter) {
  static const ZEMProgram program0;
  switch (parameter) {
    case kFres:
      return program0.fFres;
    case kResonance:
      return program0.fResonance;
    case kQ:
      return program0.fQ;
    case kSweepTime:
      return program0.fSweepTime;
    case kSweepRange:
      return program0.fSweepRange;
    case kSweep:
      return program0.fSweep;
    case kPan:
      return program0.fPan;
    case kMix:
      return program0.fMix;
    case kPoles:
      return program0.fPoles;
    case kInput:
      return kDefaultInputDb;
    case kStereo:
      return kDefaultStereoDegrees;
    default:
      return kSyncOffValue;
  }
}

float heldValue(std::uint32_t parameter, float value, float previous) {
  if (parameter >= kParameterCount || !std::isfinite(value)) return previous;
  const ParameterInfo& info = kInfo[parameter];
  if (value < info.lowest) value = info.lowest;
  if (value > info.highest) value = info.highest;
  const float def = defaultOf(parameter);
  const double snap = kDefaultSnap * (static_cast<double>(info.highest) - info.lowest);
  if (std::fabs(static_cast<double>(value) - def) <= snap) return def;
  // Unity input gain, which leaves the input untouched, snaps likewise.
  if (parameter == kInput && std::fabs(static_cast<double>(value)) <= snap) return 0.0F;
  return value;
}

std::int32_t engineIndexOf(std::uint32_t parameter) {
  return parameter < kParameterCount ? kEngineIndex[parameter] : -1;
}

Values defaultValues() {
  Values values{};
  for (std::uint32_t p = 0; p < kParameterCount; ++p) values[p] = defaultOf(p);
  return values;
}

ZEMSettings settingsOf(const Values& values) {
  return {values[kFres],  values[kResonance], values[kQ],   values[kSweepTime], values[kSweepRange],
          values[kSweep], values[kPan],       values[kMix], values[kPoles]};
}

float inputGainOf(float db) {
  return static_cast<float>(std::pow(10.0, static_cast<double>(db) / kDecibelsPerFactorOfTen));
}

void applyTo(OrderFreeZEM& engine, const Values& values) {
  engine.setInputGain(inputGainOf(values[kInput]));
  engine.apply(settingsOf(values));
}

}  // namespace edition
