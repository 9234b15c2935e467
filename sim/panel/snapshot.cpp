#include "panel/snapshot.h"

#include <cmath>
#include <stdexcept>

namespace sim {

Rgb888 expand_rgb565(std::uint16_t colour) {
  const unsigned r5 = colour >> 11 & 0x1F;
  const unsigned g6 = colour >> 5 & 0x3F;
  const unsigned b5 = colour & 0x1F;
  return {static_cast<std::uint8_t>(r5 << 3 | r5 >> 2),
          static_cast<std::uint8_t>(g6 << 2 | g6 >> 4),
          static_cast<std::uint8_t>(b5 << 3 | b5 >> 2)};
}

RgbImage snapshot(const Panel &panel) {
  RgbImage image(Panel::kGlassWidth, Panel::kGlassHeight);
  for (unsigned y = 0; y < image.height; ++y) {
    for (unsigned x = 0; x < image.width; ++x) image.set(x, y, expand_rgb565(panel.glass(x, y)));
  }
  return image;
}

RgbImage apply_backlight(const RgbImage &image, double brightness) {
  if (!(brightness > 0)) brightness = 0;  // also NaN
  if (brightness > 1) brightness = 1;
  RgbImage out = image;
  for (std::uint8_t &c : out.rgb) {
    c = static_cast<std::uint8_t>(std::lround(c * brightness));
  }
  return out;
}

RgbImage scale(const RgbImage &image, unsigned factor) {
  constexpr unsigned long long kMaxSide = 65536;
  if (factor == 0) throw std::invalid_argument("scale factor must be 1 or more");
  if (std::uint64_t{image.width} * factor > kMaxSide ||
      std::uint64_t{image.height} * factor > kMaxSide) {
    throw std::invalid_argument("scaled picture would exceed 65536 pixels a side");
  }
  RgbImage out(image.width * factor, image.height * factor);
  for (unsigned y = 0; y < out.height; ++y) {
    for (unsigned x = 0; x < out.width; ++x) out.set(x, y, image.at(x / factor, y / factor));
  }
  return out;
}

}  // namespace sim
