#include "panel/snapshot.h"

#include <cmath>
#include <cstring>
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

namespace {

// Each channel of a colour comes from one of its bytes but green, whose top bits come from the
// high byte and bottom bits from the low byte, and those parts never overlap: so a colour's
// expansion is that of its high byte OR that of its low byte, two lookups a pixel. Each entry
// holds r, g, b, 0 in memory order, so that OR-ing and storing it is right on any host.
struct ByteExpansion {
  std::uint32_t high[256];
  std::uint32_t low[256];
};

std::uint32_t in_memory_order(Rgb888 c) {
  const std::uint8_t bytes[4] = {c.r, c.g, c.b, 0};
  std::uint32_t v;
  std::memcpy(&v, bytes, sizeof v);
  return v;
}

ByteExpansion make_byte_expansion() {
  ByteExpansion e{};
  for (unsigned i = 0; i < 256; ++i) {
    e.high[i] = in_memory_order(expand_rgb565(static_cast<std::uint16_t>(i << 8)));
    e.low[i] = in_memory_order(expand_rgb565(static_cast<std::uint16_t>(i)));
  }
  return e;
}

}  // namespace

void expand_rgb565_row(const std::uint16_t *colours, std::size_t n, std::uint8_t *rgb) {
  static const ByteExpansion table = make_byte_expansion();
  const auto expand = [](unsigned c) { return table.high[c >> 8] | table.low[c & 0xFF]; };
  if (n == 0) return;
  // Four bytes stored a pixel, the fourth overwritten by the next pixel; the last pixel stores
  // its three alone, so nothing past rgb[3n) is touched.
  for (std::size_t i = 0; i + 1 < n; ++i, rgb += 3) {
    const std::uint32_t v = expand(colours[i]);
    std::memcpy(rgb, &v, 4);
  }
  const std::uint32_t v = expand(colours[n - 1]);
  std::memcpy(rgb, &v, 3);
}

RgbImage snapshot(const Panel &panel) {
  constexpr std::size_t kStride = std::size_t{Panel::kGlassWidth} * 3;
  RgbImage image;
  image.width = Panel::kGlassWidth;
  image.height = Panel::kGlassHeight;
  // Row by row onto the end, so that no byte is written twice (zeroed first, then filled).
  image.rgb.reserve(kStride * Panel::kGlassHeight);
  std::uint16_t colours[Panel::kGlassWidth];
  std::uint8_t rgb[kStride];
  for (unsigned y = 0; y < image.height; ++y) {
    panel.glass_row(y, colours);
    expand_rgb565_row(colours, Panel::kGlassWidth, rgb);
    image.rgb.insert(image.rgb.end(), rgb, rgb + kStride);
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
