// Every call with arbitrary arguments, over every geometry, rotation, mirror and format: no byte
// outside the image may change.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <limits>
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

class Arguments {
 public:
  explicit Arguments(uint32_t seed) : random_(seed) {}

  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
  template <typename T, size_t N>
  T Pick(const T (&values)[N]) {
    return values[Below(N)];
  }

  // Near 0 and the image, near the 16-bit limit, or anywhere.
  uint16_t Coordinate(uint16_t extent) {
    switch (Below(4)) {
      case 0:
      case 1:
        return static_cast<uint16_t>(Below(extent + 4u));
      case 2:
        return static_cast<uint16_t>(65535 - Below(4));
      default:
        return static_cast<uint16_t>(Below(65536));
    }
  }
  uint16_t Color() {
    const uint16_t special[] = {0x0000, 0xFFFF, 0xFFFE, 0xF800};
    return Below(3) == 0 ? Pick(special) : static_cast<uint16_t>(Below(65536));
  }
  // Dot sizes for single dots: anything, 0 and 255 included.
  DOT_PIXEL DotSize() {
    const uint8_t sizes[] = {0, 1, 2, 3, 8, 9, 255};
    return static_cast<DOT_PIXEL>(Below(2) ? Pick(sizes) : Below(256));
  }
  // Line widths stay moderate: a line of 255-size dots is half a million pixels per point.
  DOT_PIXEL LineWidth() {
    const uint8_t sizes[] = {0, 1, 2, 3, 5, 8, 12};
    return static_cast<DOT_PIXEL>(Pick(sizes));
  }
  uint8_t AnyByte() { return static_cast<uint8_t>(Below(256)); }
  double Number() {
    const double special[] = {0.0,
                              -0.0,
                              123.0,
                              1.01,
                              -2147483647.9,
                              2147483648.0,
                              1e300,
                              -1e-300,
                              std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity()};
    if (Below(3) == 0) return Pick(special);
    return ldexp(static_cast<double>(random_() >> 11) * (Below(2) ? 1 : -1),
                 static_cast<int>(Below(90)) - 80);
  }

 private:
  std::mt19937_64 random_;
};

