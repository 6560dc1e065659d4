// ZEM Stereo through its built CLAP and LV2 plug-ins: each channel through its own engine to
// its own side, the right channel's sweep led by the Stereo control, and at 0 degrees the
// same input gives the same output on both sides.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "engine/tempo_sync.h"
#include "params/edition_parameters.h"
#include "tests/editions/sync_hosts.h"
#include "tests/support/signals.h"

namespace {

using zemtest::Format;
using zemtest::Stereo;
using zemtest::Transport;

constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

std::vector<float> tone(std::size_t frames) {
  std::vector<float> samples(frames);
  for (std::size_t i = 0; i < frames; ++i)
    samples[i] = 0.25F * static_cast<float>(std::sin(2.0 * kPi * 700.0 * i / kRate));
  return samples;
}

// The phase, in cycles, of a signal's level at the sweep's rate.
double levelPhase(const std::vector<float>& samples, double cycle) {
  std::complex<double> sum = 0.0;
  for (std::size_t i = 0; i < samples.size(); ++i)
    sum += static_cast<double>(samples[i]) * samples[i] * std::polar(1.0, -2.0 * kPi * i / cycle);
  return std::arg(sum) / (2.0 * kPi);
}

// How far the right side's level leads the left's, in degrees of the sweep's cycle.
double measuredLead(const Stereo& out, double cycle) {
  double lead = levelPhase(out.right, cycle) - levelPhase(out.left, cycle);
  lead -= std::floor(lead);
  return 360.0 * lead;
}

class StereoEdition : public testing::TestWithParam<Format> {};

TEST_P(StereoEdition, SameInputAtZeroDegreesGivesTheSameSides) {
  for (const char* note : {"Off", "1/4"}) {
    auto edition = zemtest::openTimed(GetParam(), true);
    ASSERT_NE(edition, nullptr);
    EXPECT_EQ(edition->inputs(), 2U);
    edition->set(edition::kStereo, 0.0);
    edition->set(edition::kSync, tempo_sync::syncIndexNamed(note));
    Transport transport;
    const Stereo out = edition->render(zemtest::noise(88200, 0.2F, 3), &transport);
    EXPECT_TRUE(out.left == out.right) << note;
  }
}

// Each side filters its own input: silence on the left stays silence there.
TEST_P(StereoEdition, EachChannelGoesToItsOwnSide) {
  auto edition = zemtest::openTimed(GetParam(), true);
  ASSERT_NE(edition, nullptr);
  const std::vector<float> silence(44100, 0.0F);
  const Stereo out = edition->render(silence, zemtest::noise(44100, 0.2F, 4), nullptr);
  double left = 0.0;
  double right = 0.0;
  for (std::size_t i = 0; i < out.left.size(); ++i) {
    left = std::max(left, std::fabs(static_cast<double>(out.left[i])));
    right = std::max(right, std::fabs(static_cast<double>(out.right[i])));
  }
  EXPECT_LT(left, 1e-3);
  EXPECT_GT(right, 1e-2);
}

struct LeadCase {
  const char* name;
  double degrees;
  const char* note;
};

class StereoLead : public testing::TestWithParam<std::tuple<Format, LeadCase>> {};

// The right sweep leads by the Stereo angle, synced or running free; measured on the level
// of a steady tone, to a few degrees.
TEST_P(StereoLead, RightSweepLeadsByTheAngle) {
  const auto& [format, c] = GetParam();
  auto edition = zemtest::openTimed(format, true);
  ASSERT_NE(edition, nullptr);
  edition->set(edition::kResonance, 0.8);
  edition->set(edition::kSweepRange, 0.6);
  edition->set(edition::kSweepTime, 0.05);  // about a second, running free
  edition->set(edition::kStereo, c.degrees);
  edition->set(edition::kSync, tempo_sync::syncIndexNamed(c.note));
  Transport transport;
  const bool synced = tempo_sync::syncIndexNamed(c.note) != 0;
  // A quarter note at 120 BPM; running free, the sine's own cycle: 510 phase entries in
  // steps of 0.028960925 / SweepTime, one step every 51 samples.
  const double cycle = synced ? 0.5 * kRate : 510.0 * 0.05 / 0.028960925 * 51.0;
  const Stereo out = edition->render(tone(static_cast<std::size_t>(8 * cycle)), &transport);
  const double measured = measuredLead(out, cycle);
  double gap = std::fabs(measured - c.degrees);
  gap = std::min(gap, 360.0 - gap);
  EXPECT_LT(gap, 5.0) << zemtest::formatName(format) << " " << c.name << ": " << measured;
}

const LeadCase kLeads[] = {
    {"synced_90", 90.0, "1/4"},
    {"synced_180", 180.0, "1/4"},
    {"free_90", 90.0, "Off"},
    {"free_180", 180.0, "Off"},
};

INSTANTIATE_TEST_SUITE_P(Angles, StereoLead,
                         testing::Combine(testing::ValuesIn(zemtest::kHostedFormats),
                                          testing::ValuesIn(kLeads)),
                         [](const auto& info) {
                           return std::string(zemtest::formatName(std::get<0>(info.param))) + "_" +
                                  std::get<1>(info.param).name;
                         });

INSTANTIATE_TEST_SUITE_P(Hosts, StereoEdition, testing::ValuesIn(zemtest::kHostedFormats),
                         [](const auto& info) { return zemtest::formatName(info.param); });

}  // namespace
