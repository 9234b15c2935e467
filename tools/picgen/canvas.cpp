/*
 * Keeps a picture as floating-point colours, row by row, so painting can blend and average without
 * rounding at each step. A scene painted oversized goes through shrink, then to_rgb8 makes the
 * bytes that write_png encodes.
 */
#include "canvas.h"

#include "png_encode.h"

namespace picgen {

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(std::size_t(width) * height, fill) {}

void Canvas::blend(int x, int y, Rgb colour, double alpha) {
  // Tested before at(), which checks no bounds; the negated comparison also rejects a NaN alpha.
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || !(alpha > 0)) {
    return;
  }
  Rgb &p = at(x, y);
  p = mix(p, colour, alpha > 1 ? 1 : alpha);
}

Canvas Canvas::shrink(int factor) const {
  // Integer division: a remainder would drop the last columns or rows.
  Canvas out(width_ / factor, height_ / factor);
  const double k = 1.0 / (factor * factor);
  for (int y = 0; y < out.height_; ++y) {
    for (int x = 0; x < out.width_; ++x) {
      Rgb sum;
      for (int j = 0; j < factor; ++j) {
        for (int i = 0; i < factor; ++i) {
          sum = sum + at(x * factor + i, y * factor + j);
        }
      }
      out.at(x, y) = sum * k;
    }
  }
  return out;
}

hostio::RgbImage Canvas::to_rgb8() const {
  hostio::RgbImage out(static_cast<unsigned>(width_), static_cast<unsigned>(height_));
  std::size_t i = 0;
  for (const Rgb &p : pixels_) {
    for (double c : {p.r, p.g, p.b})
      out.rgb[i++] = static_cast<std::uint8_t>(clamp01(c) * 255 + 0.5);
  }
  return out;
}

// The committed pictures were written at zlib's highest level; another level would change their
// bytes though not their pixels.
constexpr int kCompression = 9;

std::string write_png(const std::string &path, const hostio::RgbImage &picture) {
  return hostio::write_png(path, picture, kCompression);
}

}  // namespace picgen
