// The bitmap font type shared by the drawing library and the font tables.
#pragma once

#include <stdint.h>

// A monospaced bitmap font: 95 glyphs, codes 32 (space) to 126 (tilde), in code order. A glyph
// is Height rows, top row first; each row takes (Width + 7) / 8 bytes, its leftmost pixel in the
// most significant bit of the first byte, unused low bits zero. The glyph of code ch starts at
// byte (ch - 32) * Height * ((Width + 7) / 8).
typedef struct _tFont {
  const uint8_t *table;  // first byte of the glyph table
  uint16_t Width;        // cell width in pixels
  uint16_t Height;       // cell height in pixels
} sFONT;

extern sFONT Font16;  // 11 x 16 cells, 3040-byte table
extern sFONT Font20;  // 14 x 20 cells, 3800-byte table

// First and last character code with a glyph.
#define FONT_FIRST_CHAR 32
#define FONT_LAST_CHAR 126
