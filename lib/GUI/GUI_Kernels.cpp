#include "GUI_Kernels.h"

#include <stddef.h>
#include <string.h>

namespace {

// The two bytes of a 16-bit pixel as one word in memory order, for single stores.
inline uint16_t memory_word(uint16_t color) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color & 0xFF)};
  uint16_t word;
  memcpy(&word, bytes, 2);
  return word;
}

}  // namespace

void paint_fill_run16(uint8_t *p, uint32_t count, uint16_t color) {
  const uint16_t word = memory_word(color);
  if ((reinterpret_cast<uintptr_t>(p) & 1u) != 0) {
    // An odd address (an odd buffer): no aligned words, pixel by pixel.
    for (; count > 0; count--, p += 2) memcpy(p, &word, 2);
    return;
  }
  for (; count > 0 && (reinterpret_cast<uintptr_t>(p) & 7u) != 0; count--, p += 2) {
    memcpy(p, &word, 2);
  }
  uint64_t quad;
  memcpy(&quad, &word, 2);
  memcpy(reinterpret_cast<uint8_t *>(&quad) + 2, &word, 2);
  memcpy(reinterpret_cast<uint8_t *>(&quad) + 4, &quad, 4);
  for (; count >= 32; count -= 32, p += 64) {
    uint8_t *q = static_cast<uint8_t *>(__builtin_assume_aligned(p, 8));
    memcpy(q, &quad, 8);
    memcpy(q + 8, &quad, 8);
    memcpy(q + 16, &quad, 8);
    memcpy(q + 24, &quad, 8);
    memcpy(q + 32, &quad, 8);
    memcpy(q + 40, &quad, 8);
    memcpy(q + 48, &quad, 8);
    memcpy(q + 56, &quad, 8);
  }
  for (; count >= 4; count -= 4, p += 8) memcpy(__builtin_assume_aligned(p, 8), &quad, 8);
  for (; count > 0; count--, p += 2) memcpy(p, &word, 2);
}

namespace {

// One stored pixel X of a row in a format of fewer than 8 bits per pixel, from a byte holding
// the pixel value in every place.
inline void put_packed(uint8_t *row, int32_t X, unsigned bits, uint8_t pattern) {
  const unsigned per_byte = 8 / bits;
  const unsigned place = static_cast<unsigned>(X) % per_byte;
  const unsigned mask = ((1u << bits) - 1u) << (8 - bits - bits * place);
  uint8_t *p = row + static_cast<unsigned>(X) / per_byte;
  *p = static_cast<uint8_t>((*p & ~mask) | (pattern & mask));
}

// Stored pixels X0 .. X1 of a row, `bits` bits per pixel (1, 2 or 4), all of value `value`:
// partial bytes pixel by pixel, whole bytes at once.
void fill_run_packed(uint8_t *row, int32_t X0, int32_t X1, unsigned bits, unsigned value) {
  const int32_t per_byte = static_cast<int32_t>(8 / bits);
  uint8_t pattern = 0;
  for (int32_t i = 0; i < per_byte; i++) pattern = static_cast<uint8_t>(pattern << bits | value);
  int32_t X = X0;
  for (; X <= X1 && X % per_byte != 0; X++) put_packed(row, X, bits, pattern);
  const int32_t whole = X <= X1 ? (X1 - X + 1) / per_byte : 0;
  memset(row + X / per_byte, pattern, static_cast<size_t>(whole));
  X += whole * per_byte;
  for (; X <= X1; X++) put_packed(row, X, bits, pattern);
}

// Stored columns X0 .. X1 by rows Y0 .. Y1, all inside the image, in one colour.
void fill_stored(const PAINT &image, int32_t X0, int32_t X1, int32_t Y0, int32_t Y1,
                 uint16_t color) {
  const unsigned bits = paint_bits_per_pixel(image.Scale);
  if (bits == 16) {
    for (int32_t Y = Y0; Y <= Y1; Y++) {
      paint_fill_run16(paint_stored_row(image, Y) + 2 * X0, static_cast<uint32_t>(X1 - X0 + 1),
                       color);
    }
    return;
  }
  const unsigned value = color & ((1u << bits) - 1u);
  for (int32_t Y = Y0; Y <= Y1; Y++) {
    fill_run_packed(paint_stored_row(image, Y), X0, X1, bits, value);
  }
}

// The stored rectangle a block covers.
void fill_block(const PAINT &image, const PaintBlock &b, uint16_t color) {
  const int32_t Xa = b.X0, Xb = b.X0 + b.Xdx * (b.x1 - b.x0) + b.Xdy * (b.y1 - b.y0);
  const int32_t Ya = b.Y0, Yb = b.Y0 + b.Ydx * (b.x1 - b.x0) + b.Ydy * (b.y1 - b.y0);
  fill_stored(image, Xa < Xb ? Xa : Xb, Xa < Xb ? Xb : Xa, Ya < Yb ? Ya : Yb, Ya < Yb ? Yb : Ya,
              color);
}

}  // namespace

