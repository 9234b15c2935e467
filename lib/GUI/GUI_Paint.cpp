#include "GUI_Paint.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

PAINT Paint;

namespace {

// Coordinates are unsigned 16-bit: sums and differences wrap, and a value that wrapped below 0
// becomes a large coordinate that the range tests refuse.
inline uint16_t wrap_u16(int32_t v) {
  return static_cast<uint16_t>(v);
}

// The circle's work values are signed 16-bit and wrap; written out so no signed overflow occurs.
inline int16_t wrap_s16(int32_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  return u >= 0x8000u ? static_cast<int16_t>(static_cast<int32_t>(u) - 0x10000)
                      : static_cast<int16_t>(u);
}

uint16_t row_bytes_for(uint16_t width, uint16_t scale) {
  switch (scale) {
    case 2:
      return static_cast<uint16_t>(width / 8 + (width % 8 != 0 ? 1 : 0));
    case 4:
      return static_cast<uint16_t>(width / 4 + (width % 4 != 0 ? 1 : 0));
    case 16:
      return static_cast<uint16_t>(width / 2 + (width % 2 != 0 ? 1 : 0));
    case 65:
      // Wraps for rows over 32767 pixels; pixel writes and clears then stay inside this count.
      return wrap_u16(width * 2);
    default:
      return 0;
  }
}

const uint16_t kTransparent = 0xFFFF;  // background colour that leaves the cell unpainted

// The eight mirror images of one octant point, in the order whose diagnostics callers see.
void circle_points(int32_t cx, int32_t cy, int32_t x, int32_t y, uint16_t color, DOT_PIXEL size) {
  Paint_DrawPoint(wrap_u16(cx + x), wrap_u16(cy + y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx - x), wrap_u16(cy + y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx - y), wrap_u16(cy + x), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx - y), wrap_u16(cy - x), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx - x), wrap_u16(cy - y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx + x), wrap_u16(cy - y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx + y), wrap_u16(cy - x), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx + y), wrap_u16(cy + x), color, size, DOT_FILL_AROUND);
}

// --- Exact decimal digits of a double -------------------------------------------------------
//
// The number text is cut from the shortest decimal that reads back as the same double, so that
// 1.01 (stored as 1.00999...) draws 1.01. printf's float conversion is not exact on every C
// library this builds with, so the digits come from integer arithmetic: value = M / 2^P, and
// M * 10^k needs up to 83 bits.

struct U128 {
  uint64_t hi, lo;
};

U128 mul_u64_u32(uint64_t a, uint32_t b) {
  const uint64_t low = (a & 0xFFFFFFFFu) * b;
  const uint64_t high = (a >> 32) * b;
  U128 r;
  r.lo = low + (high << 32);
  r.hi = (high >> 32) + (r.lo < low ? 1 : 0);
  return r;
}

// v >> p for 1 <= p <= 127, when the result fits 64 bits.
uint64_t shift_right(U128 v, unsigned p) {
  if (p >= 64) return v.hi >> (p - 64);
  return (v.lo >> p) | (v.hi << (64 - p));
}

// v mod 2^p, 1 <= p <= 127.
U128 low_bits(U128 v, unsigned p) {
  if (p >= 64) {
    v.hi &= p == 64 ? 0 : (~0ull >> (128 - p));
    return v;
  }
  return U128{0, v.lo & ((1ull << p) - 1)};
}

U128 power_of_two(unsigned p) {  // p <= 127
  return p >= 64 ? U128{1ull << (p - 64), 0} : U128{0, 1ull << p};
}

U128 subtract(U128 a, U128 b) {  // a >= b
  U128 r;
  r.lo = a.lo - b.lo;
  r.hi = a.hi - b.hi - (a.lo < b.lo ? 1 : 0);
  return r;
}

int compare(U128 a, U128 b) {
  if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
  if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
  return 0;
}

// Whether 2 * d <= limit.
bool twice_within(U128 d, uint64_t limit) {
  return d.hi == 0 && d.lo <= limit / 2;
}

