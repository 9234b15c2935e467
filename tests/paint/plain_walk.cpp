/*
 * Draws on whatever image the global Paint describes, which must be set up before a call and is
 * the only state shared between calls. Rectangles are built from DrawLine, lines and circles from
 * DrawPoint, strings from DrawChar, and these end in Paint_SetPixel; Clear writes the image bytes
 * itself. The shapes compute in 32 bits and cut to 16 when they hand a coordinate on, so -1
 * travels as 65535 and meets the next bounds check as a huge value. Two tables at the end offer
 * these functions and the library's under the same signatures.
 */
#include "plain_walk.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace painttest {
namespace {

uint16_t u16(int32_t v) {
  return static_cast<uint16_t>(v);
}

void Clear(uint16_t color) {
  if (Paint.Image == NULL) return;
  const size_t total = static_cast<size_t>(Paint.WidthByte) * Paint.HeightByte;
  switch (Paint.Scale) {
    case 2:
    case 4:
      // Only the low byte of the colour counts here; it is repeated over the whole image.
      memset(Paint.Image, color & 0xFF, total);
      break;
    case 16:
      // Two pixels share a byte, so the low four bits are copied into both halves: 0xA * 0x11 =
      // 0xAA.
      memset(Paint.Image, (color & 0xF) * 0x11, total);
      break;
    case 65: {
      uint32_t pixels = Paint.WidthMemory;
      // Keeps the two-byte writes inside the row even if WidthMemory claims more pixels than
      // WidthByte can hold.
      if (pixels > Paint.WidthByte / 2u) pixels = Paint.WidthByte / 2u;
      for (uint32_t y = 0; y < Paint.HeightByte; y++) {
        uint8_t *row = Paint.Image + static_cast<size_t>(y) * Paint.WidthByte;
        for (uint32_t x = 0; x < pixels; x++) {
          // High byte first: 0x1234 is stored as 0x12, 0x34. DrawImage reads its source the other
          // way round.
          row[2 * x] = static_cast<uint8_t>(color >> 8);
          row[2 * x + 1] = static_cast<uint8_t>(color & 0xFF);
        }
      }
      break;
    }
    default:
      break;
  }
}

void DrawPoint(uint16_t x, uint16_t y, uint16_t color, DOT_PIXEL size, DOT_STYLE style) {
  // x == Width passes because a dot sits up and left of its point: size 1 at x = 240 paints column
  // 239.
  if (x > Paint.Width || y > Paint.Height) {
    printf("Xpoint = %d , Paint.Width = %d  \r\n ", x, Paint.Width);
    printf("Ypoint = %d , Paint.Height = %d  \r\n ", y, Paint.Height);
    return;
  }
  const int32_t n = size;
  if (style == DOT_FILL_AROUND) {
    // Covers x - n to x + n - 2, a side of 2n - 1: n = 2 at 10 gives 8 to 10. With n = 0 the bound
    // is -2 and nothing is drawn.
    for (int32_t dx = 0; dx <= 2 * n - 2; dx++) {
      if (x + dx - n < 0) continue;
      for (int32_t dy = 0; dy <= 2 * n - 2; dy++) {
        if (y + dy - n < 0) continue;
        Paint_SetPixel(u16(x + dx - n), u16(y + dy - n), color);
      }
    }
  } else {
    // Any other style gives an n by n square starting at x - 1. At x = 0 the first column wraps to
    // 65535 and is left to Paint_SetPixel.
    for (int32_t dx = 0; dx < n; dx++) {
      for (int32_t dy = 0; dy < n; dy++) Paint_SetPixel(u16(x + dx - 1), u16(y + dy - 1), color);
    }
  }
}

void DrawLine(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color, DOT_PIXEL width,
              LINE_STYLE style) {
  if (x0 > Paint.Width || y0 > Paint.Height || x1 > Paint.Width || y1 > Paint.Height) return;
  int32_t x = x0, y = y0;
  // dy is kept negative, so the single err term serves both axes and all directions.
  const int32_t dx = abs(x1 - x0), dy = -abs(y1 - y0);
  const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int32_t err = dx + dy;
  uint8_t dotted = 0;
  for (;;) {
    dotted++;
    // Counts points, not pixels: the third, sixth and so on take the gap colour, black unless the
    // line itself is black.
    if (style == LINE_STYLE_DOTTED && dotted % 3 == 0) {
      DrawPoint(u16(x), u16(y), color == 0 ? 0xFFFF : 0x0000, width, DOT_FILL_AROUND);
      dotted = 0;
    } else {
      DrawPoint(u16(x), u16(y), color, width, DOT_FILL_AROUND);
    }
    // Both tests below must use the error from before either step, or a diagonal move would be
    // decided on a half-updated value.
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      if (x == x1) break;
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      if (y == y1) break;
      err += dx;
      y += sy;
    }
  }
}

