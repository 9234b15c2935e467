// The pixel kernels of the drawing library: runs, blocks, glyph rows and picture blocks written
// into an image record's buffer, each giving exactly the bytes that Paint_SetPixel would give
// pixel by pixel. Part of the drawing library, for its own modules only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "GUI_Geometry.h"
#include "GUI_Paint.h"

// The first byte of stored row Y (below HeightByte) of image.
inline uint8_t *paint_stored_row(const PAINT &image, int32_t Y) {
  return image.Image + static_cast<size_t>(Y) * image.WidthByte;
}

// How a pixel is packed in each format: stored pixel (X, Y) of image, inside it, in a known
// format. Paint_SetPixel stores through it; the runs of the fast paths pack the same way.
inline void paint_put_stored(const PAINT &image, int32_t X, int32_t Y, uint16_t color) {
  uint8_t *row = paint_stored_row(image, Y);
  switch (paint_bits_per_pixel(image.Scale)) {
    case 1: {
      uint8_t *p = row + X / 8;
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (X % 8));
      *p = (color & 1) ? static_cast<uint8_t>(*p | mask) : static_cast<uint8_t>(*p & ~mask);
      break;
    }
    case 2: {
      uint8_t *p = row + X / 4;
      const unsigned shift = 2 * static_cast<unsigned>(X % 4);
      *p = static_cast<uint8_t>((*p & ~(0xC0u >> shift)) | (((color & 3u) << 6) >> shift));
      break;
    }
    case 4: {
      uint8_t *p = row + X / 2;
      const unsigned shift = 4 * static_cast<unsigned>(X % 2);
      *p = static_cast<uint8_t>((*p & ~(0xF0u >> shift)) | (((color & 0xFu) << 4) >> shift));
      break;
    }
    default:
      row[2 * X] = static_cast<uint8_t>(color >> 8);
      row[2 * X + 1] = static_cast<uint8_t>(color & 0xFF);
      break;
  }
}

// count 16-bit pixels from p (any address), all in color, stored high byte first: single
// pixels up to an 8-byte boundary, then aligned 8-byte stores for the bulk.
void paint_fill_run16(uint8_t *p, uint32_t count, uint16_t color);

// Every pixel (u16(x), u16(y)) of x0 .. x1 by y0 .. y1 of image in color, as Paint_SetPixel
// would set them one by one; g is image's geometry.
void paint_fill_logical(const PAINT &image, const PaintGeometry &g, int32_t x0, int32_t x1,
                        int32_t y0, int32_t y1, uint16_t color);

// Glyph rows row0 .. of a block of image: the block's column x0 is glyph column column0, rows
// are row_bytes apart. Ink in fg, the rest in bg when opaque, else left alone.
void paint_draw_glyph_block(const PAINT &image, const PaintBlock &b, const uint8_t *glyph,
                            size_t row_bytes, int32_t column0, int32_t row0, uint16_t fg,
                            uint16_t bg, bool opaque);

// The picture pixels of a block of image; source is the picture pixel (low byte first) of the
// block's (x0, y0), picture rows stride bytes apart.
void paint_draw_picture_block(const PAINT &image, const PaintBlock &b, const unsigned char *source,
                              size_t stride);
