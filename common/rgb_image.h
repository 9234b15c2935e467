// An 8-bit-per-channel RGB picture: the one picture type of the host-side code, from the
// panel's snapshots and the window to PNG files and the picture tools.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace hostio {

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
  std::vector<std::uint8_t> rgb;  // row-major, top row first, 3 bytes (r, g, b) per pixel

  RgbImage() = default;
  // A width x height picture of `colour`.
  RgbImage(unsigned w, unsigned h, Rgb888 colour = {})
      : width(w), height(h), rgb(std::size_t{w} * h * 3, 0) {
    if (colour == Rgb888{}) return;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
      rgb[i] = colour.r;
      rgb[i + 1] = colour.g;
      rgb[i + 2] = colour.b;
    }
  }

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

  // Paints the w x h rectangle whose top-left pixel is (x, y), clipped to the picture: any part
  // outside it, or a rectangle with no width or height, paints nothing.
  void fill(int x, int y, int w, int h, Rgb888 c) {
    const long long x0 = std::max(x, 0), y0 = std::max(y, 0);
    const long long x1 = std::min<long long>(static_cast<long long>(x) + w, width);
    const long long y1 = std::min<long long>(static_cast<long long>(y) + h, height);
    for (long long yy = y0; yy < y1; ++yy) {
      for (long long xx = x0; xx < x1; ++xx) {
        set(static_cast<unsigned>(xx), static_cast<unsigned>(yy), c);
      }
    }
  }
};

}  // namespace hostio
