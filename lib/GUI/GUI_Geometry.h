// Where the drawing calls' pixels land: the pixel formats' sizes, and whole logical blocks
// turned into stored rectangles. Part of the drawing library, for its own modules only.
//
// Per axis, Paint_SetPixel's rotation and mirroring reduce to stored = (sign * u + offset) mod
// 2^16, where u is the logical x or y; a logical rectangle therefore lands on a stored
// rectangle, and the pixels Paint_SetPixel would drop are cut off each axis beforehand.
#pragma once

#include <stdint.h>

#include "GUI_Paint.h"

// Bits per stored pixel of a Scale: 1, 2, 4 or 16; 0 for a value that is no format.
inline unsigned paint_bits_per_pixel(uint16_t scale) {
  switch (scale) {
    case 2:
      return 1;
    case 4:
      return 2;
    case 16:
      return 4;
    case 65:
      return 16;
    default:
      return 0;
  }
}

// Coordinates are unsigned 16-bit: sums and differences wrap, and a value that wrapped below 0
// becomes a large coordinate that the range tests refuse.
inline uint16_t paint_coordinate(int32_t v) {
  return static_cast<uint16_t>(v);
}

// v modulo 2^16, as a non-negative value for the block arithmetic.
inline int32_t paint_modulo_coordinates(int32_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFu);
}

// Bytes per stored row of width pixels at bits per pixel. Wraps for 16-bit rows over 32767
// pixels; pixel writes and clears then stay inside this count.
inline uint16_t paint_row_bytes(uint16_t width, unsigned bits) {
  return static_cast<uint16_t>((static_cast<uint32_t>(width) * bits + 7u) / 8u);
}

// Stored columns below which a pixel's bytes lie inside a row of the image: the byte tests of
// Paint_SetPixel as a limit on X. 0 when the format is unknown.
inline int32_t paint_stored_columns(const PAINT &image) {
  const unsigned bits = paint_bits_per_pixel(image.Scale);
  return bits == 0 ? 0 : static_cast<int32_t>(image.WidthByte) * 8 / static_cast<int32_t>(bits);
}

struct PaintSpan {  // lo .. hi inclusive; empty when lo > hi
  int32_t lo, hi;
};

// Up to four spans of 16-bit coordinates.
struct PaintSpans {
  PaintSpan s[4];
  int n;
  void add(int32_t lo, int32_t hi) {
    if (lo <= hi && n < 4) s[n++] = PaintSpan{lo, hi};
  }
};

// One stored axis: stored = (sign * u + offset) mod 2^16, kept when below limit.
struct PaintStoredAxis {
  int32_t sign;
  int32_t offset;
  int32_t limit;

  int32_t at(int32_t u) const { return paint_modulo_coordinates(sign * u + offset); }
};

// Where Paint_SetPixel puts an image's logical pixels; drawable is false when it would drop all.
struct PaintGeometry {
  bool drawable;
  bool swap;              // stored X follows logical y, stored Y logical x (a quarter turn)
  PaintStoredAxis X, Y;   // stored axes
  int32_t width, height;  // the logical size, which the logical coordinates stay below
};

PaintGeometry paint_geometry(const PAINT &image);

// The logical values of lo .. hi (as 16-bit values) below limit whose stored value is kept.
PaintSpans paint_logical_spans(int32_t lo, int32_t hi, int32_t limit, const PaintStoredAxis &axis);

// A logical rectangle whose every pixel lands inside the stored image, and where it lands.
struct PaintBlock {
  int32_t x0, x1, y0, y1;  // logical, inclusive
  int32_t X0, Y0;          // stored pixel of (x0, y0)
  int32_t Xdx, Ydx;        // stored step for x + 1
  int32_t Xdy, Ydy;        // stored step for y + 1
};

// Calls f for each block of the logical pixels (u16(x), u16(y)), x0 <= x <= x1, y0 <= y <= y1,
// that Paint_SetPixel would store; the rest are the ones it would drop.
template <typename F>
void paint_for_each_block(const PaintGeometry &g, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                          F f) {
  if (!g.drawable) return;
  const PaintSpans xs = paint_logical_spans(x0, x1, g.width, g.swap ? g.Y : g.X);
  const PaintSpans ys = paint_logical_spans(y0, y1, g.height, g.swap ? g.X : g.Y);
  for (int j = 0; j < ys.n; j++) {
    for (int i = 0; i < xs.n; i++) {
      PaintBlock b;
      b.x0 = xs.s[i].lo;
      b.x1 = xs.s[i].hi;
      b.y0 = ys.s[j].lo;
      b.y1 = ys.s[j].hi;
      if (g.swap) {
        b.X0 = g.X.at(b.y0);
        b.Y0 = g.Y.at(b.x0);
        b.Xdx = 0;
        b.Ydx = g.Y.sign;
        b.Xdy = g.X.sign;
        b.Ydy = 0;
      } else {
        b.X0 = g.X.at(b.x0);
        b.Y0 = g.Y.at(b.y0);
        b.Xdx = g.X.sign;
        b.Ydx = 0;
        b.Xdy = 0;
        b.Ydy = g.Y.sign;
      }
      f(b);
    }
  }
}
