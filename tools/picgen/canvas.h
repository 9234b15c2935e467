// A floating-point picture being painted, and its output as an 8-bit PNG.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "picmath.h"
#include "rgb_image.h"

namespace picgen {

class Canvas {
 public:
  // A width x height canvas (both at least 1) filled with `fill`.
  Canvas(int width, int height, Rgb fill = {});

  int width() const { return width_; }
  int height() const { return height_; }
  Rgb &at(int x, int y) { return pixels_[std::size_t(y) * width_ + x]; }
  const Rgb &at(int x, int y) const { return pixels_[std::size_t(y) * width_ + x]; }

  // Lays `colour` over pixel (x, y) with opacity `alpha` (clamped to 0..1); pixels outside the
  // canvas are ignored.
  void blend(int x, int y, Rgb colour, double alpha);

  // The canvas shrunk by `factor` (which must divide both sides) by averaging blocks.
  Canvas shrink(int factor) const;

  // The 8-bit picture: each channel clamped to 0..1 and rounded.
  hostio::RgbImage to_rgb8() const;

 private:
  int width_;
  int height_;
  std::vector<Rgb> pixels_;
};

// Writes `picture` as a PNG at `path` as the committed pictures were written, through a temporary
// file renamed over it. Returns "" or a one-line message naming the path.
std::string write_png(const std::string &path, const hostio::RgbImage &picture);

}  // namespace picgen
