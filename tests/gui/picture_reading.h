// Reading the window's pictures: the colours layout.h names, and where the marker stands.
#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

#include "editions/ui/layout.h"
#include "hosts/window_picture.h"

namespace zemtest {

inline bool near(const std::uint8_t* p, const window::Rgb& c, int tolerance) {
  return std::abs(p[0] - c.r) <= tolerance && std::abs(p[1] - c.g) <= tolerance &&
         std::abs(p[2] - c.b) <= tolerance;
}

// The plot's column (in pixels of a picture at `scale`) with the most marker red, or -1
// when no column is red over half the plot's height.
inline int markerColumn(const windowhost::Picture& p, double scale) {
  const auto px = [scale](double logical) { return static_cast<int>(logical * scale + 0.5); };
  int best = -1;
  int bestCount = 0;
  const int right = std::min(p.width, px(window::kPlotX + window::kPlotW));
  const int bottom = std::min(p.height, px(window::kPlotY + window::kPlotH));
  for (int x = px(window::kPlotX); x < right; ++x) {
    int count = 0;
    for (int y = px(window::kPlotY); y < bottom; ++y) {
      if (near(p.at(x, y), window::kMarker, 30)) ++count;
    }
    if (count > bestCount) {
      bestCount = count;
      best = x;
    }
  }
  return bestCount > px(window::kPlotH) / 2 ? best : -1;
}

// A binary PPM of 8 bits (as ImageMagick's import writes with -depth 8); empty when the file
// is none.
inline windowhost::Picture readPpm(const std::string& path) {
  windowhost::Picture picture;
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> picture.width >> picture.height >> maxval;
  in.get();
  if (!in || magic != "P6" || maxval != 255 || picture.width <= 0 || picture.height <= 0 ||
      picture.width > 10000 || picture.height > 10000) {
    return {};
  }
  picture.rgb.resize(static_cast<std::size_t>(picture.width) * picture.height * 3);
  in.read(reinterpret_cast<char*>(picture.rgb.data()),
          static_cast<std::streamsize>(picture.rgb.size()));
  if (!in) return {};
  return picture;
}

}  // namespace zemtest
