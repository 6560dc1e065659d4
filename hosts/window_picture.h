// What a host's window shows, read back from the X server: the picture of a window (its
// pixels as 8-bit RGB), and the display a host opens its windows on. The one place the
// project's window hosts (CLAP, VST3) read pictures with.
#pragma once

#include <X11/Xlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace windowhost {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width × height × 3

  const std::uint8_t* at(int x, int y) const {
    return &rgb[(static_cast<std::size_t>(y) * width + x) * 3];
  }
  bool operator==(const Picture& o) const {
    return width == o.width && height == o.height && rgb == o.rgb;
  }
  // Writes a binary PPM; false when the file cannot be written.
  bool save(const std::string& path) const;
};

// The display named by DISPLAY, or null when there is none.
Display* openDisplay();

// The `width` × `height` pixels at `window`'s top left corner as the screen shows them (read
// from the root window: that reads a GL child whatever its visual); empty when they cannot
// be read.
Picture capture(Display* display, Window window, int width, int height);

}  // namespace windowhost
