#include "engine/tempo_sync.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "engine/sweep.h"

namespace tempo_sync {

namespace {

constexpr double kThird = 1.0 / 3.0;

constexpr std::array<NoteValue, kNoteValueCount> kNoteValues{{
    {"1/16T", 0.25 * 2.0 * kThird, 0.0},
    {"1/16", 0.25, 0.0},
    {"1/8T", 0.5 * 2.0 * kThird, 0.0},
    {"1/16.", 0.375, 0.0},
    {"1/8", 0.5, 0.0},
    {"1/4T", 2.0 * kThird, 0.0},
    {"1/8.", 0.75, 0.0},
    {"1/4", 1.0, 0.0},
    {"1/2T", 4.0 * kThird, 0.0},
    {"1/4.", 1.5, 0.0},
    {"1/2", 2.0, 0.0},
    {"1/2.", 3.0, 0.0},
    {"1 bar", 0.0, 1.0},
    {"2 bars", 0.0, 2.0},
    {"4 bars", 0.0, 4.0},
    {"8 bars", 0.0, 8.0},
    {"16 bars", 0.0, 16.0},
}};
constexpr std::int32_t kQuarterNote = 8;

// What a host may say and still be believed; outside these, the last value believed holds.
constexpr double kSlowestTempo = 1.0;
constexpr double kFastestTempo = 1000.0;
constexpr double kMostBeatsPerBar = 64.0;
constexpr double kLongestBeat = 1.0;    // a whole note
constexpr double kShortestBeat = 64.0;  // a 64th
constexpr double kLowestRate = 1000.0;
constexpr double kHighestRate = 1000000.0;
constexpr double kSecondsPerMinute = 60.0;
constexpr double kQuartersPerWhole = 4.0;

// The sweep steps every 51 samples; a cycle shorter than two steps cannot be drawn.
constexpr double kSamplesPerStep = sweep::kSamplesBetweenSteps + 1;
// A new engine waits longer before its first step than between steps.
constexpr double kLongestCountdown = 1000.0;
constexpr double kShortestCycle = 2.0 * kSamplesPerStep;
// The sine's phase runs from one turning point to the other in one cycle.
constexpr double kSinePhaseSpan = sweep::kPhaseTurnHigh - sweep::kPhaseTurnLow;

bool believable(double value, double lowest, double highest) {
  return value >= lowest && value <= highest;  // false for NaN
}

// The fraction of x / length past the last whole number, for any sign of x.
double fractionOf(double x, double length) {
  const double ratio = x / length;
  const double fraction = ratio - std::floor(ratio);
  return fraction >= 0.0 && fraction < 1.0 ? fraction : 0.0;  // 1.0 by rounding, or NaN
}

char lower(char c) {
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool sameName(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

}  // namespace

const NoteValue& noteValueAt(std::int32_t sync) {
  if (sync < 1 || sync > kNoteValueCount) sync = kQuarterNote;
  return kNoteValues[static_cast<std::size_t>(sync - 1)];
}

std::int32_t syncIndexOf(float value) {
  if (!(value >= 0.5F)) return 0;  // NaN too
  if (value >= static_cast<float>(kNoteValueCount)) return kNoteValueCount;
  return static_cast<std::int32_t>(std::lround(value));
}

std::int32_t syncIndexNamed(const char* name) {
  if (name == nullptr) return -1;
  if (sameName(name, "Off")) return 0;
  for (std::int32_t i = 0; i < kNoteValueCount; ++i) {
    if (sameName(name, kNoteValues[static_cast<std::size_t>(i)].name)) return i + 1;
  }
  return -1;
}

Place TempoSync::beginBlock(std::int32_t sync, const HostTime& time, double sampleRate,
                            std::uint32_t frames) {
  if (believable(time.beatsPerMinute, kSlowestTempo, kFastestTempo))
    beatsPerMinute_ = time.beatsPerMinute;
  if (believable(time.beatsPerBar, 1.0, kMostBeatsPerBar)) beatsPerBar_ = time.beatsPerBar;
  if (believable(time.beatType, kLongestBeat, kShortestBeat)) beatType_ = time.beatType;
  const double rate =
      believable(sampleRate, kLowestRate, kHighestRate) ? sampleRate : zem_info::kNominalRate;

  // The cycle's length in beats, and in samples at the tempo.
  const NoteValue& note = noteValueAt(sync);
  const double quartersPerBeat = kQuartersPerWhole / beatType_;
  const double cycleBeats =
      note.bars > 0.0 ? note.bars * beatsPerBar_ : note.quarters / quartersPerBeat;
  const double samplesPerCycle =
      std::max(kShortestCycle, cycleBeats * kSecondsPerMinute / beatsPerMinute_ * rate);

  double phase = freePhase_;
  if (time.playing && time.hasPosition) {
    // The song position in beats since bar 1's first beat.
    const double tickFraction = time.ticksPerBeat > 0.0 ? time.tick / time.ticksPerBeat : 0.0;
    const double beats = (time.bar - 1.0) * beatsPerBar_ + (time.beat - 1.0) + tickFraction;
    if (std::isfinite(beats)) phase = fractionOf(beats, cycleBeats);
  }
  freePhase_ = fractionOf(phase * samplesPerCycle + static_cast<double>(frames), samplesPerCycle);
  return {phase, samplesPerCycle};
}

void placeSweep(ZEM& zem, const Place& place) {
  if (!zem.sweepRuns()) return;
  if (!(place.samplesPerCycle >= kShortestCycle) || !std::isfinite(place.samplesPerCycle)) return;
  const double steps = place.samplesPerCycle / kSamplesPerStep;  // steps in one cycle

  // The cutoff holds until the next step what the step before it set, and the next step
  // comes after the countdown runs out.
  const double countdown = std::clamp<double>(zem.sweepCount, 0.0, kLongestCountdown);
  const double held = fractionOf(place.phase * place.samplesPerCycle + countdown - kSamplesPerStep,
                                 place.samplesPerCycle);
  const double next = fractionOf(held * steps + 1.0, steps);
  const double low = zem.fMin;
  const double range = static_cast<double>(zem.fMax) - low;

  if (zem.sweepMode == sweep::kTriangle) {
    const auto delta = static_cast<float>(2.0 * range / steps);
    const double shape = held < 0.5 ? 2.0 * held : 2.0 - 2.0 * held;
    zem.fTriDelta = delta;
    zem.fTriStep = next < 0.5 ? delta : -delta;
    zem.fFreq = static_cast<float>(low + range * shape);
  } else {
    const auto delta = static_cast<float>(kSinePhaseSpan / steps);
    zem.fSinDelta = delta;
    zem.fSinStep = delta;
    zem.fPhase = static_cast<float>(sweep::kPhaseTurnLow + kSinePhaseSpan * held);
    zem.fFreq = static_cast<float>(low + range * CosTable[sweep::cosIndex(zem.fPhase)]);
  }
  zem.redesignAfterMove();
}

bool placeOf(const ZEM& zem, Place& place) {
  if (!zem.sweepRuns()) return false;
  const double low = zem.fMin;
  const double range = static_cast<double>(zem.fMax) - low;
  double held = 0.0;
  double steps = 0.0;
  if (zem.sweepMode == sweep::kTriangle) {
    const double delta = std::fabs(static_cast<double>(zem.fTriDelta));
    if (!(range > 0.0) || !(delta > 0.0)) return false;
    steps = 2.0 * range / delta;
    const double shape = std::clamp((static_cast<double>(zem.fFreq) - low) / range, 0.0, 1.0);
    held = zem.fTriStep > 0.0F ? 0.5 * shape : 1.0 - 0.5 * shape;
  } else {
    const double delta = std::fabs(static_cast<double>(zem.fSinDelta));
    if (!(delta > 0.0)) return false;
    steps = kSinePhaseSpan / delta;
    const double along = std::clamp(
        (static_cast<double>(zem.fPhase) - sweep::kPhaseTurnLow) / kSinePhaseSpan, 0.0, 1.0);
    held = zem.fSinStep > 0.0F ? along : 1.0 - along;
  }
  const double samplesPerCycle = steps * kSamplesPerStep;
  if (!std::isfinite(samplesPerCycle) || samplesPerCycle < kShortestCycle) return false;
  const double countdown = std::clamp<double>(zem.sweepCount, 0.0, kLongestCountdown);
  place = {fractionOf(held * samplesPerCycle + kSamplesPerStep - countdown, samplesPerCycle),
           samplesPerCycle};
  return true;
}

}  // namespace tempo_sync
