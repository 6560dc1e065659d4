// At any host rate the editions keep the cutoffs in Hz and the sweep's period in seconds
// that 44100 Hz gives: measured on the sound, through the CLAP editions. ZEM Stereo, fed the
// same signal on both inputs at Stereo 0 degrees, is measured on each of its sides.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "params/edition_parameters.h"
#include "tests/editions/edition_instance.h"
#include "tests/support/case_name.h"
#include "tests/support/signals.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

using zemtest::Edition;
using zemtest::Format;

constexpr double kPi = 3.14159265358979323846;
constexpr double kTolerance = 0.01;  // 1 %
constexpr double kLowestMeasuredHz = 40.0;

// Magnitude spectrum of `signal` (its mean removed) under a Hann window when asked.
std::vector<double> spectrum(std::vector<float> signal, bool window) {
  const std::size_t n = signal.size();
  double mean = 0.0;
  for (float s : signal) mean += s;
  mean /= static_cast<double>(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double w = window ? 0.5 - 0.5 * std::cos(2.0 * kPi * i / (n - 1)) : 1.0;
    signal[i] = static_cast<float>((signal[i] - mean) * w);
  }
  std::vector<fftwf_complex> bins(n / 2 + 1);
  fftwf_plan plan =
      fftwf_plan_dft_r2c_1d(static_cast<int>(n), signal.data(), bins.data(), FFTW_ESTIMATE);
  fftwf_execute(plan);
  fftwf_destroy_plan(plan);
  std::vector<double> magnitude(bins.size());
  for (std::size_t k = 0; k < bins.size(); ++k) magnitude[k] = std::hypot(bins[k][0], bins[k][1]);
  return magnitude;
}

// The strongest frequency above the lowest measured one, refined between bins.
double peakHz(const std::vector<float>& signal, double rate, bool window) {
  const std::vector<double> m = spectrum(signal, window);
  const double binHz = rate / static_cast<double>(signal.size());
  std::size_t best = static_cast<std::size_t>(kLowestMeasuredHz / binHz) + 1;
  for (std::size_t k = best; k + 1 < m.size(); ++k) {
    if (m[k] > m[best]) best = k;
  }
  const double a = std::log(m[best - 1] + 1e-30);
  const double b = std::log(m[best] + 1e-30);
  const double c = std::log(m[best + 1] + 1e-30);
  const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
  return (static_cast<double>(best) + offset) * binHz;
}

struct PeakCase {
  const char* name;
  double fres;
  double resonance;
  double poles;
};

// The sides measured: the left alone in the mono edition, whose one engine feeds both, and
// each side in ZEM Stereo, where each has an engine of its own.
std::vector<const std::vector<float>*> measuredSides(const zemtest::Stereo& out, Edition kind) {
  if (kind == Edition::kStereo) return {&out.left, &out.right};
  return {&out.left};
}

std::string sideName(std::size_t side) {
  return side == 0 ? "left" : "right";
}

// A new CLAP instance of the edition; ZEM Stereo's sides at 0 degrees, equal for the same
// input, so that each shows the mono engine's sound.
std::unique_ptr<zemtest::EditionInstance> openMeasured(double rate, Edition kind) {
  auto edition = zemtest::openEdition(Format::kClap, rate, kind);
  if (edition != nullptr && kind == Edition::kStereo) edition->set(edition::kStereo, 0.0);
  return edition;
}

// The peak's frequency on each measured side.
std::vector<double> resonantPeaksAt(const PeakCase& c, double rate, Edition kind) {
  auto edition = openMeasured(rate, kind);
  if (edition == nullptr) return {};
  edition->set(0, c.fres);
  edition->set(1, c.resonance);
  edition->set(5, 0.0);  // the sweep stands still
  edition->set(edition::kPoles, c.poles);
  std::vector<float> impulse(static_cast<std::size_t>(rate), 0.0F);
  impulse[0] = 0.001F;  // quiet enough for the limiter to leave the ringing alone
  const zemtest::Stereo out = edition->render(impulse, 512);
  std::vector<double> peaks;
  for (const std::vector<float>* side : measuredSides(out, kind))
    peaks.push_back(peakHz(*side, rate, false));
  return peaks;
}

class RateTruePeak : public testing::TestWithParam<std::tuple<PeakCase, double, Edition>> {};

TEST_P(RateTruePeak, StaysAtTheSameFrequency) {
  const auto& [c, rate, kind] = GetParam();
  const std::vector<double> nominal = resonantPeaksAt(c, 44100.0, kind);
  const std::vector<double> measured = resonantPeaksAt(c, rate, kind);
  ASSERT_FALSE(nominal.empty());
  ASSERT_EQ(measured.size(), nominal.size());
  for (std::size_t side = 0; side < nominal.size(); ++side) {
    ASSERT_GT(nominal[side], kLowestMeasuredHz) << sideName(side);
    EXPECT_NEAR(measured[side] / nominal[side], 1.0, kTolerance)
        << c.name << " at " << rate << " Hz, " << sideName(side) << ": " << measured[side]
        << " Hz against " << nominal[side] << " Hz";
  }
}