void DrawRectangle(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color,
                   DOT_PIXEL width, DRAW_FILL fill) {
  if (x0 > Paint.Width || y0 > Paint.Height || x1 > Paint.Width || y1 > Paint.Height) return;
  if (fill == DRAW_FILL_EMPTY) {
    DrawLine(x0, y0, x1, y0, color, width, LINE_STYLE_SOLID);
    DrawLine(x0, y0, x0, y1, color, width, LINE_STYLE_SOLID);
    DrawLine(x1, y1, x1, y0, color, width, LINE_STYLE_SOLID);
    DrawLine(x1, y1, x0, y1, color, width, LINE_STYLE_SOLID);
  } else {
    // Row y1 is left out, so y0 = 10, y1 = 13 walks rows 10 to 12, and y1 <= y0 draws nothing.
    for (int32_t y = y0; y < y1; y++)
      DrawLine(x0, u16(y), x1, u16(y), color, width, LINE_STYLE_SOLID);
  }
}

// Keeps the low 16 bits and reads them as signed, so 0x8000 becomes -32768, without leaning on how
// a compiler narrows an out-of-range value.
int16_t s16(int32_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  return u >= 0x8000u ? static_cast<int16_t>(static_cast<int32_t>(u) - 0x10000)
                      : static_cast<int16_t>(u);
}

void CirclePoints(int32_t cx, int32_t cy, int32_t x, int32_t y, uint16_t color, DOT_PIXEL size) {
  DrawPoint(u16(cx + x), u16(cy + y), color, size, DOT_FILL_AROUND);
  DrawPoint(u16(cx - x), u16(cy + y), color, size, DOT_FILL_AROUND);
  DrawPoint(u16(cx - y), u16(cy + x), color, size, DOT_FILL_AROUND);
  DrawPoint(u16(cx - y), u16(cy - x), color, size, DOT_FILL_AROUND);
  DrawPoint(u16(cx - x), u16(cy - y), color, size, DOT_FILL_AROUND);
  DrawPoint(u16(cx + x), u16(cy - y), color, size, DOT_FILL_AROUND);
  DrawPoint(u16(cx + y), u16(cy - x), color, size, DOT_FILL_AROUND);
  DrawPoint(u16(cx + y), u16(cy + x), color, size, DOT_FILL_AROUND);
}

void DrawCircle(uint16_t cx, uint16_t cy, uint16_t r, uint16_t color, DOT_PIXEL width,
                DRAW_FILL fill) {
  if (cx > Paint.Width || cy >= Paint.Height) return;
  int32_t x = 0;
  int16_t y = s16(r);
  // The decision value wraps at 16 bits on purpose of matching arithmetic: r = 16386 gives -32769,
  // which becomes 32767.
  int16_t esp = s16(3 - 2 * static_cast<int32_t>(r));
  // A radius of 32768 or more makes y negative, so the loop never starts. For r = 3 it visits (0,
  // 3), (1, 3) and (2, 2), each mirrored eight ways.
  while (x <= y) {
    if (fill == DRAW_FILL_FULL) {
      for (int32_t s = x; s <= y; s++) CirclePoints(cx, cy, x, s, color, DOT_PIXEL_1X1);
    } else {
      CirclePoints(cx, cy, x, y, color, width);
    }
    if (esp < 0) {
      esp = s16(esp + 4 * x + 6);
    } else {
      esp = s16(esp + 10 + 4 * (x - y));
      y = s16(y - 1);
    }
    x++;
  }
}

