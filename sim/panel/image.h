// An 8-bit-per-channel RGB picture, the common currency of snapshots, scaling and PNG output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace sim {

struct Rgb888 {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const Rgb888 &a, const Rgb888 &b) {
    return a.r == b.r && a.g == b.g && a.b == b.b;
  }
  friend bool operator!=(const Rgb888 &a, const Rgb888 &b) { return !(a == b); }
};

struct RgbImage {
  unsigned width = 0;
  unsigned height = 0;
  std::vector<std::uint8_t> rgb;  // row-major, 3 bytes (r, g, b) per pixel

  RgbImage() = default;
  RgbImage(unsigned w, unsigned h) : width(w), height(h), rgb(std::size_t{w} * h * 3, 0) {}

  // Pixel (x, y), 0 <= x < width, 0 <= y < height (unchecked).
  Rgb888 at(unsigned x, unsigned y) const {
    const std::uint8_t *p = &rgb[(std::size_t{y} * width + x) * 3];
    return {p[0], p[1], p[2]};
  }
  void set(unsigned x, unsigned y, Rgb888 c) {
    std::uint8_t *p = &rgb[(std::size_t{y} * width + x) * 3];
    p[0] = c.r;
    p[1] = c.g;
    p[2] = c.b;
  }
};

}  // namespace sim
