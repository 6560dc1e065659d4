// Pictures drawn by gnuplot with its PNG cairo terminal: a spectrogram and a set of
// magnitude responses, each with a title, labelled axes and units.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tools/zem/spectrum.h"

// Size of every picture in pixels: big enough to read the harmonics, small enough to sit
// two to a laptop screen's height.
constexpr int kPictureWidth = 1000;
constexpr int kPictureHeight = 520;

struct ResponseCurve {
  std::string title;  // the curve's entry in the key
  MagnitudeResponse response;
};

// Each call writes `png` whole or not at all; throws std::runtime_error with gnuplot's
// own complaint when it fails.
void plotSpectrogram(const Spectrogram& spectrogram, const std::string& title,
                     const std::filesystem::path& png);
void plotResponses(const std::vector<ResponseCurve>& curves, const std::string& title,
                   const std::filesystem::path& png);
