// Characters and strings: glyph decoding, colour roles, clipping and wrapping.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "GUI_Paint.h"
#include "canvas.h"

namespace {

using painttest::Canvas;
using painttest::ExpectCell;
using painttest::Expected;
using painttest::RuleFont;
using painttest::SameImage;

enum FontId { k14x20, k11x16, k8x8, k17x5 };

RuleFont &TestFont(FontId id) {
  static RuleFont f14x20(14, 20, painttest::DistinctInk);
  static RuleFont f11x16(11, 16, painttest::DistinctInk);
  static RuleFont f8x8(8, 8, painttest::DistinctInk);
  static RuleFont f17x5(17, 5, painttest::DistinctInk);
  switch (id) {
    case k14x20:
      return f14x20;
    case k11x16:
      return f11x16;
    case k8x8:
      return f8x8;
    default:
      return f17x5;
  }
}

// --- One character -------------------------------------------------------------------------------

struct CharCase {
  const char *name;
  FontId font;
  int code;
  uint16_t x, y, fg, bg;
  bool drawn;
};

void PrintTo(const CharCase &c, std::ostream *os) {
  *os << c.name;
}

class CharTest : public ::testing::TestWithParam<CharCase> {};

TEST_P(CharTest, PaintsItsCell) {
  const CharCase &c = GetParam();
  RuleFont &font = TestFont(c.font);
  Canvas canvas(240, 240);
  Paint_DrawChar(c.x, c.y, static_cast<char>(c.code), font.font(), c.fg, c.bg);
  Expected want(240, 240);
  if (c.drawn) ExpectCell(want, font, *font.font(), c.code, c.x, c.y, c.fg, c.bg, c.bg == 0xFFFF);
  EXPECT_TRUE(SameImage(canvas, want));
}

const CharCase kCharCases[] = {
    {"OpaqueCell", k14x20, 'A', 10, 10, 0x001F, 0xF800, true},
    {"WhiteBackgroundLeavesCellUnpainted", k14x20, 'A', 10, 10, 0x001F, 0xFFFF, true},
    {"AlmostWhiteBackgroundIsPainted", k14x20, 'A', 10, 10, 0x001F, 0xFFFE, true},
    {"SpaceIsAPlainBackgroundBlock", k14x20, ' ', 10, 10, 0x001F, 0xF800, true},
    {"FirstGlyphIsSpace", k11x16, ' ', 0, 0, 0x001F, 0x0000, true},
    {"LastGlyphTilde", k11x16, '~', 0, 0, 0x001F, 0x0000, true},
    {"Width11", k11x16, 'Q', 100, 100, 0xFFFF, 0xF800, true},
    {"WholeByteRows", k8x8, 'g', 3, 4, 0x1111, 0x2222, true},
    {"ThreeByteRows", k17x5, '~', 3, 4, 0x1111, 0x2222, true},
    {"ClippedAtRightEdge", k14x20, 'M', 230, 10, 0x001F, 0xF800, true},
    {"ClippedAtBottomEdge", k14x20, 'M', 10, 230, 0x001F, 0xF800, true},
    {"StartOnTheEdgeIsAccepted", k14x20, 'M', 240, 240, 0x001F, 0xF800, true},
    {"StartFarBeyondWidthDrawsNothing", k14x20, 'M', 65530, 10, 0x001F, 0xF800, false},
    {"StartFarBeyondHeightDrawsNothing", k14x20, 'M', 10, 65530, 0x001F, 0xF800, false},
    {"CodeBelowSpaceDrawsNothing", k14x20, 31, 10, 10, 0x001F, 0xF800, false},
    {"CodeZeroDrawsNothing", k14x20, 0, 10, 10, 0x001F, 0xF800, false},
    {"Code127DrawsNothing", k14x20, 127, 10, 10, 0x001F, 0xF800, false},
    {"NegativeCharDrawsNothing", k14x20, 0xE9, 10, 10, 0x001F, 0xF800, false},
    {"Code255DrawsNothing", k14x20, 0xFF, 10, 10, 0x001F, 0xF800, false},
};
INSTANTIATE_TEST_SUITE_P(Paint, CharTest, ::testing::ValuesIn(kCharCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PaintDrawChar, FollowsTheRotation) {
  RuleFont &font = TestFont(k8x8);
  Canvas rotated(240, 240, 65, 90);
  Paint_DrawChar(3, 4, 'R', font.font(), 0x1111, 0x2222);
  Expected want(240, 240);
  for (int row = 0; row < 8; row++) {
    for (int column = 0; column < 8; column++) {
      // Logical (x, y) is stored at (239 - y, x) at 90 degrees.
      want.Set(239 - (4 + row), 3 + column, font.Ink('R', row, column) ? 0x1111 : 0x2222);
    }
  }
  EXPECT_TRUE(SameImage(rotated, want));
}

// --- Strings -----------------------------------------------------------------------------------

using Cells = std::vector<std::pair<long, long>>;

struct StringCase {
  const char *name;
  uint16_t x, y;
  std::string text;
  Cells cells;  // where each byte's cell goes, in order
};

void PrintTo(const StringCase &c, std::ostream *os) {
  *os << c.name;
}

class StringTest : public ::testing::TestWithParam<StringCase> {};

// Ink in the sixth argument, cells in the fifth: the string hands its colours over exchanged.
TEST_P(StringTest, PlacesEachCell) {
  const StringCase &c = GetParam();
  ASSERT_EQ(c.text.size(), c.cells.size());
  RuleFont &font = TestFont(k14x20);
  Canvas canvas(240, 240);
  Paint_DrawString_EN(c.x, c.y, c.text.c_str(), font.font(), 0x000F, 0xFFF0);
  Expected want(240, 240);
  for (size_t i = 0; i < c.text.size(); i++) {
    ExpectCell(want, font, *font.font(), static_cast<unsigned char>(c.text[i]), c.cells[i].first,
               c.cells[i].second, 0xFFF0, 0x000F, false);
  }
  EXPECT_TRUE(SameImage(canvas, want));
}

std::string Letters(size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s += static_cast<char>('A' + i % 26);
  return s;
}

Cells SeventeenThenNextLine() {
  Cells cells;
  for (long i = 0; i < 17; i++) cells.push_back({1 + 14 * i, 40});
  cells.push_back({1, 60});
  return cells;
}

Cells DownTheRightEdge() {
  Cells cells;
  for (long y = 20; y <= 220; y += 20) cells.push_back({230, y});
  cells.push_back({230, 0});  // the page wrap returns to the start
  cells.push_back({230, 20});
  return cells;
}

Cells TwoBottomLinesThenBack() {
  Cells cells;
  for (long i = 0; i < 17; i++) cells.push_back({1 + 14 * i, 200});
  for (long i = 0; i < 17; i++) cells.push_back({1 + 14 * i, 220});
  for (long i = 0; i < 6; i++) cells.push_back({1 + 14 * i, 200});
  return cells;
}

const StringCase kStringCases[] = {
    {"DemoText", 1, 40, "ABC", {{1, 40}, {15, 40}, {29, 40}}},
    {"SeventeenCellsOnA240Line", 1, 40, Letters(18), SeventeenThenNextLine()},
    {"CellEndingOnLastColumnStays", 226, 0, "AB", {{226, 0}, {226, 20}}},
    {"OneColumnMoreWraps", 227, 0, "A", {{227, 20}}},
    {"NewLinesStartAtXstart", 200, 0, "ABCD", {{200, 0}, {214, 0}, {200, 20}, {214, 20}}},
    {"StartNearRightEdgeWrapsEveryCell", 230, 0, Letters(13), DownTheRightEdge()},
    {"BottomLinesWrapToStart", 1, 200, Letters(40), TwoBottomLinesThenBack()},
    {"LessThanACellAboveBottomStaysAtStart", 10, 225, "ABC", {{10, 225}, {10, 225}, {10, 225}}},
    {"EmptyStringDrawsNothing", 10, 10, "", {}},
    {"ControlCodesTakeACell", 10, 10, "A\nB", {{10, 10}, {24, 10}, {38, 10}}},
    {"HighBytesTakeACell",
     10,
     10,
     "A\xE9"
     "B",
     {{10, 10}, {24, 10}, {38, 10}}},
};
INSTANTIATE_TEST_SUITE_P(Paint, StringTest, ::testing::ValuesIn(kStringCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PaintDrawString, StartBeyondTheImageDrawsNothing) {
  RuleFont &font = TestFont(k14x20);
  for (const auto &start : {std::pair<uint16_t, uint16_t>{241, 10}, {10, 241}, {65535, 0}}) {
    Canvas canvas(240, 240);
    Paint_DrawString_EN(start.first, start.second, "ABC", font.font(), 0x000F, 0xFFF0);
    EXPECT_TRUE(SameImage(canvas, Expected(240, 240))) << start.first << "," << start.second;
  }
}

// The fifth argument colours the cells (white: none), the sixth the ink.
struct StringColourCase {
  const char *name;
  const char *text;
  uint16_t arg5, arg6;
  uint16_t ink, cell;
  bool ink_only;
};

void PrintTo(const StringColourCase &c, std::ostream *os) {
  *os << c.name;
}

class StringColourTest : public ::testing::TestWithParam<StringColourCase> {};

TEST_P(StringColourTest, DrawsItsCellsInTheseColours) {
  const StringColourCase &c = GetParam();
  RuleFont &font = TestFont(k11x16);
  Canvas canvas(240, 240);
  Paint_DrawString_EN(1, 100, c.text, font.font(), c.arg5, c.arg6);
  Expected want(240, 240);
  for (int i = 0; c.text[i] != '\0'; i++) {
    ExpectCell(want, font, *font.font(), c.text[i], 1 + 11 * i, 100, c.ink, c.cell, c.ink_only);
  }
  EXPECT_TRUE(SameImage(canvas, want));
}

const StringColourCase kStringColourCases[] = {
    {"WhiteFifthArgumentDrawsInkOnly", "Quo", 0xFFFF, 0xF800, 0xF800, 0xFFFF, true},
    {"WhiteSixthArgumentIsWhiteInkOnCells", "Quorvale", 0xF800, 0xFFFF, 0xFFFF, 0xF800, false},
};
INSTANTIATE_TEST_SUITE_P(Paint, StringColourTest, ::testing::ValuesIn(kStringColourCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
