/*
 * Turns a stream of random numbers into drawing calls that can be replayed. MakeRandomCall draws
 * the arguments at once, writes them into the call's text and captures the same values in a
 * closure, so running it on several tables repeats exactly one call. The bounds come from Paint as
 * it stands at that moment, so ChangeSettings belongs before MakeRandomCall, not between it and
 * the run. Both take their numbers from one Dice, which means that adding or removing a draw
 * shifts everything generated after it for the same seed.
 */
#include "random_calls.h"

#include <math.h>

#include <sstream>

namespace painttest {

// Half of the eight cases fall to the default, 0 to limit + 3, so ordinary coordinates stay common
// among the extreme ones.
uint16_t Dice::Coordinate(uint16_t limit) {
  switch (Below(8)) {
    case 0:
      return static_cast<uint16_t>(Below(4));
    case 1:
      // Straddles the edge: a limit of 240 gives 237 to 241, which includes 240, still accepted by
      // the dot and line checks, and 241, which is not. The guard on limit keeps the subtraction
      // from going below zero.
      return static_cast<uint16_t>(limit >= 3 ? limit - 3 + Below(5) : Below(5));
    case 2:
      return static_cast<uint16_t>(65535 - Below(4));
    case 3:
      return static_cast<uint16_t>(Below(65536));
    default:
      return static_cast<uint16_t>(Below(limit + 4u));
  }
}

uint16_t Dice::Color() {
  // 0xFFFF is the transparent background of a character and 0x0000 flips the gap colour of a
  // dotted line. 0xFFFE and 0x0001 sit right beside them, and 0xF800 and 0x00FF have unequal
  // bytes, so swapped bytes would show.
  const uint16_t special[] = {0x0000, 0xFFFF, 0xFFFE, 0xF800, 0x00FF, 0x0001};
  return Below(3) == 0 ? Pick(special) : static_cast<uint16_t>(Below(65536));
}

double Dice::Number() {
  // Signed zero, values around the 32-bit integer range, extreme magnitudes, NaN and infinity are
  // cases that a random mantissa would hardly ever produce.
  const double special[] = {0.0,          -0.0,  123.0,   1.01, -2147483647.9,
                            2147483648.0, 1e300, -1e-300, NAN,  INFINITY};
  if (Below(3) == 0) return Pick(special);
  // Shifting by 11 leaves 53 bits, which a double holds exactly. The exponent runs from -80 to 9,
  // so magnitudes stay below 2^62 and reach down to tiny fractions.
  return ldexp(static_cast<double>(Bits() >> 11) * (Below(2) ? 1 : -1),
               static_cast<int>(Below(90)) - 80);
}

RandomCall MakeRandomCall(Dice &d, std::vector<RuleFont> &fonts, const CallMix &mix) {
  const uint16_t w = Paint.Width, h = Paint.Height;
  const uint16_t color = d.Color();
  const uint8_t widths[] = {0, 1, 1, 2, 2, 3, 4, 5, 8, 12};
  // Drawn even for calls that have no width, as is the font below, so every call starts with the
  // same draws whatever its kind. Narrow mode gives 0 to 2; zero is kept because it must draw
  // nothing.
  const DOT_PIXEL lw = static_cast<DOT_PIXEL>(mix.narrow_lines ? d.Below(3) : d.Pick(widths));
  // The closures keep this pointer, not the font, so what it points to must still exist when the
  // call is run. fonts must not be empty.
  sFONT *font = fonts[d.Below(static_cast<uint32_t>(fonts.size()))].font();
  std::ostringstream s;
  RandomCall call;
  // DrawNum is the thirteenth value and falls to the default, so a bound of 12 removes it without
  // touching the other cases. Lines, rectangles and characters own two values each and come up
  // twice as often.
  switch (d.Below(mix.numbers ? 13 : 12)) {
    case 0: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      const uint8_t sizes[] = {0, 1, 2, 3, 8, 9};
      const DOT_PIXEL n = static_cast<DOT_PIXEL>(d.Below(4) == 0 ? d.AnyByte() : d.Pick(sizes));
      // One time in four the style is an arbitrary byte, to reach values the enum does not name.
      const DOT_STYLE style = static_cast<DOT_STYLE>(d.Below(4) == 0 ? d.AnyByte() : d.Below(3));
      s << "DrawPoint(" << x << ", " << y << ", size " << int(n) << ", style " << int(style) << ")";
      call.run = [=](const Drawing &p) { p.DrawPoint(x, y, color, n, style); };
      break;
    }
    case 1:
    case 2: {
      const uint16_t x0 = d.Coordinate(w), y0 = d.Coordinate(h);
      uint16_t x1 = d.Coordinate(w), y1 = d.Coordinate(h);
      if (d.Below(3) == 0) x1 = x0;  // axis-parallel lines have their own path
      if (d.Below(3) == 0) y1 = y0;
      const LINE_STYLE style = static_cast<LINE_STYLE>(d.Below(4) == 0 ? d.AnyByte() : d.Below(2));
      s << "DrawLine(" << x0 << ", " << y0 << ", " << x1 << ", " << y1 << ", width " << int(lw)
        << ", style " << int(style) << ")";
      call.run = [=](const Drawing &p) { p.DrawLine(x0, y0, x1, y1, color, lw, style); };
      break;
    }
    case 3:
    case 4: {
      const uint16_t x0 = d.Coordinate(w), y0 = d.Coordinate(h);
      const uint16_t x1 = d.Coordinate(w), y1 = d.Coordinate(h);
      const DRAW_FILL fill = static_cast<DRAW_FILL>(d.Below(4) == 0 ? d.AnyByte() : d.Below(2));
      s << "DrawRectangle(" << x0 << ", " << y0 << ", " << x1 << ", " << y1 << ", width " << int(lw)
        << ", fill " << int(fill) << ")";
      call.run = [=](const Drawing &p) { p.DrawRectangle(x0, y0, x1, y1, color, lw, fill); };
      break;
    }
    case 5: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      const DRAW_FILL fill = static_cast<DRAW_FILL>(d.Below(2) ? 1u : d.AnyByte());
      // Radii of 32768 and more draw nothing; large ones only as outlines, which are quick.
      const uint16_t r = d.Below(8) == 0          ? static_cast<uint16_t>(32768 + d.Below(32768))
                         : fill == DRAW_FILL_FULL ? static_cast<uint16_t>(d.Below(40))
                                                  : static_cast<uint16_t>(d.Below(120));
      s << "DrawCircle(" << x << ", " << y << ", r " << r << ", width " << int(lw) << ", fill "
        << int(fill) << ")";
      call.run = [=](const Drawing &p) { p.DrawCircle(x, y, r, color, lw, fill); };
      break;
    }
    case 6:
    case 7: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      // 32 + Below(95) ends at 126, the printable range DrawChar accepts; the arbitrary bytes also
      // reach codes it skips.
      const char code = static_cast<char>(d.Below(4) == 0 ? d.AnyByte() : 32 + d.Below(95));
      const uint16_t bg = d.Below(2) ? 0xFFFF : d.Color();
      s << "DrawChar(" << x << ", " << y << ", code " << int(static_cast<uint8_t>(code)) << ", "
        << font->Width << "x" << font->Height << " font, bg " << bg << ")";
      call.run = [=](const Drawing &p) { p.DrawChar(x, y, code, font, color, bg); };
      break;
    }
    case 8: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      std::string text;
      for (uint32_t n = d.Below(20); n > 0; n--) {
        // Zero is left out on purpose: it would end the string early, and the byte count in the
        // text would no longer match what is drawn.
        text += static_cast<char>(d.Below(4) == 0 ? 1 + d.Below(255) : 32 + d.Below(95));
      }
      const uint16_t cell = d.Below(2) ? 0xFFFF : d.Color();
      s << "DrawString_EN(" << x << ", " << y << ", " << text.size() << " bytes, " << font->Width
        << "x" << font->Height << " font, cell " << cell << ")";
      // The cell colour goes before the glyph colour here, the reverse of DrawChar. The closure
      // owns its copy of text, so c_str() stays valid during the run.
      call.run = [=](const Drawing &p) { p.DrawString(x, y, text.c_str(), font, cell, color); };
      break;
    }
    case 9: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      const uint16_t pw = static_cast<uint16_t>(d.Below(50)),
                     ph = static_cast<uint16_t>(d.Below(50));
      // One byte more than the picture, so an empty one still has an address.
      std::vector<unsigned char> picture(static_cast<size_t>(pw) * ph * 2 + 1);
      for (unsigned char &b : picture) b = d.AnyByte();
      s << "DrawImage(" << x << ", " << y << ", " << pw << "x" << ph << ")";
      // The picture is copied into the closure, so each table draws from the same bytes after this
      // block has ended.
      call.run = [=](const Drawing &p) { p.DrawImage(picture.data(), x, y, pw, ph); };
      break;
    }
    case 10: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      s << "SetPixel(" << x << ", " << y << ")";
      call.run = [=](const Drawing &p) { p.SetPixel(x, y, color); };
      break;
    }
    case 11: {
      s << "Clear(" << color << ")";
      call.run = [=](const Drawing &p) { p.Clear(color); };
      break;
    }
    default: {
      const uint16_t x = d.Coordinate(w), y = d.Coordinate(h);
      const double value = d.Number();
      // 65535 tries the largest digit count; otherwise it is 0 to 19.
      const uint16_t digits = d.Below(8) == 0 ? 65535 : static_cast<uint16_t>(d.Below(20));
      const uint16_t cell = d.Below(2) ? 0xFFFF : d.Color();
      s << "DrawNum(" << x << ", " << y << ", " << value << ", digits " << digits << ", cell "
        << cell << ")";
      call.run = [=](const Drawing &p) { p.DrawNum(x, y, value, font, digits, color, cell); };
      break;
    }
  }
  call.what = s.str();
  return call;
}

std::string ChangeSettings(Dice &d) {
  // The four right angles are listed twice, so the two refused ones come up in only two picks of
  // ten.
  const uint16_t angles[] = {0, 90, 180, 270, 0, 90, 180, 270, 45, 1};
  std::ostringstream s;
  if (d.Below(4) == 0) {
    const uint16_t angle = d.Pick(angles);
    Paint_SetRotate(angle);  // also on non-square images
    s << "SetRotate(" << angle << ") ";
  }
  if (d.Below(4) == 0) {
    // Set directly in Paint, so unknown values up to 5 really reach the drawing code.
    Paint.Mirror = static_cast<uint16_t>(d.Below(6));
    s << "Mirror = " << Paint.Mirror << " ";
  }
  if (d.Below(8) == 0) {
    // The formats in use, 2, 4, 16 and 65, must stay off this list: the caller sized its buffer
    // for the current one and checks that Paint.Scale has not moved.
    const uint8_t refused[] = {0, 1, 3, 5, 17, 64, 66, 255};
    const uint8_t scale = d.Pick(refused);
    Paint_SetScale(scale);
    s << "SetScale(" << int(scale) << ") ";
  }
  // Each part ends in a space so that the caller can put more text right after it.
  return s.str();
}

}  // namespace painttest
