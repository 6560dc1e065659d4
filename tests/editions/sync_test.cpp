// Sync through the built plug-ins, as hosts with a transport drive them: the CLAP host
// passing its transport with every process call, the LV2 host telling a time:Position
// before every block, the VST3 host passing a process context with every call. The sweep's cycle
// lasts the note value at the tempo and meter, the sweep's place follows the song position, a tempo
// change is followed, a stopped transport runs free at the tempo last told, and with Sync Off the
// time changes nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/tempo_sync.h"
#include "params/edition_parameters.h"
#include "tests/editions/sync_hosts.h"
#include "tests/support/measured_period.h"
#include "tests/support/signals.h"

namespace {

using zemtest::Format;
using zemtest::levelTolerance;
using zemtest::Stereo;
using zemtest::Transport;

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// A steady tone under the sweep: its level at the output rises and falls as the resonant
// peak passes, once a cycle.
std::vector<float> tone(std::size_t frames) {
  std::vector<float> samples(frames);
  for (std::size_t i = 0; i < frames; ++i)
    samples[i] = 0.25F * static_cast<float>(std::sin(2.0 * kPi * 700.0 * i / kRate));
  return samples;
}

std::vector<float> powerOf(const std::vector<float>& samples, std::size_t from = 0) {
  std::vector<float> power;
  for (std::size_t i = from; i < samples.size(); ++i) power.push_back(samples[i] * samples[i]);
  return power;
}

float syncValue(const char* note) {
  return static_cast<float>(tempo_sync::syncIndexNamed(note));
}

// Sweeping more widely and sharply than the default, so that the level swings clearly.
void setSweep(zemtest::TimedEdition& edition, const char* note) {
  edition.set(edition::kResonance, 0.8);
  edition.set(edition::kSweepRange, 0.6);
  edition.set(edition::kSync, syncValue(note));
}

double beatsPerSecond(double bpm) {
  return bpm / 60.0;
}

struct CycleCase {
  const char* name;
  const char* note;
  double bpm;
  int beatsPerBar;
  double cycleBeats;
};

class SyncedCycle : public testing::TestWithParam<std::tuple<Format, CycleCase>> {};

TEST_P(SyncedCycle, LastsTheNoteValueAtTheTempo) {
  const auto& [format, c] = GetParam();
  auto edition = zemtest::openTimed(format);
  ASSERT_NE(edition, nullptr);
  setSweep(*edition, c.note);
  Transport transport;
  transport.bpm = c.bpm;
  transport.beatsPerBar = c.beatsPerBar;
  const double cycle = c.cycleBeats / beatsPerSecond(c.bpm) * kRate;
  const Stereo out = edition->render(tone(static_cast<std::size_t>(12 * cycle)), &transport);
  EXPECT_NEAR(zemtest::measuredPeriod(powerOf(out.left), cycle), cycle, levelTolerance(cycle))
      << zemtest::formatName(format) << " " << c.name;
}

const CycleCase kCycles[] = {
    {"quarter_at_90", "1/4", 90.0, 4, 1.0},        {"quarter_at_120", "1/4", 120.0, 4, 1.0},
    {"quarter_at_140", "1/4", 140.0, 4, 1.0},      {"bar_at_90_in_4_4", "1 bar", 90.0, 4, 4.0},
    {"bar_at_120_in_3_4", "1 bar", 120.0, 3, 3.0}, {"bar_at_140_in_3_4", "1 bar", 140.0, 3, 3.0},
    {"half_at_140_in_3_4", "1/2", 140.0, 3, 2.0},
};

INSTANTIATE_TEST_SUITE_P(Notes, SyncedCycle,
                         testing::Combine(testing::ValuesIn(zemtest::kTimedFormats),
                                          testing::ValuesIn(kCycles)),
                         [](const auto& info) {
                           return std::string(zemtest::formatName(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).name;
                         });

// The output's level in windows of 1024 samples, from `from` on.
std::vector<double> levels(const std::vector<float>& samples, std::size_t from) {
  constexpr std::size_t kWindow = 1024;
  std::vector<double> out;
  for (std::size_t start = from; start + kWindow <= samples.size(); start += kWindow) {
    double sum = 0.0;
    for (std::size_t i = start; i < start + kWindow; ++i) sum += samples[i] * samples[i];
    out.push_back(std::sqrt(sum / kWindow));
  }
  return out;
}

// The largest difference between two level tracks, relative to the first's level there,
// leaving out the first window (the second render's filter starts empty).
double largestLevelGap(const std::vector<double>& a, const std::vector<double>& b) {
  double gap = 0.0;
  for (std::size_t i = 1; i < std::min(a.size(), b.size()); ++i)
    gap = std::max(gap, std::fabs(a[i] - b[i]) / a[i]);
  return gap;
}

class SyncedPlace : public testing::TestWithParam<Format> {};

// Rendered from bar 5 the sweep is, from bar 5 on, where it is in a render from bar 1: the
// level of noise through it, window by window, within a fifth (a few sweep steps where it
// changes fastest). Running free, the two sweeps start at their own first samples and the
// levels lie far apart.
TEST_P(SyncedPlace, FromBarFiveAsFromBarOne) {
  const Format format = GetParam();
  const auto bar = static_cast<std::size_t>(4.0 / beatsPerSecond(120.0) * kRate);
  const std::vector<float> input = zemtest::noise(9 * bar, 0.1F, 11);
  const std::vector<float> fromFive(input.begin() + static_cast<std::ptrdiff_t>(4 * bar),
                                    input.end());
  for (const char* note : {"1 bar", "2 bars", "1/4."}) {
    auto one = zemtest::openTimed(format);
    auto five = zemtest::openTimed(format);
    ASSERT_TRUE(one && five);
    setSweep(*one, note);
    setSweep(*five, note);
    Transport atOne;
    Transport atFive;
    atFive.beats = 16.0;
    const Stereo a = one->render(input, &atOne);
    const Stereo b = five->render(fromFive, &atFive);
    EXPECT_LT(largestLevelGap(levels(a.left, 4 * bar), levels(b.left, 0)), 0.2)
        << zemtest::formatName(format) << " " << note;
  }
  auto one = zemtest::openTimed(format);
  auto five = zemtest::openTimed(format);
  ASSERT_TRUE(one && five);
  setSweep(*one, "Off");
  setSweep(*five, "Off");
  Transport atOne;
  Transport atFive;
  atFive.beats = 16.0;
  const Stereo a = one->render(input, &atOne);
  const Stereo b = five->render(fromFive, &atFive);
  EXPECT_GT(largestLevelGap(levels(a.left, 4 * bar), levels(b.left, 0)), 1.0)
      << "running free, the two renders should sweep apart";
}

// From the block after the tempo changes, the cycle lasts the note value at the new tempo.
TEST_P(SyncedPlace, FollowsATempoChange) {
  const Format format = GetParam();
  auto edition = zemtest::openTimed(format);
  ASSERT_NE(edition, nullptr);
  setSweep(*edition, "1/4");
  Transport transport;
  transport.bpm = 120.0;
  edition->render(tone(2 * static_cast<std::size_t>(kRate)), &transport);
  transport.bpm = 140.0;
  const double cycle = kRate / beatsPerSecond(140.0);
  const Stereo after = edition->render(tone(static_cast<std::size_t>(12 * cycle)), &transport);
  EXPECT_NEAR(zemtest::measuredPeriod(powerOf(after.left), cycle), cycle, levelTolerance(cycle));
}

// Stopped, the sweep runs on at the tempo it was last told; with no tempo ever, at 120 BPM.
TEST_P(SyncedPlace, RunsFreeWhenStopped) {
  const Format format = GetParam();
  auto told = zemtest::openTimed(format);
  ASSERT_NE(told, nullptr);
  setSweep(*told, "1/4");
  Transport transport;
  transport.bpm = 90.0;
  told->render(tone(static_cast<std::size_t>(kRate)), &transport);
  transport.playing = false;
  const double cycle90 = kRate / beatsPerSecond(90.0);
  const Stereo stopped = told->render(tone(static_cast<std::size_t>(12 * cycle90)), &transport);
  EXPECT_NEAR(zemtest::measuredPeriod(powerOf(stopped.left), cycle90), cycle90,
              levelTolerance(cycle90));

  auto untold = zemtest::openTimed(format);
  ASSERT_NE(untold, nullptr);
  setSweep(*untold, "1/4");
  const double cycle120 = kRate / beatsPerSecond(120.0);
  const Stereo free = untold->render(tone(static_cast<std::size_t>(12 * cycle120)), nullptr);
  EXPECT_NEAR(zemtest::measuredPeriod(powerOf(free.left), cycle120), cycle120,
              levelTolerance(cycle120));
}

// With Sync Off the host's time plays no part, sample for sample.
TEST_P(SyncedPlace, OffIgnoresTheTime) {
  const Format format = GetParam();
  const std::vector<float> input = zemtest::noise(3 * static_cast<std::size_t>(kRate), 0.1F, 5);
  auto timed = zemtest::openTimed(format);
  auto untimed = zemtest::openTimed(format);
  ASSERT_TRUE(timed && untimed);
  Transport transport;
  transport.beats = 37.25;
  transport.bpm = 133.0;
  const Stereo a = timed->render(input, &transport);
  const Stereo b = untimed->render(input, nullptr);
  EXPECT_TRUE(a.left == b.left && a.right == b.right);
}

INSTANTIATE_TEST_SUITE_P(Hosts, SyncedPlace, testing::ValuesIn(zemtest::kTimedFormats),
                         [](const auto& info) { return zemtest::formatName(info.param); });

}  // namespace
