// Numbers: the text drawn for a value and a count of decimals, and its colours.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <limits>
#include <random>
#include <string>

#include "GUI_Paint.h"
#include "canvas.h"

namespace {

using painttest::Canvas;
using painttest::ExpectCell;
using painttest::Expected;
using painttest::RuleFont;
using painttest::SameImage;

// Built on first use and shared by the tests, so the number and its reference text are drawn with
// the same glyphs.
RuleFont &SmallFont() {
  static RuleFont font(8, 8, painttest::DistinctInk);
  return font;
}

// Draws the number on one image and the text on another, with colours that should match.
::testing::AssertionResult DrawsText(double value, uint16_t digit, const std::string &text) {
  RuleFont &font = SmallFont();
  // The longest text, a sign, ten digits, a point and nine decimals, takes 21 cells of 8 pixels.
  // From x = 2 that ends at 170, so nothing is clipped or wrapped at width 240.
  Canvas number(240, 10);
  Paint_DrawNum(2, 1, value, font.font(), digit, 0x1111, 0x2222);
  // Read out before the second canvas is made, because that one takes over the global Paint
  // record.
  const std::vector<uint8_t> got = number.Bytes();
  const bool guards = number.GuardsIntact();
  Canvas string(240, 10);
  // The two calls take their colours in opposite order, so 0x1111 is the ink in both. The
  // background is not white, so whole cells are painted and an extra or missing character shows
  // even where it has no ink.
  Paint_DrawString_EN(2, 1, text.c_str(), font.font(), 0x2222, 0x1111);
  if (!guards) return ::testing::AssertionFailure() << "guard bytes overwritten";
  if (got == string.Bytes()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the drawing differs from the text \"" << text << "\"";
}

struct NumberCase {
  const char *name;
  double value;
  uint16_t digit;
  const char *text;  // "" when nothing is drawn
};

void PrintTo(const NumberCase &c, std::ostream *os) {
  *os << c.name;
}

class NumberTest : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberTest, DrawsThisText) {
  const NumberCase &c = GetParam();
  EXPECT_TRUE(DrawsText(c.value, c.digit, c.text));
}

const double kInf = std::numeric_limits<double>::infinity();

const NumberCase kNumberCases[] = {
    {"DemoValue", 123.0, 3, "123.000"},
    {"OneDecimal", 12.5, 1, "12.5"},
    {"NoDecimalsNoPoint", 100.0, 0, "100"},
    {"NoDecimalsCutsFraction", 7.9, 0, "7"},
    {"DecimalStoredJustBelowIsNotCutLower", 1.01, 2, "1.01"},
    {"NextDecimalTooIsExact", 1.02, 2, "1.02"},
    {"CutsNotRounds", 9.99, 1, "9.9"},
    {"NinesAreCutNotCarried", 2.9999999999, 2, "2.99"},
    {"ThreePlacesStoredBelow", 255.255, 3, "255.255"},
    {"TwoPlacesStoredBelow", 4.35, 2, "4.35"},
    {"SumNotExactInBinary", 0.1 + 0.2, 2, "0.30"},
    {"TieBetweenShortestTextsGoesToEvenBelow", 1073741824.00390625, 9, "1073741824.003906200"},
    {"TieBetweenShortestTextsGoesToEvenAbove", 1073741824.01171875, 9, "1073741824.011718800"},
    {"PowerOfTwoFraction", 0.125, 2, "0.12"},
    {"PowerOfTwoBelowTheNinthPlace", 0x1p-30, 9, "0.000000000"},
    {"MorePlacesThanTheShortestText", 2.5, 4, "2.5000"},
    {"IntegerPartZeroDrawsZero", 0.5, 1, "0.5"},
    {"Zero", 0.0, 0, "0"},
    {"ZeroWithDecimals", 0.0, 2, "0.00"},
    {"SmallFraction", 0.007, 3, "0.007"},
    {"SmallFractionCutToZero", 0.007, 2, "0.00"},
    {"Negative", -12.5, 1, "-12.5"},
    {"NegativeBelowOne", -0.05, 2, "-0.05"},
    {"NegativeZeroHasNoSign", -0.0, 1, "0.0"},
    {"NegativeCutToZeroHasNoSign", -0.5, 0, "0"},
    {"NegativeCutToZeroDecimalsHasNoSign", -0.05, 1, "0.0"},
    {"NineDecimals", 0.123456789, 9, "0.123456789"},
    {"MoreThanNineDecimalsDrawNine", 3.14159, 12, "3.141590000"},
    {"DigitAtItsLimit", 3.14159, 65535, "3.141590000"},
    {"TinyValue", 1e-300, 3, "0.000"},
    {"BelowTheNinthPlace", 5e-10, 9, "0.000000000"},
    {"LargestIntegerPart", 2147483647.0, 0, "2147483647"},
    {"LargestIntegerPartWithFraction", 2147483647.9, 1, "2147483647.9"},
    {"LargestNegativeIntegerPart", -2147483647.75, 2, "-2147483647.75"},
    {"IntegerPartTooLargeDrawsNothing", 2147483648.0, 0, ""},
    {"NegativeIntegerPartTooLargeDrawsNothing", -2147483648.0, 1, ""},
    {"HugeDrawsNothing", 1e300, 2, ""},
    {"NaNDrawsNothing", std::numeric_limits<double>::quiet_NaN(), 2, ""},
    {"InfinityDrawsNothing", kInf, 2, ""},
    {"NegativeInfinityDrawsNothing", -kInf, 0, ""},
};
INSTANTIATE_TEST_SUITE_P(Paint, NumberTest, ::testing::ValuesIn(kNumberCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The text a correctly rounding C library gives: the fewest significant digits that read back
// as the value, then cut at the decimal place as text.
std::string ReferenceText(double value, unsigned digit) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also returns
  // here.
  if (!(fabs(value) < 2147483648.0)) return "";
  if (digit > 9) digit = 9;
  char buffer[64];
  // Seventeen significant digits are enough to read back any double, so the loop ends with a
  // matching text. The precision passed is one less because %e counts only the digits after the
  // point.
  for (int precision = 1; precision <= 17; precision++) {
    snprintf(buffer, sizeof buffer, "%.*e", precision - 1, fabs(value));
    if (strtod(buffer, nullptr) == fabs(value)) break;
  }
  std::string mantissa;
  const char *p = buffer;
  for (; *p != 'e'; p++) {
    if (*p != '.') mantissa += *p;
  }
  const long exponent = strtol(p + 1, nullptr, 10);
  // For 255.255 the buffer is 2.55255e+02, so mantissa is 255255 and exponent 2; place 0 is index
  // 2, a 5, and place -1 is index 3, a 2. Places outside the mantissa read as 0, which pads 2.5 to
  // 2.5000 and gives 0.007 its leading zeros.
  auto digit_at = [&](long place) {  // the digit worth 10^place
    const long i = exponent - place;
    return i >= 0 && i < static_cast<long>(mantissa.size()) ? mantissa[static_cast<size_t>(i)]
                                                            : '0';
  };
  std::string integer, fraction;
  // Starts at place 0 at the latest, so values below one still get a single 0 before the point.
  for (long place = exponent > 0 ? exponent : 0; place >= 0; place--) integer += digit_at(place);
  for (long place = -1; place >= -static_cast<long>(digit); place--) fraction += digit_at(place);
  // Looks at the digits left after the cut: -0.05 with one decimal leaves 00 and so loses its
  // sign.
  const bool all_zero = (integer + fraction).find_first_not_of('0') == std::string::npos;
  std::string text = value < 0 && !all_zero ? "-" : "";
  text += integer;
  if (digit > 0) text += "." + fraction;
  return text;
}

// Many values, both short decimals (where cutting the stored binary value would go wrong) and
// arbitrary doubles, against the library-independent reference.
TEST(PaintDrawNum, AgreesWithTheShortestDecimalText) {
  // The fixed seed makes every run test the same values, so a failure can be repeated.
  std::mt19937_64 random(20240611);
  for (int i = 0; i < 4000; i++) {
    double value = 0;
    switch (i % 4) {
      case 0: {  // a short decimal literal
        char text[64];
        // Reaches past 2147483647 on purpose, so some of these values must draw nothing.
        const unsigned long long integer = random() % 3000000000ull;
        const int places = static_cast<int>(random() % 12);
        unsigned long long fraction = random() % 1000000000000ull;
        // The fraction is cut to the chosen places and padded with zeros: 3 places and 1000045
        // give .045. With 0 places it is written as .0.
        snprintf(text, sizeof text, "%llu.%0*llu", integer, places > 0 ? places : 1,
                 places > 0 ? fraction % static_cast<unsigned long long>(pow(10, places)) : 0);
        value = strtod(text, nullptr);
        break;
      }
      case 1:  // small values with few places
        value = static_cast<double>(random() % 100000) / pow(10, static_cast<double>(random() % 7));
        break;
      case 2:  // any double of magnitude 2^-45 .. 2^32
        // The shift leaves 53 random bits, as many as a double holds, so the conversion is exact.
        value = ldexp(static_cast<double>(random() >> 11), static_cast<int>(random() % 77) - 98);
        break;
      default: {  // near an integer, where the cut and the carry meet
        const double base = static_cast<double>(random() % 2000);
        // For example, 5 - 2^-39 has to draw 4.99 with two decimals, not 5.00.
        value = base + (random() % 2 ? -1 : 1) * ldexp(1.0, -static_cast<int>(random() % 40));
        break;
      }
    }
    if (random() % 2) value = -value;
    // Goes up to 11, so the limit of nine decimals is exercised too.
    const uint16_t digit = static_cast<uint16_t>(random() % 12);
    const std::string text = ReferenceText(value, digit);
    // The hexadecimal form in the message gives the exact double, which the rounded decimal form
    // may not.
    ASSERT_TRUE(DrawsText(value, digit, text))
        << "value " << std::hexfloat << value << std::defaultfloat << " (" << value << ") digit "
        << digit;
  }
}

// The digits in the foreground colour; the cells in the background colour, unless it is white.
struct NumberColourCase {
  const char *name;
  double value;
  uint16_t digit, fg, bg;
  const char *text;
  // True when only the glyph pixels are painted and the rest of the cell keeps what was there.
  bool ink_only;
};

void PrintTo(const NumberColourCase &c, std::ostream *os) {
  *os << c.name;
}

class NumberColourTest : public ::testing::TestWithParam<NumberColourCase> {};

TEST_P(NumberColourTest, DrawsItsCellsInTheseColours) {
  const NumberColourCase &c = GetParam();
  RuleFont font(14, 20, painttest::DistinctInk);
  Canvas canvas(240, 240);
  Paint_DrawNum(50, 40, c.value, font.font(), c.digit, c.fg, c.bg);
  Expected want(240, 240);
  // Cells follow each other 14 pixels apart, the font's width, so the seven characters of 123.000
  // end at x = 148, well inside the image.
  for (int i = 0; c.text[i] != '\0'; i++) {
    ExpectCell(want, font, *font.font(), c.text[i], 50 + 14 * i, 40, c.fg, c.bg, c.ink_only);
  }
  EXPECT_TRUE(SameImage(canvas, want));
}

const NumberColourCase kNumberColourCases[] = {
    {"DigitsInForegroundOnBackgroundCells", 123.0, 3, 0xFFFF, 0x0000, "123.000", false},
    {"WhiteBackgroundDrawsDigitsOnly", -4.5, 1, 0x07E0, 0xFFFF, "-4.5", true},
};
INSTANTIATE_TEST_SUITE_P(Paint, NumberColourTest, ::testing::ValuesIn(kNumberColourCases),
                         [](const auto &info) { return std::string(info.param.name); });

// 241 and 11 lie just past the 240 x 10 image. At 65535, adding a cell width of 8 in 16 bits would
// come round to 7, back inside the image.
TEST(PaintDrawNum, StartBeyondTheImageDrawsNothing) {
  RuleFont &font = SmallFont();
  for (const auto &start : {std::pair<uint16_t, uint16_t>{241, 1}, {1, 11}, {65535, 65535}}) {
    Canvas canvas(240, 10);
    Paint_DrawNum(start.first, start.second, 12.5, font.font(), 1, 0x1111, 0x2222);
    EXPECT_TRUE(SameImage(canvas, Expected(240, 10))) << start.first << "," << start.second;
  }
}

}  // namespace