uint64_t power_of_ten(unsigned k) {
  uint64_t p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

// |value| * 10^digits as an integer, cut from the shortest decimal that reads back as value.
// 0 <= a < 2^31, digits <= 9.
uint64_t scaled_decimal(double a, unsigned digits) {
  // Below 2^-40 no decimal with up to 9 places reads back as a, and every place drawn is 0.
  if (a < 0x1p-40) return 0;
  int e = 0;
  const double fraction = frexp(a, &e);  // a = fraction * 2^e, fraction in [0.5, 1)
  const uint64_t M = static_cast<uint64_t>(ldexp(fraction, 53));
  const unsigned P = static_cast<unsigned>(53 - e);  // a = M / 2^P, 22 <= P <= 92
  // A text reads back as a when it lies within half the gap to the neighbouring doubles. Two
  // refinements of that rule cannot matter here, so they are left out: a decimal of at most 9
  // places is never exactly halfway between two doubles of this range (that needs 23 or more
  // places), and the narrower gap below a power of two only matters for powers of two that are
  // not integers, whose shorter texts all lie far outside either gap.
  const U128 half = power_of_two(P - 1);

  for (unsigned k = 0; k <= digits; k++) {
    const uint64_t p10 = power_of_ten(k);
    const U128 t = mul_u64_u32(M, static_cast<uint32_t>(p10));  // a * 10^k * 2^P
    const uint64_t q = shift_right(t, P);
    const U128 r = low_bits(t, P);
    // The k-place text nearest to a, ties to even as a correctly rounding formatter gives it.
    const int side = compare(r, half);
    const bool up = side > 0 || (side == 0 && (q & 1) != 0);
    const bool reads_back =
        up ? twice_within(subtract(power_of_two(P), r), p10) : twice_within(r, p10);
    if (reads_back) return (q + (up ? 1 : 0)) * power_of_ten(digits - k);
  }
  // The shortest text has more places than are drawn: cutting it equals cutting a itself.
  return shift_right(mul_u64_u32(M, static_cast<uint32_t>(power_of_ten(digits))), P);
}

}  // namespace

void Paint_NewImage(uint8_t *image, uint16_t Width, uint16_t Height, uint16_t Rotate,
                    uint16_t Color) {
  Paint.Image = image;
  Paint.WidthMemory = Width;
  Paint.HeightMemory = Height;
  Paint.HeightByte = Height;
  Paint.Color = Color;
  Paint.Scale = 2;
  Paint.WidthByte = row_bytes_for(Width, 2);
  Paint.Rotate = Rotate;
  Paint.Mirror = MIRROR_NONE;
  if (Rotate == ROTATE_0 || Rotate == ROTATE_180) {
    Paint.Width = Width;
    Paint.Height = Height;
  } else {
    Paint.Width = Height;
    Paint.Height = Width;
  }
}

void Paint_SetRotate(uint16_t Rotate) {
  if (Rotate == ROTATE_0 || Rotate == ROTATE_90 || Rotate == ROTATE_180 || Rotate == ROTATE_270) {
    Paint.Rotate = Rotate;
  }
}

void Paint_SetScale(uint8_t scale) {
  if (scale == 2 || scale == 4 || scale == 16 || scale == 65) {
    Paint.Scale = scale;
    Paint.WidthByte = row_bytes_for(Paint.WidthMemory, scale);
  }
}

