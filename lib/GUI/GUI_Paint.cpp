#include "GUI_Paint.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "GUI_Decimal.h"
#include "GUI_Geometry.h"
#include "GUI_Kernels.h"

PAINT Paint;

namespace {

const uint16_t kTransparent = 0xFFFF;  // background colour that leaves the cell unpainted

// The circle's work values are signed 16-bit and wrap; written out so no signed overflow occurs.
inline int16_t wrap_s16(int32_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  return u >= 0x8000u ? static_cast<int16_t>(static_cast<int32_t>(u) - 0x10000)
                      : static_cast<int16_t>(u);
}

// The eight mirror images of one octant point, in the order whose diagnostics callers see.
void circle_points(int32_t cx, int32_t cy, int32_t x, int32_t y, uint16_t color, DOT_PIXEL size) {
  Paint_DrawPoint(paint_coordinate(cx + x), paint_coordinate(cy + y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(paint_coordinate(cx - x), paint_coordinate(cy + y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(paint_coordinate(cx - y), paint_coordinate(cy + x), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(paint_coordinate(cx - y), paint_coordinate(cy - x), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(paint_coordinate(cx - x), paint_coordinate(cy - y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(paint_coordinate(cx + x), paint_coordinate(cy - y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(paint_coordinate(cx + y), paint_coordinate(cy - x), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(paint_coordinate(cx + y), paint_coordinate(cy + x), color, size, DOT_FILL_AROUND);
}

void fill_logical(int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint16_t color) {
  paint_fill_logical(Paint, paint_geometry(Paint), x0, x1, y0, y1, color);
}

// Pixels x0 .. x1 by y0 .. y1 of 1x1 dots whose coordinates all pass the dot's range test:
// those left of or above 0 are skipped, the others set.
void fill_pixels(const PaintGeometry &g, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                 uint16_t color) {
  paint_fill_logical(Paint, g, x0 < 0 ? 0 : x0, x1, y0 < 0 ? 0 : y0, y1, color);
}

// The points of a line, from (Xstart, Ystart): the integer line, both ends included.
struct LineWalk {
  int32_t x, y, x_end, y_end, dx, dy, x_step, y_step, err;

  LineWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
      : x(x0),
        y(y0),
        x_end(x1),
        y_end(y1),
        dx(x1 > x0 ? x1 - x0 : x0 - x1),
        dy(y1 > y0 ? y0 - y1 : y1 - y0),
        x_step(x0 < x1 ? 1 : -1),
        y_step(y0 < y1 ? 1 : -1),
        err(dx + dy) {}

  // To the next point; false after the last. Both decisions read the error from before this
  // step; reading it after the x step would end some steep-ish lines one point short.
  bool step() {
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      if (x == x_end) return false;
      err += dy;
      x += x_step;
    }
    if (e2 <= dx) {
      if (y == y_end) return false;
      err += dx;
      y += y_step;
    }
    return true;
  }
};

// The dots of size n of a solid line, each pixel written once: row by row, the dots that reach
// a row are a stretch of the walk, and since the walk is monotone in x their columns are one
// span, from the stretch's first point to its last.
void solid_line_rows(const LineWalk &walk, int32_t n, uint16_t color) {
  const PaintGeometry g = paint_geometry(Paint);
  // Rows in walk order: w = y_step * y grows along the walk. The dot at w covers the rows whose
  // w lies in [w - n + 2, w + n] (going down) or [w - n, w + n - 2] (going up).
  const int32_t t = walk.y_step;
  const int32_t before = t > 0 ? n - 2 : n;  // window of row R: [R - before, R + after]
  const int32_t after = t > 0 ? n : n - 2;
  LineWalk head = walk, tail = walk;
  for (int32_t R = t * walk.y - after;; R++) {
    for (LineWalk next = head; next.step() && t * next.y <= R + after; next = head) head = next;
    bool more = true;
    while (more && t * tail.y < R - before) more = tail.step();
    if (!more) return;
    const int32_t row = t * R;
    if (row < 0) continue;  // dots skip the rows above 0
    const int32_t low = (tail.x < head.x ? tail.x : head.x) - n;
    const int32_t high = (tail.x < head.x ? head.x : tail.x) + n - 2;
    paint_fill_logical(Paint, g, low < 0 ? 0 : low, high, row, row, color);
  }
}

// A dot's pixels, as Paint_DrawPoint's loops reach them, once the range test has passed.
void fill_dot(uint16_t Xpoint, uint16_t Ypoint, uint16_t color, DOT_PIXEL Dot_Pixel,
              DOT_STYLE Dot_Style) {
  const int32_t n = Dot_Pixel;
  if (n == 0) return;
  if (Dot_Style == DOT_FILL_AROUND) {
    // Columns and rows left of or above 0 are skipped, so the dot is clipped alike at every edge.
    const int32_t x0 = Xpoint - n, y0 = Ypoint - n;
    fill_logical(x0 < 0 ? 0 : x0, Xpoint + n - 2, y0 < 0 ? 0 : y0, Ypoint + n - 2, color);
  } else {
    fill_logical(Xpoint - 1, Xpoint + n - 2, Ypoint - 1, Ypoint + n - 2, color);
  }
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
  Paint.WidthByte = paint_row_bytes(Width, paint_bits_per_pixel(2));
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
  const unsigned bits = paint_bits_per_pixel(scale);
  if (bits != 0) {
    Paint.Scale = scale;
    Paint.WidthByte = paint_row_bytes(Paint.WidthMemory, bits);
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
      X = paint_coordinate(wm - Ypoint - 1);
      Y = Xpoint;
      break;
    case ROTATE_180:
      X = paint_coordinate(wm - Xpoint - 1);
      Y = paint_coordinate(hm - Ypoint - 1);
      break;
    case ROTATE_270:
      X = Ypoint;
      Y = paint_coordinate(hm - Xpoint - 1);
      break;
    default:
      return;
  }
  switch (Paint.Mirror) {
    case MIRROR_NONE:
      break;
    case MIRROR_HORIZONTAL:
      X = paint_coordinate(wm - X - 1);
      break;
    case MIRROR_VERTICAL:
      Y = paint_coordinate(hm - Y - 1);
      break;
    case MIRROR_ORIGIN:
      X = paint_coordinate(wm - X - 1);
      Y = paint_coordinate(hm - Y - 1);
      break;
    default:
      return;
  }
  // Coordinates that wrapped below 0 land here as large values.
  if (X >= Paint.WidthMemory || Y >= Paint.HeightMemory) return;
  // The byte tests keep every write inside WidthByte x HeightByte even when the record's fields
  // were set by hand or a wide 16-bit row overflowed WidthByte.
  if (Paint.Image == NULL || Y >= Paint.HeightByte) return;
  if (X >= paint_stored_columns(Paint)) return;  // also refuses an unknown format
  paint_put_stored(Paint, X, Y, Color);
}

void Paint_Clear(uint16_t Color) {
  if (Paint.Image == NULL) return;
  const size_t total = static_cast<size_t>(Paint.WidthByte) * Paint.HeightByte;
  switch (paint_bits_per_pixel(Paint.Scale)) {
    case 1:
    case 2:
      memset(Paint.Image, Color & 0xFF, total);
      break;
    case 4:
      memset(Paint.Image, (Color & 0xF) * 0x11, total);
      break;
    case 16: {
      const uint8_t high = static_cast<uint8_t>(Color >> 8);
      const uint8_t low = static_cast<uint8_t>(Color & 0xFF);
      uint32_t pixels = Paint.WidthMemory;
      if (pixels > static_cast<uint32_t>(paint_stored_columns(Paint))) {
        pixels = static_cast<uint32_t>(paint_stored_columns(Paint));
      }
      if (high == low) {
        for (uint32_t y = 0; y < Paint.HeightByte; y++)
          memset(paint_stored_row(Paint, y), high, 2 * pixels);
      } else if (2 * pixels == Paint.WidthByte) {
        // Rows follow each other without a gap: one run over all of them.
        paint_fill_run16(Paint.Image, pixels * Paint.HeightByte, Color);
      } else {
        for (uint32_t y = 0; y < Paint.HeightByte; y++)
          paint_fill_run16(paint_stored_row(Paint, y), pixels, Color);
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
  fill_dot(Xpoint, Ypoint, Color, Dot_Pixel, Dot_Style);
}

void Paint_DrawLine(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend, uint16_t Color,
                    DOT_PIXEL Line_width, LINE_STYLE Line_Style) {
  if (Xstart > Paint.Width || Ystart > Paint.Height || Xend > Paint.Width || Yend > Paint.Height) {
    return;
  }
  const int32_t n = Line_width;
  if (n == 0) return;
  if (Line_Style != LINE_STYLE_DOTTED && (Xstart == Xend || Ystart == Yend)) {
    // The walk visits every point between the ends; their dots make one rectangle.
    const int32_t x0 = (Xstart < Xend ? Xstart : Xend) - n;
    const int32_t y0 = (Ystart < Yend ? Ystart : Yend) - n;
    fill_logical(x0 < 0 ? 0 : x0, (Xstart < Xend ? Xend : Xstart) + n - 2, y0 < 0 ? 0 : y0,
                 (Ystart < Yend ? Yend : Ystart) + n - 2, Color);
    return;
  }
  const LineWalk walk(Xstart, Ystart, Xend, Yend);
  if (Line_Style != LINE_STYLE_DOTTED) {
    solid_line_rows(walk, n, Color);
    return;
  }
  const uint16_t gap = Color == 0x0000 ? 0xFFFF : 0x0000;
  LineWalk at = walk;
  uint8_t dotted_len = 0;
  do {
    dotted_len++;
    if (dotted_len % 3 == 0) {
      Paint_DrawPoint(paint_coordinate(at.x), paint_coordinate(at.y), gap, Line_width,
                      DOT_FILL_AROUND);
      dotted_len = 0;
    } else {
      Paint_DrawPoint(paint_coordinate(at.x), paint_coordinate(at.y), Color, Line_width,
                      DOT_FILL_AROUND);
    }
  } while (at.step());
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
  } else if (Ystart < Yend && Line_width != 0) {
    // One solid line per row from Ystart to Yend - 1; together their dots make one rectangle,
    // so each pixel is written once.
    const int32_t n = Line_width;
    const int32_t x0 = (Xstart < Xend ? Xstart : Xend) - n;
    const int32_t y0 = Ystart - n;
    fill_logical(x0 < 0 ? 0 : x0, (Xstart < Xend ? Xend : Xstart) + n - 2, y0 < 0 ? 0 : y0,
                 Yend - 1 + n - 2, Color);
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
      const int32_t cx = X_Center, cy = Y_Center;
      if (x <= y && cx - y >= 0 && cx + y <= Paint.Width && cy - y >= 0 && cy + y <= Paint.Height) {
        // No dot of this step is refused, so nothing is printed and the order of the dots does
        // not matter: the step's eight runs of 1x1 dots, each at (x - 1, y - 1).
        const PaintGeometry g = paint_geometry(Paint);
        fill_pixels(g, cx + x - 1, cx + x - 1, cy - y - 1, cy + y - 1, Color);
        fill_pixels(g, cx - x - 1, cx - x - 1, cy - y - 1, cy + y - 1, Color);
        fill_pixels(g, cx - y - 1, cx + y - 1, cy + x - 1, cy + x - 1, Color);
        fill_pixels(g, cx - y - 1, cx + y - 1, cy - x - 1, cy - x - 1, Color);
      } else {
        for (int32_t s = x; s <= y; s++) {
          circle_points(X_Center, Y_Center, x, s, Color, DOT_PIXEL_1X1);
        }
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
  const uint8_t *glyph =
      Font->table + static_cast<size_t>(code - FONT_FIRST_CHAR) * Font->Height * row_bytes;
  const bool opaque = Color_Background != kTransparent;
  const PaintGeometry g = paint_geometry(Paint);
  paint_for_each_block(g, Xpoint, Xpoint + Font->Width - 1, Ypoint, Ypoint + Font->Height - 1,
                       [&](const PaintBlock &b) {
                         paint_draw_glyph_block(Paint, b, glyph, row_bytes,
                                                paint_modulo_coordinates(b.x0 - Xpoint),
                                                paint_modulo_coordinates(b.y0 - Ypoint),
                                                Color_Foreground, Color_Background, opaque);
                       });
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
      y = paint_coordinate(y + Font->Height);
    }
    if (static_cast<int32_t>(y) + Font->Height > Paint.Height) {
      x = Xstart;
      y = Ystart;
    }
    Paint_DrawChar(x, y, *p, Font, Color_Background, Color_Foreground);
    x = paint_coordinate(x + Font->Width);
  }
}

void Paint_DrawNum(uint16_t Xpoint, uint16_t Ypoint, double Nummber, sFONT *Font, uint16_t Digit,
                   uint16_t Color_Foreground, uint16_t Color_Background) {
  if (Xpoint > Paint.Width || Ypoint > Paint.Height) return;
  // NaN fails this test too.
  if (!(fabs(Nummber) < 2147483648.0)) return;
  const unsigned digits = Digit > 9 ? 9 : Digit;

  const uint64_t scaled = paint_scaled_decimal(fabs(Nummber), digits);
  const uint64_t unit = paint_power_of_ten(digits);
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
  if (image == NULL || W_Image == 0 || H_Image == 0) return;
  // Only pixels below the memory width and height are drawn; the sums are taken in full width.
  if (xStart >= Paint.WidthMemory || yStart >= Paint.HeightMemory) return;
  const int32_t x1 = static_cast<int32_t>(xStart) + W_Image - 1;
  const int32_t y1 = static_cast<int32_t>(yStart) + H_Image - 1;
  const PaintGeometry g = paint_geometry(Paint);
  paint_for_each_block(
      g, xStart, x1 < Paint.WidthMemory ? x1 : Paint.WidthMemory - 1, yStart,
      y1 < Paint.HeightMemory ? y1 : Paint.HeightMemory - 1, [&](const PaintBlock &b) {
        const size_t stride = 2u * W_Image;
        const unsigned char *source = image + static_cast<size_t>(b.y0 - yStart) * stride +
                                      2u * static_cast<size_t>(b.x0 - xStart);
        paint_draw_picture_block(Paint, b, source, stride);
      });
}
