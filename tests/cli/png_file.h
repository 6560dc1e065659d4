// PNG pictures decoded with libpng, for checking what zem drew and what a browser showed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // 3 bytes a pixel, row after row

  bool valid() const { return width > 0 && height > 0; }
  const std::uint8_t* pixel(int x, int y) const {
    return rgb.data() + 3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(x));
  }
};

// An invalid picture when the file is missing or does not decode.
Picture readPng(const std::filesystem::path& path);