void Paint_SetPixel(uint16_t Xpoint, uint16_t Ypoint, uint16_t Color) {
  if (Xpoint >= Paint.Width || Ypoint >= Paint.Height) return;

  const int32_t wm = Paint.WidthMemory;
  const int32_t hm = Paint.HeightMemory;
  uint16_t X, Y;
  switch (Paint.Rotate) {
    case ROTATE_0:
      X = Xpoint;
      Y = Ypoint;
      break;
    case ROTATE_90:
      X = wrap_u16(wm - Ypoint - 1);
      Y = Xpoint;
      break;
    case ROTATE_180:
      X = wrap_u16(wm - Xpoint - 1);
      Y = wrap_u16(hm - Ypoint - 1);
      break;
    case ROTATE_270:
      X = Ypoint;
      Y = wrap_u16(hm - Xpoint - 1);
      break;
    default:
      return;
  }
  switch (Paint.Mirror) {
    case MIRROR_NONE:
      break;
    case MIRROR_HORIZONTAL:
      X = wrap_u16(wm - X - 1);
      break;
    case MIRROR_VERTICAL:
      Y = wrap_u16(hm - Y - 1);
      break;
    case MIRROR_ORIGIN:
      X = wrap_u16(wm - X - 1);
      Y = wrap_u16(hm - Y - 1);
      break;
    default:
      return;
  }
  // Coordinates that wrapped below 0 land here as large values.
  if (X >= Paint.WidthMemory || Y >= Paint.HeightMemory) return;
  // The byte tests keep every write inside WidthByte x HeightByte even when the record's fields
  // were set by hand or a wide 16-bit row overflowed WidthByte.
  if (Paint.Image == NULL || Y >= Paint.HeightByte) return;
  uint8_t *row = Paint.Image + static_cast<size_t>(Y) * Paint.WidthByte;

  switch (Paint.Scale) {
    case 2: {
      if (X / 8u >= Paint.WidthByte) return;
      uint8_t *p = row + X / 8;
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (X % 8));
      *p = (Color & 1) ? static_cast<uint8_t>(*p | mask) : static_cast<uint8_t>(*p & ~mask);
      break;
    }
    case 4: {
      if (X / 4u >= Paint.WidthByte) return;
      uint8_t *p = row + X / 4;
      const unsigned shift = 2 * (X % 4);
      *p = static_cast<uint8_t>((*p & ~(0xC0u >> shift)) | (((Color & 3u) << 6) >> shift));
      break;
    }
    case 16: {
      if (X / 2u >= Paint.WidthByte) return;
      uint8_t *p = row + X / 2;
      const unsigned shift = 4 * (X % 2);
      *p = static_cast<uint8_t>((*p & ~(0xF0u >> shift)) | (((Color & 0xFu) << 4) >> shift));
      break;
    }
    case 65: {
      const uint32_t at = 2u * X;
      if (at + 1 >= Paint.WidthByte) return;
      row[at] = static_cast<uint8_t>(Color >> 8);
      row[at + 1] = static_cast<uint8_t>(Color & 0xFF);
      break;
    }
    default:
      return;
  }
}

void Paint_Clear(uint16_t Color) {
  if (Paint.Image == NULL) return;
  const size_t total = static_cast<size_t>(Paint.WidthByte) * Paint.HeightByte;
  switch (Paint.Scale) {
    case 2:
    case 4:
      memset(Paint.Image, Color & 0xFF, total);
      break;
    case 16:
      memset(Paint.Image, (Color & 0xF) * 0x11, total);
      break;
    case 65: {
      const uint8_t high = static_cast<uint8_t>(Color >> 8);
      const uint8_t low = static_cast<uint8_t>(Color & 0xFF);
      uint32_t pixels = Paint.WidthMemory;
      if (pixels > Paint.WidthByte / 2u) pixels = Paint.WidthByte / 2u;
      for (uint32_t y = 0; y < Paint.HeightByte; y++) {
        uint8_t *row = Paint.Image + static_cast<size_t>(y) * Paint.WidthByte;
        for (uint32_t x = 0; x < pixels; x++) {
          row[2 * x] = high;
          row[2 * x + 1] = low;
        }
      }
      break;
    }
    default:
      break;
  }
}

void Paint_DrawPoint(uint16_t Xpoint, uint16_t Ypoint, uint16_t Color, DOT_PIXEL Dot_Pixel,
                     DOT_STYLE Dot_Style) {
  if (Xpoint > Paint.Width || Ypoint > Paint.Height) {
    printf("Xpoint = %d , Paint.Width = %d  \r\n ", Xpoint, Paint.Width);
    printf("Ypoint = %d , Paint.Height = %d  \r\n ", Ypoint, Paint.Height);
    return;
  }
  const int32_t n = Dot_Pixel;
  if (Dot_Style == DOT_FILL_AROUND) {
    // Columns and rows left of or above 0 are skipped one by one, so the dot is clipped alike at
    // every edge.
    for (int32_t dx = 0; dx <= 2 * n - 2; dx++) {
      const int32_t x = Xpoint + dx - n;
      if (x < 0) continue;
      for (int32_t dy = 0; dy <= 2 * n - 2; dy++) {
        const int32_t y = Ypoint + dy - n;
        if (y < 0) continue;
        Paint_SetPixel(wrap_u16(x), wrap_u16(y), Color);
      }
    }
  } else {
    for (int32_t dx = 0; dx < n; dx++) {
      for (int32_t dy = 0; dy < n; dy++) {
        Paint_SetPixel(wrap_u16(Xpoint + dx - 1), wrap_u16(Ypoint + dy - 1), Color);
      }
    }
  }
}

