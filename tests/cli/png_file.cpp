/*
 * Decodes a PNG through libpng's simplified API into 8-bit RGB, returning an empty Picture when
 * either read step fails.
 */
#include "tests/cli/png_file.h"

#include <png.h>

Picture readPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return picture;
  // Must be set before the size is computed: PNG_IMAGE_SIZE depends on it, and libpng converts to
  // it.
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return picture;
  }
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb = std::move(pixels);
  return picture;
}