void paint_fill_logical(const PAINT &image, const PaintGeometry &g, int32_t x0, int32_t x1,
                        int32_t y0, int32_t y1, uint16_t color) {
  if (x0 > x1 || y0 > y1) return;
  paint_for_each_block(g, x0, x1, y0, y1,
                       [&image, color](const PaintBlock &b) { fill_block(image, b, color); });
}

namespace {

// Steps through a block's stored pixels: the pixel of (x0, y0), then along x or to the next y.
struct Cursor {
  int32_t X, Y;
  uint8_t *p;        // 16-bit format: first byte of the pixel
  ptrdiff_t step_x;  // 16-bit format: bytes for x + 1
  ptrdiff_t step_y;  // 16-bit format: bytes for y + 1
};

Cursor cursor_at(const PAINT &image, const PaintBlock &b) {
  Cursor c;
  c.X = b.X0;
  c.Y = b.Y0;
  c.p = paint_stored_row(image, b.Y0) + 2 * b.X0;
  c.step_x = 2 * b.Xdx + static_cast<ptrdiff_t>(image.WidthByte) * b.Ydx;
  c.step_y = 2 * b.Xdy + static_cast<ptrdiff_t>(image.WidthByte) * b.Ydy;
  return c;
}

inline void put_ink_word(uint8_t *p, uint32_t on, uint16_t ink, uint16_t cell) {
  const uint16_t word = on != 0 ? ink : cell;
  memcpy(p, &word, 2);
}

// For each nibble of ink bits (the first pixel in bit 3), four 16-bit pixels in memory order,
// all ones where the pixel is ink: glyph rows are drawn four pixels per store.
struct NibbleMasks {
  uint8_t bytes[16][8];
};

constexpr NibbleMasks make_nibble_masks() {
  NibbleMasks m{};
  for (unsigned nibble = 0; nibble < 16; nibble++) {
    for (unsigned k = 0; k < 4; k++) {
      const uint8_t on = (nibble & (8u >> k)) != 0 ? 0xFF : 0x00;
      m.bytes[nibble][2 * k] = on;
      m.bytes[nibble][2 * k + 1] = on;
    }
  }
  return m;
}

constexpr NibbleMasks kNibbleMasks = make_nibble_masks();

// Four pixels of an opaque glyph row in memory order: cell4 holds the cell colour four times,
// diff4 the ink colour four times xor cell4.
inline uint64_t nibble_pixels(uint32_t nibble, uint64_t cell4, uint64_t diff4) {
  uint64_t mask;
  memcpy(&mask, kNibbleMasks.bytes[nibble], 8);
  return cell4 ^ (diff4 & mask);
}

// count opaque glyph pixels from column on, along a stored row from p.
void glyph_row_along(uint8_t *p, const uint8_t *bits, uint32_t column, uint32_t count,
                     uint64_t cell4, uint64_t diff4, uint16_t ink, uint16_t cell) {
  for (; count > 0 && (column & 7) != 0; count--, column++, p += 2) {
    put_ink_word(p, (bits[column >> 3] << (column & 7)) & 0x80u, ink, cell);
  }
  const uint8_t *byte = bits + (column >> 3);
  for (; count >= 8; count -= 8, p += 16, byte++) {
    const uint64_t high = nibble_pixels(*byte >> 4, cell4, diff4);
    const uint64_t low = nibble_pixels(*byte & 0xFu, cell4, diff4);
    memcpy(p, &high, 8);
    memcpy(p + 8, &low, 8);
  }
  if (count == 0) return;
  uint32_t rest = *byte;
  if (count >= 4) {
    const uint64_t high = nibble_pixels(rest >> 4, cell4, diff4);
    memcpy(p, &high, 8);
    p += 8;
    count -= 4;
    rest = (rest << 4) & 0xF0u;
  }
  const uint64_t last = nibble_pixels(rest >> 4, cell4, diff4);
  switch (count) {  // the first one to three pixels of the last nibble
    case 3:
      memcpy(p, &last, 6);
      break;
    case 2:
      memcpy(p, &last, 4);
      break;
    case 1:
      memcpy(p, &last, 2);
      break;
    default:
      break;
  }
}

// A 16-bit pixel four times, as eight bytes in memory order.
inline uint64_t four_words(uint16_t word) {
  uint8_t bytes[8];
  for (int k = 0; k < 4; k++) memcpy(bytes + 2 * k, &word, 2);
  uint64_t four;
  memcpy(&four, bytes, 8);
  return four;
}

}  // namespace

