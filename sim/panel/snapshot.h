// How the glass looks: the panel model's RGB565 turned into pictures for files and windows.
#pragma once

#include <cstddef>
#include <cstdint>

#include "panel/panel.h"
#include "rgb_image.h"

namespace sim {

// The glass's pictures are the host's common RGB pictures.
using hostio::Rgb888;
using hostio::RgbImage;

// RGB565 to RGB888 by bit replication (r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4), so
// that 0 stays 0 and full scale reaches 255.
Rgb888 expand_rgb565(std::uint16_t colour);

// expand_rgb565 of colours[0..n) into rgb[0..3n), three bytes (r, g, b) a colour.
void expand_rgb565_row(const std::uint16_t *colours, std::size_t n, std::uint8_t *rgb);

// The glass as a viewer sees it (sleep, display off and inversion applied), 240 x 240, without
// the backlight.
RgbImage snapshot(const Panel &panel);

// The picture under a backlight of `brightness` (0 = dark, 1 = full; values outside, and NaN,
// are clamped to that range, NaN to 0). Each channel is scaled and rounded.
RgbImage apply_backlight(const RgbImage &image, double brightness);

// The picture enlarged `factor` times in both directions by repeating pixels. factor must be
// 1 or more and the result must stay within 65,536 pixels a side: otherwise
// std::invalid_argument.
RgbImage scale(const RgbImage &image, unsigned factor);

}  // namespace sim
