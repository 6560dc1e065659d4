// The sweep in time with a song: one whole cycle (bottom, top and back) lasts a note value at
// the host's tempo and meter, and while the transport plays the cycle's position is a
// function of the song position, so a render started at any bar sweeps from there as one
// started earlier does. Stopped, or told no tempo, the sweep runs on by itself at the last
// tempo it was told (120 BPM before any).
//
// Knows no framework: an adapter passes what its host says about the time at the start of
// each block, and gets where the cycle is then and how long it lasts in samples.
#pragma once

#include <cstdint>

#include "engine/zem.h"

namespace tempo_sync {

// One note value a cycle can last: either a number of quarter notes, or of bars (which
// follow the meter).
struct NoteValue {
  const char* name;  // as a host lists it and `zem render --set Sync=...` takes it
  double quarters;   // 0 for a bar count
  double bars;       // 0 for a note
};

// The note values, shortest first. Sync values count from 1; 0 is Off.
constexpr std::int32_t kNoteValueCount = 17;
const NoteValue& noteValueAt(std::int32_t sync);  // 1..kNoteValueCount; anything else: 1/4

// The Sync control's value as a note value's number, 0 (Off) to kNoteValueCount: rounded
// to the nearest whole number and held in range; NaN is Off.
std::int32_t syncIndexOf(float value);

// The number of the note value named `name` (case ignored), or -1; "Off" is 0.
std::int32_t syncIndexNamed(const char* name);

// What a host says about the time at the start of a block. Any field may be nonsense.
struct HostTime {
  bool playing = false;
  bool hasPosition = false;  // bar, beat and tick below are meant
  double bar = 1.0;          // the first bar is 1
  double beat = 1.0;         // within the bar, the first is 1
  double tick = 0.0;         // within the beat
  double ticksPerBeat = 0.0;
  double beatsPerBar = 0.0;     // the meter's numerator
  double beatType = 0.0;        // its denominator: the note value a beat lasts (4: a quarter)
  double beatsPerMinute = 0.0;  // beats of beatType; 0 when the host gives none
};

// Where the cycle is at a block's start, 0 <= phase < 1 (0 the bottom, 0.5 the top), and
// how many samples one cycle lasts.
struct Place {
  double phase;
  double samplesPerCycle;
};

class TempoSync {
 public:
  static constexpr double kTempoBeforeAny = 120.0;

  // The free run starts again at the bottom; the tempo and meter last known stay.
  void reset() { freePhase_ = 0.0; }

  // The place for a block of `frames` samples at `sampleRate` with note value `sync`
  // (1..kNoteValueCount) and moves on past the block. Plain arithmetic on the block, no
  // allocation, no call out.
  Place beginBlock(std::int32_t sync, const HostTime& time, double sampleRate,
                   std::uint32_t frames);

  double tempo() const { return beatsPerMinute_; }

 private:
  double beatsPerMinute_ = kTempoBeforeAny;
  double beatsPerBar_ = 4.0;
  double beatType_ = 4.0;
  double freePhase_ = 0.0;  // where the cycle is at the next block's start
};

// Moves a running sweep (Triangle or Sine) to `place`: its cutoff, its direction and its
// step size, so that its steps from here on follow a cycle of place.samplesPerCycle; the
// step countdown keeps its grid. A sweep that is off stays as it is.
void placeSweep(ZEM& zem, const Place& place);

// Where a running sweep left by itself is in its own cycle at the start of the next block,
// and how long that cycle lasts: what placeSweep would need to put another engine there.
// Gives false when the sweep does not run or its cycle has no length.
bool placeOf(const ZEM& zem, Place& place);

}  // namespace tempo_sync
