// What the ear hears as timbre, measured with FFTW: the level of a signal against time
// and frequency (a spectrogram), and the magnitude response of an impulse response.
#pragma once

#include <cstddef>
#include <vector>

// Level against time and frequency on a logarithmic frequency axis, the way the ear
// spaces pitches: every octave gets the same number of rows.
struct Spectrogram {
  std::size_t columns = 0;  // time steps, earliest first
  std::size_t rows = 0;     // frequencies, lowest first
  double secondsPerColumn = 0.0;
  double lowestHz = 0.0;       // frequency of the first row
  double highestHz = 0.0;      // frequency of the last row
  std::vector<float> levelDb;  // rows × columns, one row after the other

  double rowHz(std::size_t row) const;
};

// Where quiet is drawn as silence. The effect adds a tiny constant to every sample, and
// a floor well above the arithmetic's own noise keeps that from speckling the picture.
constexpr float kSpectrogramFloorDb = -100.0F;

// The spectrogram of a signal in dB relative to a full-scale sine, between 20 Hz and
// 20 kHz.
Spectrogram computeSpectrogram(const std::vector<float>& samples, int sampleRate);

struct MagnitudeResponse {
  std::vector<double> frequencyHz;
  std::vector<double> levelDb;
};

// The magnitude response of a system from its impulse response: gain in dB for every
// frequency the response's length resolves, from the lowest above 0 Hz to half the rate.
MagnitudeResponse computeMagnitudeResponse(const std::vector<float>& impulseResponse,
                                           int sampleRate);
