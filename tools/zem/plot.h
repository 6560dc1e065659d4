// Pictures drawn by gnuplot with its PNG cairo terminal: a spectrogram and a set of
// magnitude responses, each with a title, labelled axes and units.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/zem/spectrum.h"

// Size of every picture in pixels: big enough to read the harmonics, small enough to sit
// two to a laptop screen's height.
constexpr int kPictureWidth = 1000;
constexpr int kPictureHeight = 520;

// One spectrogram of a sheet: its own title above it, and a short note inside its top-left
// corner (empty for none).
struct SpectrogramPanel {
  std::string title;
  std::string note;
  Spectrogram spectrogram;
};

struct ResponseCurve {
  std::string title;  // the curve's entry in the key
  MagnitudeResponse response;
};

// Each call writes `png` whole or not at all; throws std::runtime_error with gnuplot's
// own complaint when it fails.
void plotSpectrogram(const Spectrogram& spectrogram, const std::string& title,
                     const std::filesystem::path& png);
// Spectrograms side by side, `columns` to a row, on one picture under one title; every
// panel shares the colour scale, drawn beside the last panel of each row.
void plotSpectrogramSheet(const std::vector<SpectrogramPanel>& panels, std::size_t columns,
                          const std::string& title, const std::filesystem::path& png);
void plotResponses(const std::vector<ResponseCurve>& curves, const std::string& title,
                   const std::filesystem::path& png);
