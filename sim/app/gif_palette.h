// The colours of a GIF frame of the glass: a GIF holds at most 256 colours a frame, the glass's
// RGB565 up to 65,536.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "rgb_image.h"

namespace lcdsim {

// The palette of one picture of RGB565 colours. A picture of at most 256 colours (the bring-up,
// text, the key test's squares) keeps every one exactly; one of more (a photograph) gets 256 by
// median cut: the colours, each weighed by its pixel count, are split in boxes, the box of the
// widest spread times pixels split at its median along its widest channel, until there are 256;
// each box is shown as the weighted mean of its colours. Deterministic: the same picture gets
// the same palette.
class Palette {
 public:
  static constexpr std::size_t kMaxColours = 256;

  Palette();

  // Chooses the palette of colours[0..n) and maps each of those colours to an entry.
  void choose(const std::uint16_t *colours, std::size_t n);
  // The entries, in RGB888 as the glass shows them (sim::expand_rgb565); 1 to 256 after choose.
  const std::vector<hostio::Rgb888> &entries() const { return entries_; }
  // The entry of a colour of the picture last chosen for; other colours' are unspecified.
  std::uint8_t index(std::uint16_t colour) const { return map_[colour]; }
  // Whether every colour of that picture is an entry of its own.
  bool exact() const { return exact_; }

 private:
  struct Colour {
    std::uint16_t rgb565;
    std::uint32_t count;
    std::uint8_t rgb[3];  // as the glass shows it
  };
  void median_cut();

  std::vector<std::uint32_t> counts_;  // by RGB565 colour; 0 again after each choose
  std::vector<std::uint8_t> map_;      // by RGB565 colour
  std::vector<Colour> distinct_;
  std::vector<hostio::Rgb888> entries_;
  bool exact_ = true;
};

// The picture as --record's GIF shows it: its colours, which must be expansions of RGB565 (as
// the glass's snapshots are), replaced by their entries of its Palette.
hostio::RgbImage quantized(const hostio::RgbImage &picture);

}  // namespace lcdsim
