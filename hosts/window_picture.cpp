/*
 * Turns an area of the X screen into packed RGB rows and writes such a picture to a file. capture
 * finds the window's place on the root window and fills the size only once an image has arrived,
 * so a failed read returns a picture of 0 by 0.
 */
#include "hosts/window_picture.h"

#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>

namespace windowhost {

bool Picture::save(const std::string& path) const {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  const bool written = std::fwrite(rgb.data(), 1, rgb.size(), f) == rgb.size();
  // fclose comes first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only then.
  return std::fclose(f) == 0 && written;
}

Display* openDisplay() {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || name[0] == '\0') return nullptr;
  return XOpenDisplay(name);
}

Picture capture(Display* display, Window window, int width, int height) {
  Picture picture;
  if (display == nullptr || window == 0 || width <= 0 || height <= 0) return picture;
  XSync(display, False);
  int x = 0;
  int y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return picture;
  picture.width = width;
  picture.height = height;
  picture.rgb.resize(static_cast<std::size_t>(width) * height * 3);
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const unsigned long pixel = XGetPixel(image, col, row);
      std::uint8_t* out = &picture.rgb[(static_cast<std::size_t>(row) * width + col) * 3];
      // Red is taken from bits 16 to 23, green from 8 to 15 and blue from 0 to 7: 0x336699 gives
      // 51, 102, 153.
      out[0] = static_cast<std::uint8_t>((pixel >> 16U) & 0xFFU);
      out[1] = static_cast<std::uint8_t>((pixel >> 8U) & 0xFFU);
      out[2] = static_cast<std::uint8_t>(pixel & 0xFFU);
    }
  }
  XDestroyImage(image);
  return picture;
}

}  // namespace windowhost
