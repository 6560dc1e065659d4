#include "tools/zem/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>

namespace {

// 4096 samples resolve about 11 Hz at 44.1 kHz, enough to tell the lowest harmonics of
// a bass note apart, while one frame still lasts less than a tenth of a second.
constexpr std::size_t kFrameSamples = 4096;
// A hundred columns a second follow a fast sweep smoothly.
constexpr double kColumnsPerSecond = 100.0;
// The range of hearing, with rows enough for a smooth picture.
constexpr double kLowestHz = 20.0;
constexpr double kHighestHz = 20000.0;
constexpr std::size_t kRows = 480;
// Below any level a float signal holds: keeps the logarithm finite for exact zeros.
constexpr double kSilenceDb = -300.0;

double toDb(double magnitude) {
  return magnitude > 0.0 ? std::max(kSilenceDb, 20.0 * std::log10(magnitude)) : kSilenceDb;
}

// One real-to-complex transform of a fixed size, planned once and reused.
class RealFft {
 public:
  explicit RealFft(std::size_t size)
      : size_(size), input_(fftwf_alloc_real(size)), output_(fftwf_alloc_complex(size / 2 + 1)) {
    if (input_ == nullptr || output_ == nullptr) throw std::runtime_error("out of memory");
    plan_ = fftwf_plan_dft_r2c_1d(static_cast<int>(size), input_, output_, FFTW_ESTIMATE);
    if (plan_ == nullptr) throw std::runtime_error("cannot plan an FFT of that size");
  }
  ~RealFft() {
    if (plan_ != nullptr) fftwf_destroy_plan(plan_);
    fftwf_free(input_);
    fftwf_free(output_);
  }
  RealFft(const RealFft&) = delete;
  RealFft& operator=(const RealFft&) = delete;

  float* input() { return input_; }
  std::size_t bins() const { return size_ / 2 + 1; }
  void run() { fftwf_execute(plan_); }
  double magnitude(std::size_t bin) const {
    return std::hypot(static_cast<double>(output_[bin][0]), static_cast<double>(output_[bin][1]));
  }

 private:
  std::size_t size_;
  float* input_;
  fftwf_complex* output_;
  fftwf_plan plan_ = nullptr;
};

// Hann window: it keeps a harmonic's energy within a few bins, so neighbouring
// harmonics stay apart.
std::vector<float> hannWindow(std::size_t size) {
  const double pi = std::acos(-1.0);
  std::vector<float> window(size);
  for (std::size_t i = 0; i < size; ++i) {
    window[i] = static_cast<float>(
        0.5 - 0.5 * std::cos(2.0 * pi * static_cast<double>(i) / static_cast<double>(size)));
  }
  return window;
}

}  // namespace

double Spectrogram::rowHz(std::size_t row) const {
  if (rows < 2) return lowestHz;
  return lowestHz *
         std::pow(highestHz / lowestHz, static_cast<double>(row) / static_cast<double>(rows - 1));
}

Spectrogram computeSpectrogram(const std::vector<float>& samples, int sampleRate) {
  Spectrogram result;
  result.rows = kRows;
  result.lowestHz = kLowestHz;
  result.highestHz = std::min(kHighestHz, 0.5 * sampleRate);
  const auto hop = static_cast<std::size_t>(std::max(1.0, sampleRate / kColumnsPerSecond));
  result.secondsPerColumn = static_cast<double>(hop) / sampleRate;
  result.columns = samples.size() / hop + 1;
  result.levelDb.assign(result.rows * result.columns, kSpectrogramFloorDb);

  RealFft fft(kFrameSamples);
  const std::vector<float> window = hannWindow(kFrameSamples);
  double windowSum = 0.0;
  for (const float w : window) windowSum += w;
  // A full-scale sine reaches half the window's sum in its bin.
  const double fullScale = 0.5 * windowSum;
  const double binHz = static_cast<double>(sampleRate) / kFrameSamples;

  // Each row covers the frequencies halfway to its neighbours, and shows the strongest
  // bin in that band so that high harmonics stay as bright as low ones; a band too
  // narrow to hold a bin is read between the two nearest.
  const double rowStep = std::pow(result.highestHz / result.lowestHz, 1.0 / (kRows - 1));
  std::vector<double> levels(fft.bins());
  for (std::size_t column = 0; column < result.columns; ++column) {
    // Frames are centred on their column's time.
    const auto centre = static_cast<std::ptrdiff_t>(column * hop);
    for (std::size_t i = 0; i < kFrameSamples; ++i) {
      const std::ptrdiff_t at =
          centre - static_cast<std::ptrdiff_t>(kFrameSamples / 2) + static_cast<std::ptrdiff_t>(i);
      const bool inside = at >= 0 && at < static_cast<std::ptrdiff_t>(samples.size());
      fft.input()[i] = inside ? samples[static_cast<std::size_t>(at)] * window[i] : 0.0F;
    }
    fft.run();
    for (std::size_t bin = 0; bin < fft.bins(); ++bin)
      levels[bin] = toDb(fft.magnitude(bin) / fullScale);
    for (std::size_t row = 0; row < kRows; ++row) {
      const double hz = result.rowHz(row);
      const double lowBin = hz / std::sqrt(rowStep) / binHz;
      const double highBin = std::min(hz * std::sqrt(rowStep) / binHz, fft.bins() - 1.0);
      double level = kSilenceDb;
      const auto first = static_cast<std::size_t>(std::ceil(lowBin));
      const auto last = static_cast<std::size_t>(std::floor(highBin));
      if (first <= last) {
        for (std::size_t bin = first; bin <= last; ++bin) level = std::max(level, levels[bin]);
      } else {
        const double exact = hz / binHz;
        const auto below = static_cast<std::size_t>(exact);
        const std::size_t above = std::min(below + 1, fft.bins() - 1);
        const double t = exact - static_cast<double>(below);
        level = (1.0 - t) * levels[below] + t * levels[above];
      }
      result.levelDb[row * result.columns + column] =
          static_cast<float>(std::max(level, static_cast<double>(kSpectrogramFloorDb)));
    }
  }
  return result;
}

MagnitudeResponse computeMagnitudeResponse(const std::vector<float>& impulseResponse,
                                           int sampleRate) {
  RealFft fft(impulseResponse.size());
  std::copy(impulseResponse.begin(), impulseResponse.end(), fft.input());
  fft.run();
  MagnitudeResponse response;
  const double binHz =
      static_cast<double>(sampleRate) / static_cast<double>(impulseResponse.size());
  for (std::size_t bin = 1; bin < fft.bins(); ++bin) {
    response.frequencyHz.push_back(binHz * static_cast<double>(bin));
    response.levelDb.push_back(toDb(fft.magnitude(bin)));
  }
  return response;
}