void DrawChar(uint16_t x, uint16_t y, char c, sFONT *font, uint16_t fg, uint16_t bg) {
  if (x > Paint.Width || y > Paint.Height) return;
  const uint8_t code = static_cast<uint8_t>(c);
  if (code < 32 || code > 126) return;
  const size_t row_bytes = (font->Width + 7u) / 8u;
  // Glyphs start at the space and each row is padded to whole bytes: an 11x16 font uses 2 bytes a
  // row, so 'A' starts at 33 * 16 * 2 = 1056.
  const uint8_t *row = font->table + static_cast<size_t>(code - 32) * font->Height * row_bytes;
  for (uint32_t page = 0; page < font->Height; page++, row += row_bytes) {
    for (uint32_t column = 0; column < font->Width; column++) {
      if (row[column / 8] & (0x80u >> (column % 8))) {
        Paint_SetPixel(u16(x + column), u16(y + page), fg);
      } else if (bg != 0xFFFF) {
        Paint_SetPixel(u16(x + column), u16(y + page), bg);
      }
    }
  }
}

void DrawString(uint16_t x0, uint16_t y0, const char *text, sFONT *font, uint16_t fg, uint16_t bg) {
  if (x0 > Paint.Width || y0 > Paint.Height) return;
  uint16_t x = x0, y = y0;
  for (const char *p = text; *p != '\0'; p++) {
    // Wrapping is decided before drawing, and a cell that ends exactly at Width still fits. Past
    // the bottom the text starts over at (x0, y0).
    if (static_cast<int32_t>(x) + font->Width > Paint.Width) {
      x = x0;
      y = u16(y + font->Height);
    }
    if (static_cast<int32_t>(y) + font->Height > Paint.Height) {
      x = x0;
      y = y0;
    }
    // The names are crossed: fg carries the cell colour and bg the glyph colour, the order in
    // which MakeRandomCall passes them.
    DrawChar(x, y, *p, font, bg, fg);
    x = u16(x + font->Width);
  }
}

void DrawImage(const unsigned char *image, uint16_t x0, uint16_t y0, uint16_t w, uint16_t h) {
  for (uint32_t j = 0; j < h; j++) {
    for (uint32_t i = 0; i < w; i++) {
      // The sums are 32 bits wide, so a picture at x0 = 65535 is clipped rather than wrapping back
      // to column 0.
      if (x0 + i < Paint.WidthMemory && y0 + j < Paint.HeightMemory) {
        const size_t at = 2 * (static_cast<size_t>(j) * w + i);
        Paint_SetPixel(u16(x0 + i), u16(y0 + j),
                       static_cast<uint16_t>(image[at] | (image[at + 1] << 8)));
      }
    }
  }
}

}  // namespace

// Entries are positional and must follow the member order of Drawing. DrawNum is null, so calls
// for this table must be made with CallMix::numbers off.
const Drawing kPlainWalk = {Clear,      Paint_SetPixel, DrawPoint,  DrawLine, DrawRectangle,
                            DrawCircle, DrawChar,       DrawString, nullptr,  DrawImage};

const Drawing kLibrary = {
    Paint_Clear,      Paint_SetPixel, Paint_DrawPoint,     Paint_DrawLine, Paint_DrawRectangle,
    Paint_DrawCircle, Paint_DrawChar, Paint_DrawString_EN, Paint_DrawNum,  Paint_DrawImage};

}  // namespace painttest
