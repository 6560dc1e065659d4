// The sweep in time with a song: the cycle a note value lasts at a tempo and meter, measured
// on the cutoff's track; the sweep's place as a function of the song position; tempo
// changes, a stopped transport and whatever nonsense a host may send.
#include "engine/tempo_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "engine/sweep.h"
#include "params/parameter_index.h"
#include "tests/support/measured_period.h"

namespace {

constexpr double kRate = 44100.0;
constexpr double kTicksPerBeat = 1920.0;
constexpr std::uint32_t kBlock = 256;
constexpr float kTriangleValue = 0.5F;
constexpr float kSineValue = 0.9F;
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// A host's transport: a song position in beats moving on at the tempo, told as bar, beat
// and tick the way DPF passes it.
struct Transport {
  double beats = 0.0;  // since bar 1's first beat
  double bpm = 120.0;
  double beatsPerBar = 4.0;
  double beatType = 4.0;
  bool playing = true;

  tempo_sync::HostTime now() const {
    tempo_sync::HostTime time;
    time.playing = playing;
    time.hasPosition = true;
    const double bar = std::floor(beats / beatsPerBar);
    const double inBar = beats - bar * beatsPerBar;
    time.bar = bar + 1.0;
    time.beat = std::floor(inBar) + 1.0;
    time.tick = (inBar - std::floor(inBar)) * kTicksPerBeat;
    time.ticksPerBeat = kTicksPerBeat;
    time.beatsPerBar = beatsPerBar;
    time.beatType = beatType;
    time.beatsPerMinute = bpm;
    return time;
  }

  void advance(std::uint32_t frames, double rate) {
    if (playing) beats += frames * bpm / 60.0 / rate;
  }
};

// An engine whose sweep follows a transport, and the cutoff it holds at every sample.
struct SyncedEngine {
  ZEM zem;
  tempo_sync::TempoSync sync;
  double rate;

  explicit SyncedEngine(float sweepValue, double rate = kRate) : rate(rate) {
    zem.setSampleRate(rate);
    zem.setParameter(kSweep, sweepValue);
  }

  // One host block: the place from the transport, then the engine sample by sample.
  void block(std::int32_t note, Transport& transport, std::vector<float>& track) {
    tempo_sync::placeSweep(zem, sync.beginBlock(note, transport.now(), rate, kBlock));
    float in = 0.0F;
    float out1 = 0.0F;
    float out2 = 0.0F;
    float* inputs[] = {&in};
    float* outputs[] = {&out1, &out2};
    for (std::uint32_t i = 0; i < kBlock; ++i) {
      zem.processReplacing(inputs, outputs, 1);
      track.push_back(zem.fFreq);
    }
    transport.advance(kBlock, rate);
  }