void paint_draw_glyph_block(const PAINT &image, const PaintBlock &b, const uint8_t *glyph,
                            size_t row_bytes, int32_t column0, int32_t row0, uint16_t fg,
                            uint16_t bg, bool opaque) {
  const uint32_t columns = static_cast<uint32_t>(b.x1 - b.x0 + 1);
  const uint8_t *bits = glyph + static_cast<size_t>(row0) * row_bytes;
  if (paint_bits_per_pixel(image.Scale) == 16) {
    const uint16_t ink = memory_word(fg), cell = memory_word(bg);
    const Cursor c = cursor_at(image, b);
    const uint64_t cell4 = four_words(cell), diff4 = four_words(ink) ^ cell4;
    uint8_t *line = c.p;
    for (int32_t y = b.y0; y <= b.y1; y++, bits += row_bytes, line += c.step_y) {
      uint8_t *p = line;
      uint32_t column = static_cast<uint32_t>(column0);
      if (opaque && c.step_x == 2) {
        glyph_row_along(p, bits, column, columns, cell4, diff4, ink, cell);
      } else if (opaque) {
        for (uint32_t n = columns; n > 0; n--, column++, p += c.step_x) {
          put_ink_word(p, (bits[column >> 3] << (column & 7)) & 0x80u, ink, cell);
        }
      } else {
        for (uint32_t n = columns; n > 0; n--, column++, p += c.step_x) {
          if (((bits[column >> 3] << (column & 7)) & 0x80) != 0) memcpy(p, &ink, 2);
        }
      }
    }
    return;
  }
  for (int32_t y = b.y0; y <= b.y1; y++, bits += row_bytes) {
    int32_t X = b.X0 + b.Xdy * (y - b.y0), Y = b.Y0 + b.Ydy * (y - b.y0);
    uint32_t column = static_cast<uint32_t>(column0);
    for (uint32_t n = columns; n > 0; n--, column++, X += b.Xdx, Y += b.Ydx) {
      if (((bits[column >> 3] << (column & 7)) & 0x80) != 0) {
        paint_put_stored(image, X, Y, fg);
      } else if (opaque) {
        paint_put_stored(image, X, Y, bg);
      }
    }
  }
}

// Word-wide picture copies need to know the byte order; PAINT_PORTABLE_BYTE_ORDER takes the
// byte-at-a-time path on any machine, so the tests build that path on a little-endian host too.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && \
    !defined(PAINT_PORTABLE_BYTE_ORDER)
#define PAINT_LITTLE_ENDIAN_WORDS 1
#endif

