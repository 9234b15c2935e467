// The drawing calls against the plain walk they stand for: every shape and character drawn dot
// by dot through Paint_SetPixel, as the calls are defined. Thousands of random calls in every
// format, rotation and mirror, clipped and unclipped, must give the same bytes (guard bytes
// included) and the same console lines in the same order.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "GUI_Paint.h"
#include "canvas.h"

namespace {

using painttest::kGuard;
using painttest::kGuardByte;
using painttest::RowBytes;
using painttest::RuleFont;

// --- The plain walk: every pixel through Paint_SetPixel, one by one ---------------------------
namespace plain {

uint16_t u16(int32_t v) {
  return static_cast<uint16_t>(v);
}

void Clear(uint16_t color) {
  if (Paint.Image == NULL) return;
  const size_t total = static_cast<size_t>(Paint.WidthByte) * Paint.HeightByte;
  switch (Paint.Scale) {
    case 2:
    case 4:
      memset(Paint.Image, color & 0xFF, total);
      break;
    case 16:
      memset(Paint.Image, (color & 0xF) * 0x11, total);
      break;
    case 65: {
      uint32_t pixels = Paint.WidthMemory;
      if (pixels > Paint.WidthByte / 2u) pixels = Paint.WidthByte / 2u;
      for (uint32_t y = 0; y < Paint.HeightByte; y++) {
        uint8_t *row = Paint.Image + static_cast<size_t>(y) * Paint.WidthByte;
        for (uint32_t x = 0; x < pixels; x++) {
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
  if (x > Paint.Width || y > Paint.Height) {
    printf("Xpoint = %d , Paint.Width = %d  \r\n ", x, Paint.Width);
    printf("Ypoint = %d , Paint.Height = %d  \r\n ", y, Paint.Height);
    return;
  }
  const int32_t n = size;
  if (style == DOT_FILL_AROUND) {
    for (int32_t dx = 0; dx <= 2 * n - 2; dx++) {
      if (x + dx - n < 0) continue;
      for (int32_t dy = 0; dy <= 2 * n - 2; dy++) {
        if (y + dy - n < 0) continue;
        Paint_SetPixel(u16(x + dx - n), u16(y + dy - n), color);
      }
    }
  } else {
    for (int32_t dx = 0; dx < n; dx++) {
      for (int32_t dy = 0; dy < n; dy++) Paint_SetPixel(u16(x + dx - 1), u16(y + dy - 1), color);
    }
  }
}

void DrawLine(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color, DOT_PIXEL width,
              LINE_STYLE style) {
  if (x0 > Paint.Width || y0 > Paint.Height || x1 > Paint.Width || y1 > Paint.Height) return;
  int32_t x = x0, y = y0;
  const int32_t dx = abs(x1 - x0), dy = -abs(y1 - y0);
  const int32_t sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int32_t err = dx + dy;
  uint8_t dotted = 0;
  for (;;) {
    dotted++;
    if (style == LINE_STYLE_DOTTED && dotted % 3 == 0) {
      DrawPoint(u16(x), u16(y), color == 0 ? 0xFFFF : 0x0000, width, DOT_FILL_AROUND);
      dotted = 0;
    } else {
      DrawPoint(u16(x), u16(y), color, width, DOT_FILL_AROUND);
    }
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
    for (int32_t y = y0; y < y1; y++)
      DrawLine(x0, u16(y), x1, u16(y), color, width, LINE_STYLE_SOLID);
  }
}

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
  int16_t esp = s16(3 - 2 * static_cast<int32_t>(r));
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
    if (static_cast<int32_t>(x) + font->Width > Paint.Width) {
      x = x0;
      y = u16(y + font->Height);
    }
    if (static_cast<int32_t>(y) + font->Height > Paint.Height) {
      x = x0;
      y = y0;
    }
    DrawChar(x, y, *p, font, bg, fg);
    x = u16(x + font->Width);
  }
}

void DrawImage(const unsigned char *image, uint16_t x0, uint16_t y0, uint16_t w, uint16_t h) {
  for (uint32_t j = 0; j < h; j++) {
    for (uint32_t i = 0; i < w; i++) {
      if (x0 + i < Paint.WidthMemory && y0 + j < Paint.HeightMemory) {
        const size_t at = 2 * (static_cast<size_t>(j) * w + i);
        Paint_SetPixel(u16(x0 + i), u16(y0 + j),
                       static_cast<uint16_t>(image[at] | (image[at + 1] << 8)));
      }
    }
  }
}

}  // namespace plain

// --- Random calls -----------------------------------------------------------------------------

class Dice {
 public:
  explicit Dice(uint32_t seed) : random_(seed) {}
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
  template <typename T, size_t N>
  T Pick(const T (&values)[N]) {
    return values[Below(N)];
  }
  // Near the edges of a limit, in the middle, or anywhere (most are refused).
  uint16_t Coordinate(uint16_t limit) {
    switch (Below(6)) {
      case 0:
        return static_cast<uint16_t>(Below(4));
      case 1:
        return static_cast<uint16_t>(limit >= 3 ? limit - 3 + Below(5) : Below(5));
      case 2:
        return static_cast<uint16_t>(Below(65536));
      default:
        return static_cast<uint16_t>(Below(limit + 2u));
    }
  }
  uint16_t Color() {
    const uint16_t special[] = {0x0000, 0xFFFF, 0xFFFE, 0xF800, 0x00FF, 0x0001};
    return Below(3) == 0 ? Pick(special) : static_cast<uint16_t>(Below(65536));
  }

 private:
  std::mt19937 random_;
};

// Two buffers of the same image, each with guard bytes around it.
struct Twin {
  std::vector<uint8_t> fast, plain;
};

using Call = std::function<void(bool plain_walk)>;

// One random call, with its text for the failure message.
Call RandomCall(Dice &d, std::vector<RuleFont> &fonts, std::string &what, bool wide) {
  const uint16_t w = Paint.Width, h = Paint.Height;
  const uint16_t color = d.Color();
  // Wide images get narrow lines only: the plain walk of a long wide line is slow.
  const uint8_t widths[] = {0, 1, 1, 2, 2, 3, 4, 5, 8};
  const DOT_PIXEL lw = static_cast<DOT_PIXEL>(wide ? d.Below(3) : d.Pick(widths));
  std::ostringstream s;
  Call call;
  switch (d.Below(11)) {
    case 0: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      const DOT_PIXEL n = static_cast<DOT_PIXEL>(d.Below(4) == 0 ? d.Below(256) : d.Below(10));
      const DOT_STYLE style = static_cast<DOT_STYLE>(d.Below(4));
      s << "DrawPoint(" << x << ", " << y << ", size " << int(n) << ", style " << int(style) << ")";
      call = [=](bool p) { (p ? plain::DrawPoint : Paint_DrawPoint)(x, y, color, n, style); };
      break;
    }
    case 1:
    case 2: {
      const uint16_t x0 = d.Coordinate(w), y0 = d.Coordinate(h);
      uint16_t x1 = d.Coordinate(w), y1 = d.Coordinate(h);
      if (d.Below(3) == 0) x1 = x0;  // axis-parallel lines have their own path
      if (d.Below(3) == 0) y1 = y0;
      const LINE_STYLE style = static_cast<LINE_STYLE>(d.Below(3));
      s << "DrawLine(" << x0 << ", " << y0 << ", " << x1 << ", " << y1 << ", width " << int(lw)
        << ", style " << int(style) << ")";
      call = [=](bool p) {
        (p ? plain::DrawLine : Paint_DrawLine)(x0, y0, x1, y1, color, lw, style);
      };
      break;
    }
    case 3:
    case 4: {
      const uint16_t x0 = d.Coordinate(w), y0 = d.Coordinate(h);
      const uint16_t x1 = d.Coordinate(w), y1 = d.Coordinate(h);
      const DRAW_FILL fill = static_cast<DRAW_FILL>(d.Below(3));
      s << "DrawRectangle(" << x0 << ", " << y0 << ", " << x1 << ", " << y1 << ", width " << int(lw)
        << ", fill " << int(fill) << ")";
      call = [=](bool p) {
        (p ? plain::DrawRectangle : Paint_DrawRectangle)(x0, y0, x1, y1, color, lw, fill);
      };
      break;
    }
    case 5: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      const uint16_t r =
          static_cast<uint16_t>(d.Below(8) == 0 ? 32768 + d.Below(100) : d.Below(30));
      const DRAW_FILL fill = static_cast<DRAW_FILL>(d.Below(2) ? 1u : d.Below(3));
      s << "DrawCircle(" << x << ", " << y << ", r " << r << ", width " << int(lw) << ", fill "
        << int(fill) << ")";
      call = [=](bool p) { (p ? plain::DrawCircle : Paint_DrawCircle)(x, y, r, color, lw, fill); };
      break;
    }
    case 6:
    case 7: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      const char code = static_cast<char>(d.Below(4) == 0 ? d.Below(256) : 32 + d.Below(95));
      sFONT *font = fonts[d.Below(static_cast<uint32_t>(fonts.size()))].font();
      const uint16_t bg = d.Below(2) ? 0xFFFF : d.Color();
      s << "DrawChar(" << x << ", " << y << ", code " << int(static_cast<uint8_t>(code)) << ", "
        << font->Width << "x" << font->Height << " font, bg " << bg << ")";
      call = [=](bool p) { (p ? plain::DrawChar : Paint_DrawChar)(x, y, code, font, color, bg); };
      break;
    }
    case 8: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      std::string text;
      for (uint32_t n = d.Below(20); n > 0; n--) text += static_cast<char>(32 + d.Below(95));
      sFONT *font = fonts[d.Below(static_cast<uint32_t>(fonts.size()))].font();
      const uint16_t cell = d.Below(2) ? 0xFFFF : d.Color();
      s << "DrawString_EN(" << x << ", " << y << ", \"" << text << "\", cell " << cell << ")";
      call = [=](bool p) {
        (p ? plain::DrawString : Paint_DrawString_EN)(x, y, text.c_str(), font, cell, color);
      };
      break;
    }
    case 9: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      const uint16_t pw = static_cast<uint16_t>(d.Below(40)),
                     ph = static_cast<uint16_t>(d.Below(40));
      std::vector<unsigned char> picture(static_cast<size_t>(pw) * ph * 2 + 1);
      for (unsigned char &b : picture) b = static_cast<unsigned char>(d.Below(256));
      s << "DrawImage(" << x << ", " << y << ", " << pw << "x" << ph << ")";
      call = [=](bool p) {
        (p ? plain::DrawImage : Paint_DrawImage)(picture.data(), x, y, pw, ph);
      };
      break;
    }
    default: {
      s << "Clear(" << color << ")";
      call = [=](bool p) { (p ? plain::Clear : Paint_Clear)(color); };
      break;
    }
  }
  what = s.str();
  return call;
}

