// Reads a picture of the window taken by another host (jalv, the JACK program) and says
// where its marker stands.
//   window_check SHOT.ppm            prints the marker's frequency in Hz
//   window_check SHOT.ppm HZ         exits 0 when the marker stands within 2 pixels of HZ
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tests/gui/picture_reading.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_check SHOT.ppm [HZ]\n");
    return 2;
  }
  const windowhost::Picture picture = zemtest::readPpm(argv[1]);
  if (picture.width == 0) {
    std::fprintf(stderr, "window_check: %s is no 8-bit binary PPM\n", argv[1]);
    return 1;
  }
  const double scale = static_cast<double>(picture.width) / window::kWidth;
  if (std::fabs(scale * window::kHeight - picture.height) > 1.0) {
    std::fprintf(stderr, "window_check: %dx%d is not the window's aspect\n", picture.width,
                 picture.height);
    return 1;
  }
  const int column = zemtest::markerColumn(picture, scale);
  if (column < 0) {
    std::fprintf(stderr, "window_check: no marker\n");
    return 1;
  }
  const double hz = window::hzOfX(static_cast<float>(column / scale));
  std::printf("marker %.1f Hz at column %d\n", hz, column);
  if (argc < 3) return 0;
  const double expected = std::atof(argv[2]);
  const double off = column / scale - window::xOfHz(expected);
  std::printf("%.2f pixels from %.1f Hz\n", off, expected);
  return std::fabs(off) <= 2.0 ? 0 : 1;
}