namespace {

// A picture pixel, low byte first, as the colour word Paint_SetPixel is given.
inline uint16_t picture_word(const unsigned char *s) {
#ifdef PAINT_LITTLE_ENDIAN_WORDS
  uint16_t word;
  memcpy(&word, s, 2);
  return word;
#else
  return static_cast<uint16_t>(s[0] | (s[1] << 8));
#endif
}

// Two picture pixels, first and second, as two neighbouring stored 16-bit pixels.
inline void put_picture_pair(uint8_t *p, const unsigned char *first, const unsigned char *second) {
#ifdef PAINT_LITTLE_ENDIAN_WORDS
  const uint32_t both =
      __builtin_bswap32(static_cast<uint32_t>(picture_word(first)) << 16 | picture_word(second));
  memcpy(p, &both, 4);
#else
  p[0] = first[1];
  p[1] = first[0];
  p[2] = second[1];
  p[3] = second[0];
#endif
}

// A machine word of picture bytes; swapping the bytes of each pair turns picture pixels (low
// byte first) into stored ones (high byte first), whatever the byte order of the machine. Its
// size follows the machine's pointers unless PAINT_PIXEL_PAIRS_BITS (32 or 64) sets it, so the
// board's 32-bit word is built and tested on a 64-bit host as well.
#ifndef PAINT_PIXEL_PAIRS_BITS
#if UINTPTR_MAX > 0xFFFFFFFFu
#define PAINT_PIXEL_PAIRS_BITS 64
#else
#define PAINT_PIXEL_PAIRS_BITS 32
#endif
#endif
#if PAINT_PIXEL_PAIRS_BITS == 64
typedef uint64_t PixelPairs;
inline PixelPairs swap_pairs(PixelPairs v) {
  return ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
}
#elif PAINT_PIXEL_PAIRS_BITS == 32
typedef uint32_t PixelPairs;
inline PixelPairs swap_pairs(PixelPairs v) {
  return ((v & 0x00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FFu);
}
#else
#error "PAINT_PIXEL_PAIRS_BITS is 32 or 64"
#endif

}  // namespace

void paint_draw_picture_block(const PAINT &image, const PaintBlock &b, const unsigned char *source,
                              size_t stride) {
  const uint32_t columns = static_cast<uint32_t>(b.x1 - b.x0 + 1);
  const uint32_t rows = static_cast<uint32_t>(b.y1 - b.y0 + 1);
  if (paint_bits_per_pixel(image.Scale) != 16) {
    for (uint32_t j = 0; j < rows; j++, source += stride) {
      int32_t X = b.X0 + b.Xdy * static_cast<int32_t>(j),
              Y = b.Y0 + b.Ydy * static_cast<int32_t>(j);
      for (uint32_t i = 0; i < columns; i++, X += b.Xdx, Y += b.Ydx) {
        paint_put_stored(image, X, Y, picture_word(source + 2 * i));
      }
    }
    return;
  }
  const Cursor c = cursor_at(image, b);
  if (c.step_y == 2) {
    // Picture columns run along stored rows (a quarter turn): walk the stored rows, two picture
    // rows at a time, so each store writes two pixels.
    uint8_t *line = c.p;
    for (uint32_t i = 0; i < columns; i++, line += c.step_x) {
      const unsigned char *s = source + 2 * i;
      uint8_t *p = line;
      uint32_t left = rows;
      for (; left >= 8; left -= 8, s += 8 * stride, p += 16) {
        put_picture_pair(p, s, s + stride);
        put_picture_pair(p + 4, s + 2 * stride, s + 3 * stride);
        put_picture_pair(p + 8, s + 4 * stride, s + 5 * stride);
        put_picture_pair(p + 12, s + 6 * stride, s + 7 * stride);
      }
      for (; left >= 2; left -= 2, s += 2 * stride, p += 4) put_picture_pair(p, s, s + stride);
      if (left != 0) {
        p[0] = s[1];
        p[1] = s[0];
      }
    }
    return;
  }
  if (c.step_x == 2) {
    // Picture rows along stored rows: copied a machine word at a time, swapping each pair.
    uint8_t *line = c.p;
    for (uint32_t j = 0; j < rows; j++, source += stride, line += c.step_y) {
      uint32_t i = 0;
      for (; i + sizeof(PixelPairs) / 2 <= columns; i += sizeof(PixelPairs) / 2) {
        PixelPairs word;
        memcpy(&word, source + 2 * i, sizeof word);
        word = swap_pairs(word);
        memcpy(line + 2 * i, &word, sizeof word);
      }
      for (; i < columns; i++) {
        line[2 * i] = source[2 * i + 1];
        line[2 * i + 1] = source[2 * i];
      }
    }
    return;
  }
  uint8_t *line = c.p;
  for (uint32_t j = 0; j < rows; j++, source += stride, line += c.step_y) {
    uint8_t *p = line;
    for (uint32_t i = 0; i < columns; i++, p += c.step_x) {
      p[0] = source[2 * i + 1];
      p[1] = source[2 * i];
    }
  }
}