void Paint_DrawLine(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend, uint16_t Color,
                    DOT_PIXEL Line_width, LINE_STYLE Line_Style) {
  if (Xstart > Paint.Width || Ystart > Paint.Height || Xend > Paint.Width || Yend > Paint.Height) {
    return;
  }
  int32_t x = Xstart;
  int32_t y = Ystart;
  const int32_t dx = abs(static_cast<int32_t>(Xend) - Xstart);
  const int32_t dy = -abs(static_cast<int32_t>(Yend) - Ystart);
  const int32_t x_step = Xstart < Xend ? 1 : -1;
  const int32_t y_step = Ystart < Yend ? 1 : -1;
  const uint16_t gap = Color == 0x0000 ? 0xFFFF : 0x0000;
  int32_t err = dx + dy;
  uint8_t dotted_len = 0;
  for (;;) {
    dotted_len++;
    if (Line_Style == LINE_STYLE_DOTTED && dotted_len % 3 == 0) {
      Paint_DrawPoint(wrap_u16(x), wrap_u16(y), gap, Line_width, DOT_FILL_AROUND);
      dotted_len = 0;
    } else {
      Paint_DrawPoint(wrap_u16(x), wrap_u16(y), Color, Line_width, DOT_FILL_AROUND);
    }
    // Both decisions read the error from before this step; reading it after the x step would
    // end some steep-ish lines one point short of (Xend, Yend).
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      if (x == Xend) break;
      err += dy;
      x += x_step;
    }
    if (e2 <= dx) {
      if (y == Yend) break;
      err += dx;
      y += y_step;
    }
  }
}

void Paint_DrawRectangle(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend,
                         uint16_t Color, DOT_PIXEL Line_width, DRAW_FILL Draw_Fill) {
  if (Xstart > Paint.Width || Ystart > Paint.Height || Xend > Paint.Width || Yend > Paint.Height) {
    return;
  }
  if (Draw_Fill == DRAW_FILL_EMPTY) {
    Paint_DrawLine(Xstart, Ystart, Xend, Ystart, Color, Line_width, LINE_STYLE_SOLID);
    Paint_DrawLine(Xstart, Ystart, Xstart, Yend, Color, Line_width, LINE_STYLE_SOLID);
    Paint_DrawLine(Xend, Yend, Xend, Ystart, Color, Line_width, LINE_STYLE_SOLID);
    Paint_DrawLine(Xend, Yend, Xstart, Yend, Color, Line_width, LINE_STYLE_SOLID);
  } else {
    for (int32_t y = Ystart; y < Yend; y++) {
      Paint_DrawLine(Xstart, wrap_u16(y), Xend, wrap_u16(y), Color, Line_width, LINE_STYLE_SOLID);
    }
  }
}

void Paint_DrawCircle(uint16_t X_Center, uint16_t Y_Center, uint16_t Radius, uint16_t Color,
                      DOT_PIXEL Line_width, DRAW_FILL Draw_Fill) {
  if (X_Center > Paint.Width || Y_Center >= Paint.Height) return;

  // x never passes 32768: the walk ends once x exceeds y, which is at most 32767. Keeping it
  // wider than 16 bits spares the one wrap that would never end the walk.
  int32_t x = 0;
  int16_t y = wrap_s16(Radius);
  int16_t esp = wrap_s16(3 - 2 * static_cast<int32_t>(Radius));
  while (x <= y) {
    if (Draw_Fill == DRAW_FILL_FULL) {
      for (int32_t s = x; s <= y; s++) {
        circle_points(X_Center, Y_Center, x, s, Color, DOT_PIXEL_1X1);
      }
    } else {
      circle_points(X_Center, Y_Center, x, y, Color, Line_width);
    }
    if (esp < 0) {
      esp = wrap_s16(esp + 4 * x + 6);
    } else {
      esp = wrap_s16(esp + 10 + 4 * (x - y));
      y = wrap_s16(y - 1);
    }
    x++;
  }
}

