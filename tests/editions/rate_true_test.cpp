// At any host rate the editions keep the cutoffs in Hz and the sweep's period in seconds
// that 44100 Hz gives: measured on the sound, through the CLAP edition.
#include <fftw3.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <vector>

#include "params/edition_parameters.h"
#include "tests/editions/edition_instance.h"
#include "tests/support/case_name.h"
#include "tests/support/signals.h"

namespace {

using zemtest::operator<<;  // prints each case by its name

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

double resonantPeakAt(const PeakCase& c, double rate) {
  auto edition = zemtest::openEdition(Format::kClap, rate);
  if (edition == nullptr) return 0.0;
  edition->set(0, c.fres);
  edition->set(1, c.resonance);
  edition->set(5, 0.0);  // the sweep stands still
  edition->set(edition::kPoles, c.poles);
  std::vector<float> impulse(static_cast<std::size_t>(rate), 0.0F);
  impulse[0] = 0.001F;  // quiet enough for the limiter to leave the ringing alone
  return peakHz(edition->render(impulse, 512).left, rate, false);
}

class RateTruePeak : public testing::TestWithParam<std::tuple<PeakCase, double>> {};

TEST_P(RateTruePeak, StaysAtTheSameFrequency) {
  const auto& [c, rate] = GetParam();
  const double nominal = resonantPeakAt(c, 44100.0);
  const double measured = resonantPeakAt(c, rate);
  ASSERT_GT(nominal, kLowestMeasuredHz);
  EXPECT_NEAR(measured / nominal, 1.0, kTolerance)
      << c.name << " at " << rate << " Hz: " << measured << " Hz against " << nominal << " Hz";
}

const PeakCase kPeaks[] = {
    {"low_four_poles", 0.2, 0.9, 0.0},
    {"middle_four_poles", 0.45, 0.8, 0.0},
    {"high_four_poles", 0.7, 0.9, 0.0},
    {"middle_two_poles", 0.4, 0.9, 1.0},
};

INSTANTIATE_TEST_SUITE_P(Cutoffs, RateTruePeak,
                         testing::Combine(testing::ValuesIn(kPeaks),
                                          testing::Values(22050.0, 48000.0, 96000.0, 192000.0)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_at_" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

// The sweep's period: the resonant peak's frequency followed frame by frame over noise,
// and the time between its rises through its mean.
double sweepPeriodSeconds(double rate, double sweep) {
  auto edition = zemtest::openEdition(Format::kClap, rate);
  if (edition == nullptr) return 0.0;
  edition->set(0, 0.2);
  edition->set(1, 0.9);
  edition->set(3, 0.04);  // SweepTime: a cycle of about 0.8 s
  edition->set(4, 0.5);
  edition->set(5, sweep);
  const auto frames = static_cast<std::size_t>(3.5 * rate);
  const zemtest::Stereo out = edition->render(zemtest::noise(frames, 0.01F, 3), 1024);

  const auto window = static_cast<std::size_t>(0.03 * rate);
  const auto hop = static_cast<std::size_t>(0.005 * rate);
  std::vector<double> track;
  for (std::size_t start = 0; start + window <= frames; start += hop) {
    track.emplace_back(
        peakHz(std::vector<float>(out.left.begin() + start, out.left.begin() + start + window),
               rate, true));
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

class RateTrueSweep : public testing::TestWithParam<std::tuple<double, double>> {};

TEST_P(RateTrueSweep, TakesTheSameTime) {
  const auto& [sweep, rate] = GetParam();
  const double nominal = sweepPeriodSeconds(44100.0, sweep);
  const double measured = sweepPeriodSeconds(rate, sweep);
  ASSERT_GT(nominal, 0.0) << "no sweep period measured at 44100 Hz";
  EXPECT_NEAR(measured / nominal, 1.0, kTolerance)
      << "at " << rate << " Hz: " << measured << " s against " << nominal << " s";
}

INSTANTIATE_TEST_SUITE_P(Waveforms, RateTrueSweep,
                         testing::Combine(testing::Values(0.5, 0.9),
                                          testing::Values(48000.0, 96000.0)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) < 0.7 ? "triangle" : "sine") +
                                  "_at_" +
                                  std::to_string(static_cast<int>(std::get<1>(info.param)));
                         });

}  // namespace