const PeakCase kPeaks[] = {
    {"low_four_poles", 0.2, 0.9, 0.0},
    {"middle_four_poles", 0.45, 0.8, 0.0},
    {"high_four_poles", 0.7, 0.9, 0.0},
    {"middle_two_poles", 0.4, 0.9, 1.0},
};

INSTANTIATE_TEST_SUITE_P(Cutoffs, RateTruePeak,
                         testing::Combine(testing::ValuesIn(kPeaks),
                                          testing::Values(22050.0, 48000.0, 96000.0, 192000.0),
                                          testing::ValuesIn(zemtest::kEditions)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_at_" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param))) +
                                  zemtest::editionSuffix(std::get<2>(info.param));
                         });

// The sweep's period on one side: the resonant peak's frequency followed frame by frame
// over noise, and the time between its rises through its mean.
double sweepPeriodSeconds(const std::vector<float>& side, double rate) {
  const std::size_t frames = side.size();
  const auto window = static_cast<std::size_t>(0.03 * rate);
  const auto hop = static_cast<std::size_t>(0.005 * rate);
  std::vector<double> track;
  for (std::size_t start = 0; start + window <= frames; start += hop) {
    track.emplace_back(peakHz(
        std::vector<float>(side.begin() + start, side.begin() + start + window), rate, true));
  }
  // Rises through the middle of the track's span, each counted only after the track has
  // been well below it, so that the noise's flicker around the middle counts once.
  const auto [lowest, highest] = std::minmax_element(track.begin(), track.end());
  const double middle = 0.5 * (*lowest + *highest);
  const double rearm = middle - 0.25 * (*highest - *lowest);
  std::vector<double> rises;
  bool armed = false;
  for (std::size_t i = 1; i < track.size(); ++i) {
    if (track[i] < rearm) armed = true;
    if (armed && track[i - 1] < middle && track[i] >= middle) {
      const double t = (middle - track[i - 1]) / (track[i] - track[i - 1]);
      rises.push_back((static_cast<double>(i - 1) + t) * static_cast<double>(hop) / rate);
      armed = false;
    }
  }
  if (rises.size() < 3) return 0.0;
  return (rises.back() - rises.front()) / static_cast<double>(rises.size() - 1);
}

// The period on each measured side of a render over noise.
std::vector<double> sweepPeriodsSeconds(double rate, double sweep, Edition kind) {
  auto edition = openMeasured(rate, kind);
  if (edition == nullptr) return {};
  edition->set(0, 0.2);
  edition->set(1, 0.9);
  edition->set(3, 0.04);  // SweepTime: a cycle of about 0.8 s
  edition->set(4, 0.5);
  edition->set(5, sweep);
  const auto frames = static_cast<std::size_t>(3.5 * rate);
  const zemtest::Stereo out = edition->render(zemtest::noise(frames, 0.01F, 3), 1024);
  std::vector<double> periods;
  for (const std::vector<float>* side : measuredSides(out, kind))
    periods.push_back(sweepPeriodSeconds(*side, rate));
  return periods;
}

class RateTrueSweep : public testing::TestWithParam<std::tuple<double, double, Edition>> {};

TEST_P(RateTrueSweep, TakesTheSameTime) {
  const auto& [sweep, rate, kind] = GetParam();
  const std::vector<double> nominal = sweepPeriodsSeconds(44100.0, sweep, kind);
  const std::vector<double> measured = sweepPeriodsSeconds(rate, sweep, kind);
  ASSERT_FALSE(nominal.empty());
  ASSERT_EQ(measured.size(), nominal.size());
  for (std::size_t side = 0; side < nominal.size(); ++side) {
    ASSERT_GT(nominal[side], 0.0) << "no sweep period measured at 44100 Hz, " << sideName(side);
    EXPECT_NEAR(measured[side] / nominal[side], 1.0, kTolerance)
        << "at " << rate << " Hz, " << sideName(side) << ": " << measured[side] << " s against "
        << nominal[side] << " s";
  }
}

INSTANTIATE_TEST_SUITE_P(Waveforms, RateTrueSweep,
                         testing::Combine(testing::Values(0.5, 0.9),
                                          testing::Values(48000.0, 96000.0),
                                          testing::ValuesIn(zemtest::kEditions)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) < 0.7 ? "triangle" : "sine") +
                                  "_at_" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param))) +
                                  zemtest::editionSuffix(std::get<2>(info.param));
                         });

}  // namespace