  std::vector<float> play(std::int32_t note, Transport& transport, std::size_t frames) {
    std::vector<float> track;
    while (track.size() < frames) block(note, transport, track);
    return track;
  }
};

struct CycleCase {
  const char* name;
  const char* note;
  double bpm;
  double beatsPerBar;
  float sweep;
  double rate;
  double cycleSeconds;  // worked out by hand from the note, the tempo and the meter
};

class MeasuredCycle : public testing::TestWithParam<CycleCase> {};

TEST_P(MeasuredCycle, LastsTheNoteValueToWithinASample) {
  const CycleCase& c = GetParam();
  const std::int32_t note = tempo_sync::syncIndexNamed(c.note);
  ASSERT_GT(note, 0);
  SyncedEngine engine(c.sweep, c.rate);
  Transport transport;
  transport.bpm = c.bpm;
  transport.beatsPerBar = c.beatsPerBar;
  const double expected = c.cycleSeconds * c.rate;
  const std::vector<float> track =
      engine.play(note, transport, static_cast<std::size_t>(16.0 * expected));
  EXPECT_NEAR(zemtest::measuredPeriod(track, expected), expected, 1.0);
}

const CycleCase kCycleCases[] = {
    {"QuarterAt90In44", "1/4", 90.0, 4.0, kTriangleValue, kRate, 60.0 / 90.0},
    {"QuarterAt120In44", "1/4", 120.0, 4.0, kTriangleValue, kRate, 0.5},
    {"QuarterAt140In44", "1/4", 140.0, 4.0, kSineValue, kRate, 60.0 / 140.0},
    {"QuarterAt90In34", "1/4", 90.0, 3.0, kSineValue, kRate, 60.0 / 90.0},
    {"BarAt90In44", "1 bar", 90.0, 4.0, kSineValue, kRate, 4.0 * 60.0 / 90.0},
    {"BarAt120In34", "1 bar", 120.0, 3.0, kTriangleValue, kRate, 1.5},
    {"BarAt140In34", "1 bar", 140.0, 3.0, kSineValue, kRate, 3.0 * 60.0 / 140.0},
    {"BarAt120In44", "1 bar", 120.0, 4.0, kTriangleValue, kRate, 2.0},
    {"EighthTripletAt140", "1/8T", 140.0, 4.0, kTriangleValue, kRate, 60.0 / 140.0 / 3.0},
    {"DottedQuarterAt120In34", "1/4.", 120.0, 3.0, kSineValue, kRate, 0.75},
    {"HalfAt90At48k", "1/2", 90.0, 4.0, kSineValue, 48000.0, 2.0 * 60.0 / 90.0},
    {"SixteenthAt140At96k", "1/16", 140.0, 4.0, kTriangleValue, 96000.0, 0.25 * 60.0 / 140.0},
};
INSTANTIATE_TEST_SUITE_P(Notes, MeasuredCycle, testing::ValuesIn(kCycleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The largest difference between two stretches of cutoff tracks, in the largest change one
// step of the sweep makes in the first.
double largestGapInSteps(const std::vector<float>& a, const std::vector<float>& b,
                         std::size_t fromA, std::size_t length) {
  double step = 0.0;
  double gap = 0.0;
  for (std::size_t i = 0; i < length; ++i) {
    step = std::max(step, std::fabs(static_cast<double>(a[fromA + i + 1]) - a[fromA + i]));
    gap = std::max(gap, std::fabs(static_cast<double>(a[fromA + i]) - b[i]));
  }
  return gap / step;
}

struct StartCase {
  const char* name;
  const char* note;
  float sweep;
};

class LateStart : public testing::TestWithParam<StartCase> {};

// A render started at bar 5 sweeps, from bar 5 on, as one started at bar 1 does there. Each
// block starts where the song position says; within a block the engine's own steps run on,
// and its triangle turns a step or two late (it turns after passing a bound), so the two
// step grids, each starting at its own first sample, stay within a few steps of each other.
TEST_P(LateStart, SweepsFromBarFiveAsARenderFromBarOne) {
  const StartCase& c = GetParam();
  const std::int32_t note = tempo_sync::syncIndexNamed(c.note);
  const double bar = 4.0 * 0.5 * kRate;  // 4/4 at 120 BPM
  const auto fiveBars = static_cast<std::size_t>(5.0 * bar);

  SyncedEngine fromOne(c.sweep);
  Transport one;
  const std::vector<float> a = fromOne.play(note, one, 9 * static_cast<std::size_t>(bar));

  SyncedEngine fromFive(c.sweep);
  Transport five;
  five.beats = 16.0;
  const std::vector<float> b = fromFive.play(note, five, fiveBars);

  const auto barFour = static_cast<std::size_t>(4.0 * bar);
  EXPECT_LE(largestGapInSteps(a, b, barFour, fiveBars - kBlock), 4.0);
}

const StartCase kStartCases[] = {
    {"QuarterTriangle", "1/4", kTriangleValue},
    {"BarSine", "1 bar", kSineValue},
    {"FourBarsTriangle", "4 bars", kTriangleValue},
    {"DottedEighthSine", "1/8.", kSineValue},
};
INSTANTIATE_TEST_SUITE_P(Notes, LateStart, testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The cycle's place from the song position: bottom on the bar line, top half-way through.
TEST(TempoSync, PlaceIsAFunctionOfTheSongPosition) {
  struct Case {
    const char* note;
    double beats;
    double beatsPerBar;
    double phase;
  };
  const Case cases[] = {
      {"1 bar", 0.0, 4.0, 0.0}, {"1 bar", 2.0, 4.0, 0.5},    {"1 bar", 3.0, 3.0, 0.0},
      {"1 bar", 4.5, 3.0, 0.5}, {"4 bars", 6.0, 4.0, 0.375}, {"1/4", 7.25, 4.0, 0.25},
      {"1/4.", 3.0, 4.0, 0.0},  {"1/4T", 1.0, 4.0, 0.5},     {"8 bars", 40.0, 4.0, 0.25},
      {"1/2.", 10.5, 4.0, 0.5},
  };
  for (const Case& c : cases) {
    tempo_sync::TempoSync sync;
    Transport transport;
    transport.beats = c.beats;
    transport.beatsPerBar = c.beatsPerBar;
    const auto place =
        sync.beginBlock(tempo_sync::syncIndexNamed(c.note), transport.now(), kRate, kBlock);
    EXPECT_NEAR(place.phase, c.phase, 1e-12) << c.note << " at beat " << c.beats;
  }
}

// A tempo change moves the cycle's length from the next block on, and the place keeps
// following the song position the host reports.
TEST(TempoSync, FollowsATempoChangeFromTheNextBlock) {
  const std::int32_t bar = tempo_sync::syncIndexNamed("1 bar");
  tempo_sync::TempoSync sync;
  Transport transport;
  for (int i = 0; i < 100; ++i) {
    sync.beginBlock(bar, transport.now(), kRate, kBlock);
    transport.advance(kBlock, kRate);
  }
  transport.bpm = 140.0;
  const auto place = sync.beginBlock(bar, transport.now(), kRate, kBlock);
  EXPECT_DOUBLE_EQ(place.samplesPerCycle, 4.0 * 60.0 / 140.0 * kRate);
  EXPECT_NEAR(place.phase, std::fmod(transport.beats, 4.0) / 4.0, 1e-12);
  EXPECT_DOUBLE_EQ(sync.tempo(), 140.0);
}

// Stopped, the cycle runs on by itself at the tempo last told; before any, at 120 BPM.
TEST(TempoSync, RunsFreeWhenStoppedAtTheLastTempo) {
  struct Case {
    const char* name;
    double toldBpm;  // while playing first; 0: never played
    double stoppedBpm;
    double expectedBpm;
  };
  const Case cases[] = {
      {"never told", 0.0, 0.0, 120.0},
      {"told 90, then nothing", 90.0, 0.0, 90.0},
      {"told 90, then NaN", 90.0, kNan, 90.0},
      {"stopped host saying 140", 90.0, 140.0, 140.0},
  };
  const std::int32_t quarter = tempo_sync::syncIndexNamed("1/4");
  for (const Case& c : cases) {
    tempo_sync::TempoSync sync;
    Transport transport;
    if (c.toldBpm > 0.0) {
      transport.bpm = c.toldBpm;
      transport.beats = 1.25;
      sync.beginBlock(quarter, transport.now(), kRate, kBlock);
    }
    tempo_sync::HostTime stopped;
    stopped.beatsPerMinute = c.stoppedBpm;
    const auto first = sync.beginBlock(quarter, stopped, kRate, kBlock);
    const auto second = sync.beginBlock(quarter, stopped, kRate, kBlock);
    const double cycle = 60.0 / c.expectedBpm * kRate;
    EXPECT_DOUBLE_EQ(first.samplesPerCycle, cycle) << c.name;
    const double moved = second.phase - first.phase;
    EXPECT_NEAR(moved - std::floor(moved), kBlock / cycle, 1e-9) << c.name;
  }
}

// The place and length stay usable whatever the host says.
TEST(TempoSync, HoldsAgainstNonsenseFromTheHost) {
  struct Case {
    const char* name;
    tempo_sync::HostTime time;
  };
  auto time = [](double bar, double beat, double tick, double tpb, double bpb, double type,
                 double bpm) {
    tempo_sync::HostTime t;
    t.playing = true;
    t.hasPosition = true;
    t.bar = bar;
    t.beat = beat;
    t.tick = tick;
    t.ticksPerBeat = tpb;
    t.beatsPerBar = bpb;
    t.beatType = type;
    t.beatsPerMinute = bpm;
    return t;
  };
  const Case cases[] = {
      {"tempo 0", time(1, 1, 0, 1920, 4, 4, 0)},
      {"tempo NaN", time(1, 1, 0, 1920, 4, 4, kNan)},
      {"tempo huge", time(1, 1, 0, 1920, 4, 4, 1e300)},
      {"tempo negative", time(1, 1, 0, 1920, 4, 4, -120)},
      {"negative bar", time(-7, 2, 100, 1920, 4, 4, 120)},
      {"largest bar", time(2147483647.0, 4, 1919, 1920, 4, 4, 120)},
      {"NaN tick", time(3, 1, kNan, 1920, 4, 4, 120)},
      {"infinite beat", time(3, kInf, 0, 1920, 4, 4, 120)},
      {"no ticks per beat", time(3, 1, 500, 0, 4, 4, 120)},
      {"meter 0/0", time(3, 1, 0, 1920, 0, 0, 120)},
      {"meter NaN", time(3, 1, 0, 1920, kNan, kNan, 120)},
      {"meter huge", time(3, 1, 0, 1920, 1e30, 1e30, 120)},
  };
  for (const Case& c : cases) {
    for (std::int32_t note = 1; note <= tempo_sync::kNoteValueCount; ++note) {
      tempo_sync::TempoSync sync;
      for (double rate : {kRate, 0.0, kNan, 1e12}) {
        const auto place = sync.beginBlock(note, c.time, rate, kBlock);
        EXPECT_TRUE(place.phase >= 0.0 && place.phase < 1.0) << c.name;
        EXPECT_TRUE(std::isfinite(place.samplesPerCycle) && place.samplesPerCycle >= 102.0)
            << c.name;
      }
      ZEM zem;
      zem.setParameter(kSweep, kSineValue);
      tempo_sync::placeSweep(zem, sync.beginBlock(note, c.time, kRate, kBlock));
      EXPECT_TRUE(std::isfinite(zem.fFreq) && std::isfinite(zem.fG1)) << c.name;
    }
  }
}

// The note values by name, and the control's value as a note value.
TEST(TempoSync, NamesAndValues) {
  EXPECT_EQ(tempo_sync::syncIndexNamed("Off"), 0);
  EXPECT_EQ(tempo_sync::syncIndexNamed("off"), 0);
  EXPECT_EQ(tempo_sync::syncIndexNamed("1 BAR"), tempo_sync::syncIndexNamed("1 bar"));
  EXPECT_EQ(tempo_sync::syncIndexNamed("1/3"), -1);
  EXPECT_EQ(tempo_sync::syncIndexNamed(nullptr), -1);
  for (const char* name : {"1/16", "1/8", "1/4", "1/2", "1 bar", "2 bars", "4 bars", "8 bars",
                           "1/8T", "1/8.", "1/4T", "1/4.", "1/16T", "1/2."}) {
    const std::int32_t index = tempo_sync::syncIndexNamed(name);
    ASSERT_GT(index, 0) << name;
    EXPECT_STREQ(tempo_sync::noteValueAt(index).name, name);
  }
  struct Case {
    float value;
    std::int32_t index;
  };
  const Case cases[] = {
      {0.0F, 0},   {0.49F, 0},  {0.5F, 1},  {7.6F, 8},
      {17.0F, 17}, {1e30F, 17}, {-3.0F, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) EXPECT_EQ(tempo_sync::syncIndexOf(c.value), c.index) << c.value;
  // Longer names lie later: the list runs from the shortest note value to the longest.
  tempo_sync::TempoSync sync;
  tempo_sync::HostTime time;
  double previous = 0.0;
  for (std::int32_t note = 1; note <= tempo_sync::kNoteValueCount; ++note) {
    const double length = sync.beginBlock(note, time, kRate, 0).samplesPerCycle;
    EXPECT_GT(length, previous) << tempo_sync::noteValueAt(note).name;
    previous = length;
  }
}

// What placeOf reads from an engine is where placeSweep put it.
TEST(TempoSync, PlaceOfReadsBackAPlacedSweep) {
  for (float sweepValue : {kTriangleValue, kSineValue}) {
    for (double phase : {0.0, 0.1, 0.3, 0.5, 0.55, 0.8, 0.99}) {
      ZEM zem;
      zem.setParameter(kSweep, sweepValue);
      const tempo_sync::Place placed{phase, 20000.0};
      tempo_sync::placeSweep(zem, placed);
      tempo_sync::Place read{};
      ASSERT_TRUE(tempo_sync::placeOf(zem, read));
      EXPECT_NEAR(read.samplesPerCycle, placed.samplesPerCycle, 0.5) << sweepValue;
      const double gap = std::fabs(read.phase - phase);
      EXPECT_LT(std::min(gap, 1.0 - gap), 1e-4) << sweepValue << " at " << phase;
    }
  }
  ZEM off;
  off.setParameter(kSweep, 0.0F);
  tempo_sync::Place read{};
  EXPECT_FALSE(tempo_sync::placeOf(off, read));
}

}  // namespace