TEST(PaintRandomCalls, NeverWriteOutsideTheImage) {
  RuleFont fonts[] = {
      RuleFont(8, 8, painttest::DistinctInk), RuleFont(11, 16, painttest::DistinctInk),
      RuleFont(14, 20, painttest::DistinctInk), RuleFont(17, 5, painttest::DistinctInk)};
  Arguments a(0x5EED);
  std::string failure;

  ::testing::internal::CaptureStdout();  // the dot diagnostics
  for (int round = 0; round < 400 && failure.empty(); round++) {
    const uint16_t sizes[] = {0, 1, 2, 7, 8, 9, 13, 24, 33};
    const uint16_t width = a.Below(2) ? a.Pick(sizes) : static_cast<uint16_t>(1 + a.Below(32));
    const uint16_t height = a.Below(2) ? a.Pick(sizes) : static_cast<uint16_t>(1 + a.Below(32));
    const uint8_t scales[] = {2, 4, 16, 65};
    const uint8_t scale = a.Pick(scales);
    const uint16_t angles[] = {0, 90, 180, 270, 45, 1};

    const size_t size = RowBytes(width, scale) * height;
    std::vector<uint8_t> storage(size + 2 * kGuard, kGuardByte);
    Paint_NewImage(storage.data() + kGuard, width, height, a.Pick(angles), a.Color());
    Paint_SetScale(scale);
    if (static_cast<size_t>(Paint.WidthByte) * Paint.HeightByte != size) {
      failure = "image size differs from the format's";
      break;
    }

    for (int call = 0; call < 15; call++) {
      if (a.Below(4) == 0) Paint_SetRotate(a.Pick(angles));
      if (a.Below(4) == 0) Paint.Mirror = static_cast<uint16_t>(a.Below(6));
      if (a.Below(8) == 0) Paint_SetScale(static_cast<uint8_t>(a.Pick(scales) + 1));
      const uint16_t w = Paint.Width, h = Paint.Height;
      std::ostringstream what;
      what << "round " << round << " call " << call << " (" << width << "x" << height << " scale "
           << int(scale) << " rotate " << Paint.Rotate << " mirror " << Paint.Mirror << "): ";
      switch (a.Below(10)) {
        case 0: {
          const uint16_t x = a.Coordinate(w), y = a.Coordinate(h);
          what << "SetPixel " << x << "," << y;
          Paint_SetPixel(x, y, a.Color());
          break;
        }
        case 1:
          what << "Clear";
          Paint_Clear(a.Color());
          break;
        case 2: {
          const uint16_t x = a.Coordinate(w), y = a.Coordinate(h);
          const DOT_PIXEL n = a.DotSize();
          const uint8_t style = a.AnyByte();
          what << "DrawPoint " << x << "," << y << " size " << int(n) << " style " << int(style);
          Paint_DrawPoint(x, y, a.Color(), n, static_cast<DOT_STYLE>(style));
          break;
        }
        case 3: {
          const uint16_t x0 = a.Coordinate(w), y0 = a.Coordinate(h);
          const uint16_t x1 = a.Coordinate(w), y1 = a.Coordinate(h);
          const DOT_PIXEL n = a.LineWidth();
          what << "DrawLine " << x0 << "," << y0 << " " << x1 << "," << y1 << " width " << int(n);
          Paint_DrawLine(x0, y0, x1, y1, a.Color(), n, static_cast<LINE_STYLE>(a.AnyByte()));
          break;
        }
        case 4: {
          const uint16_t x0 = a.Coordinate(w), y0 = a.Coordinate(h);
          const uint16_t x1 = a.Coordinate(w), y1 = a.Coordinate(h);
          const DOT_PIXEL n = a.LineWidth();
          const uint8_t fill = a.AnyByte();
          what << "DrawRectangle " << x0 << "," << y0 << " " << x1 << "," << y1 << " width "
               << int(n) << " fill " << int(fill);
          Paint_DrawRectangle(x0, y0, x1, y1, a.Color(), n, static_cast<DRAW_FILL>(fill));
          break;
        }
        case 5: {
          const uint16_t x = a.Coordinate(w), y = a.Coordinate(h);
          const uint8_t fill = a.Below(2) ? uint8_t{DRAW_FILL_FULL} : a.AnyByte();
          // Large radii only as outlines, or beyond 32767 where nothing is drawn.
          const uint16_t r = a.Below(8) == 0 ? static_cast<uint16_t>(32768 + a.Below(32768))
                             : fill == DRAW_FILL_FULL ? static_cast<uint16_t>(a.Below(40))
                                                      : static_cast<uint16_t>(a.Below(120));
          const DOT_PIXEL n = a.LineWidth();
          what << "DrawCircle " << x << "," << y << " r " << r << " width " << int(n) << " fill "
               << int(fill);
          Paint_DrawCircle(x, y, r, a.Color(), n, static_cast<DRAW_FILL>(fill));
          break;
        }
        case 6: {
          const uint16_t x = a.Coordinate(w), y = a.Coordinate(h);
          const uint8_t code = a.AnyByte();
          RuleFont &font = fonts[a.Below(4)];
          what << "DrawChar " << x << "," << y << " code " << int(code);
          Paint_DrawChar(x, y, static_cast<char>(code), font.font(), a.Color(), a.Color());
          break;
        }
        case 7: {
          const uint16_t x = a.Coordinate(w), y = a.Coordinate(h);
          std::string text;
          for (uint32_t n = a.Below(13); n > 0; n--) text += static_cast<char>(1 + a.Below(255));
          RuleFont &font = fonts[a.Below(4)];
          what << "DrawString " << x << "," << y << " length " << text.size();
          Paint_DrawString_EN(x, y, text.c_str(), font.font(), a.Color(), a.Color());
          break;
        }
        case 8: {
          const uint16_t x = a.Coordinate(w), y = a.Coordinate(h);
          const double value = a.Number();
          const uint16_t digit = a.Below(8) == 0 ? 65535 : static_cast<uint16_t>(a.Below(20));
          RuleFont &font = fonts[a.Below(4)];
          what << "DrawNum " << x << "," << y << " " << value << " digit " << digit;
          Paint_DrawNum(x, y, value, font.font(), digit, a.Color(), a.Color());
          break;
        }
        default: {
          const uint16_t x = a.Coordinate(w), y = a.Coordinate(h);
          const uint16_t pw = static_cast<uint16_t>(a.Below(50)),
                         ph = static_cast<uint16_t>(a.Below(50));
          std::vector<unsigned char> picture(std::max<size_t>(static_cast<size_t>(pw) * ph * 2, 1));
          for (unsigned char &b : picture) b = a.AnyByte();
          what << "DrawImage " << x << "," << y << " " << pw << "x" << ph;
          Paint_DrawImage(picture.data(), x, y, pw, ph);
          break;
        }
      }
      bool intact = Paint.Scale == scale;
      for (size_t i = 0; i < kGuard && intact; i++) {
        intact = storage[i] == kGuardByte && storage[kGuard + size + i] == kGuardByte;
      }
      if (!intact) {
        failure = what.str();
        break;
      }
    }
  }
  ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(failure, "") << "wrote outside the image or changed the format";
}

}  // namespace