TEST(PaintDifferential, EveryCallGivesThePlainWalksBytesAndConsole) {
  std::vector<RuleFont> fonts;
  fonts.emplace_back(8, 8, painttest::DistinctInk);
  fonts.emplace_back(11, 16, painttest::DistinctInk);
  fonts.emplace_back(14, 20, painttest::DistinctInk);
  fonts.emplace_back(17, 5, painttest::DistinctInk);
  fonts.emplace_back(3, 7, painttest::DistinctInk);
  Dice d(20261221);
  std::string failure;
  for (int round = 0; round < 600 && failure.empty(); round++) {
    // Odd and even sizes, square and not; now and then an image near the 16-bit limit, where
    // dot coordinates wrap round.
    const bool wide = d.Below(20) == 0;
    const uint16_t width = wide ? static_cast<uint16_t>(65520 + d.Below(16))
                                : static_cast<uint16_t>(1 + d.Below(d.Below(2) ? 12 : 45));
    const uint16_t height = wide ? static_cast<uint16_t>(1 + d.Below(3))
                                 : static_cast<uint16_t>(1 + d.Below(d.Below(2) ? 12 : 45));
    const uint8_t scales[] = {2, 4, 16, 65};
    const uint8_t scale = wide ? 2 : d.Pick(scales);
    const uint16_t angles[] = {0, 90, 180, 270, 0, 90, 180, 270, 45};
    const size_t size = RowBytes(width, scale) * height;

    Twin twin;
    twin.fast.resize(size + 2 * kGuard);
    for (size_t i = 0; i < twin.fast.size(); i++) {
      twin.fast[i] =
          i < kGuard || i >= kGuard + size ? kGuardByte : static_cast<uint8_t>(d.Below(256));
    }
    twin.plain = twin.fast;
    Paint_NewImage(twin.fast.data() + kGuard, width, height, d.Pick(angles), 0xFFFF);
    Paint_SetScale(scale);

    for (int step = 0; step < 12 && failure.empty(); step++) {
      if (d.Below(4) == 0) Paint_SetRotate(d.Pick(angles));  // also on non-square images
      if (d.Below(4) == 0) Paint.Mirror = static_cast<uint16_t>(d.Below(5));
      std::string what;
      Call call = RandomCall(d, fonts, what, wide);

      std::string console[2];
      for (int p = 0; p < 2; p++) {
        Paint.Image = (p ? twin.plain : twin.fast).data() + kGuard;
        console[p] = painttest::CapturedOutput([&] { call(p == 1); });
      }
      std::ostringstream where;
      where << "round " << round << " step " << step << ": " << width << "x" << height << " scale "
            << int(scale) << " rotate " << Paint.Rotate << " mirror " << Paint.Mirror << ", "
            << what;
      if (console[0] != console[1]) {
        failure =
            where.str() + ": console differs:\n" + console[0] + "\nplain walk:\n" + console[1];
      } else if (twin.fast != twin.plain) {
        size_t at = 0;
        while (twin.fast[at] == twin.plain[at]) at++;
        std::ostringstream bytes;
        bytes << ": first differing byte " << static_cast<long>(at) - static_cast<long>(kGuard)
              << " of " << size << ": " << int(twin.fast[at]) << ", plain walk "
              << int(twin.plain[at]);
        failure = where.str() + bytes.str();
      }
    }
  }
  EXPECT_EQ(failure, "");
}

}  // namespace
