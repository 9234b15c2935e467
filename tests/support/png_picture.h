// PNG files as the tests look at them, read with the reader lcdsim and the tools use.
#pragma once

#include <cstdint>
#include <string>

#include "png_read.h"
#include "rgb_image.h"

namespace testsupport {

// The picture in the PNG file at `path`; an empty one (0 x 0) when it cannot be read.
inline hostio::RgbImage read_png(const std::string &path) {
  hostio::RgbImage picture;
  hostio::read_png(path, &picture, "the test");
  return picture;
}

// Pixel (x, y) as 0xRRGGBB, for colours written in hex.
inline std::uint32_t rgb_at(const hostio::RgbImage &picture, unsigned x, unsigned y) {
  const hostio::Rgb888 c = picture.at(x, y);
  return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

}  // namespace testsupport