void Paint_DrawChar(uint16_t Xpoint, uint16_t Ypoint, const char Acsii_Char, sFONT *Font,
                    uint16_t Color_Foreground, uint16_t Color_Background) {
  if (Xpoint > Paint.Width || Ypoint > Paint.Height) return;
  if (Font == NULL || Font->table == NULL) return;
  // The tables hold glyphs for printable ASCII only; any other code would address past them.
  const uint8_t code = static_cast<uint8_t>(Acsii_Char);
  if (code < FONT_FIRST_CHAR || code > FONT_LAST_CHAR) return;

  const size_t row_bytes = Font->Width / 8u + (Font->Width % 8u != 0 ? 1 : 0);
  const uint8_t *row =
      Font->table + static_cast<size_t>(code - FONT_FIRST_CHAR) * Font->Height * row_bytes;
  for (uint32_t page = 0; page < Font->Height; page++, row += row_bytes) {
    const uint16_t y = wrap_u16(static_cast<int32_t>(Ypoint + page));
    for (uint32_t column = 0; column < Font->Width; column++) {
      const uint16_t x = wrap_u16(static_cast<int32_t>(Xpoint + column));
      if (row[column / 8] & (0x80u >> (column % 8))) {
        Paint_SetPixel(x, y, Color_Foreground);
      } else if (Color_Background != kTransparent) {
        Paint_SetPixel(x, y, Color_Background);
      }
    }
  }
}

void Paint_DrawString_EN(uint16_t Xstart, uint16_t Ystart, const char *pString, sFONT *Font,
                         uint16_t Color_Foreground, uint16_t Color_Background) {
  if (Xstart > Paint.Width || Ystart > Paint.Height) return;
  if (pString == NULL || Font == NULL) return;
  uint16_t x = Xstart;
  uint16_t y = Ystart;
  for (const char *p = pString; *p != '\0'; p++) {
    if (static_cast<int32_t>(x) + Font->Width > Paint.Width) {
      x = Xstart;
      y = wrap_u16(y + Font->Height);
    }
    if (static_cast<int32_t>(y) + Font->Height > Paint.Height) {
      x = Xstart;
      y = Ystart;
    }
    Paint_DrawChar(x, y, *p, Font, Color_Background, Color_Foreground);
    x = wrap_u16(x + Font->Width);
  }
}

void Paint_DrawNum(uint16_t Xpoint, uint16_t Ypoint, double Nummber, sFONT *Font, uint16_t Digit,
                   uint16_t Color_Foreground, uint16_t Color_Background) {
  if (Xpoint > Paint.Width || Ypoint > Paint.Height) return;
  // NaN fails this test too.
  if (!(fabs(Nummber) < 2147483648.0)) return;
  const unsigned digits = Digit > 9 ? 9 : Digit;

  const uint64_t scaled = scaled_decimal(fabs(Nummber), digits);
  const uint64_t unit = power_of_ten(digits);
  uint64_t integer = scaled / unit;
  uint64_t fraction = scaled % unit;

  char text[24];  // sign, 10 integer digits, point, 9 decimals, terminator
  size_t len = 0;
  if (Nummber < 0 && scaled != 0) text[len++] = '-';
  char reversed[12];
  size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + integer % 10);
    integer /= 10;
  } while (integer != 0);
  while (count > 0) text[len++] = reversed[--count];
  if (digits > 0) {
    text[len++] = '.';
    for (size_t i = digits; i-- > 0;) {
      text[len + i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    len += digits;
  }
  text[len] = '\0';
  // Exchanged once more, cancelling the exchange inside Paint_DrawString_EN.
  Paint_DrawString_EN(Xpoint, Ypoint, text, Font, Color_Background, Color_Foreground);
}

void Paint_DrawImage(const unsigned char *image, uint16_t xStart, uint16_t yStart, uint16_t W_Image,
                     uint16_t H_Image) {
  if (image == NULL) return;
  // The sums are taken in full width: a picture near the coordinate limit must not wrap round.
  for (uint32_t j = 0; j < H_Image; j++) {
    if (yStart + j >= Paint.HeightMemory) break;
    const unsigned char *source = image + static_cast<size_t>(j) * W_Image * 2;
    for (uint32_t i = 0; i < W_Image; i++) {
      if (xStart + i >= Paint.WidthMemory) break;
      const uint16_t word = static_cast<uint16_t>(source[2 * i] | (source[2 * i + 1] << 8));
      Paint_SetPixel(static_cast<uint16_t>(xStart + i), static_cast<uint16_t>(yStart + j), word);
    }
  }
}
