// Dots, lines and rectangles, observed in a 16-bit image at rotation 0.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "GUI_Paint.h"
#include "canvas.h"

namespace {

using painttest::Canvas;
using painttest::CapturedOutput;
using painttest::Expected;
using painttest::SameImage;

// A single pixel repeats its corner, as in {9, 9, 9, 9}.
struct Block {
  long x0, y0, x1, y1;  // inclusive
};

// --- Dots ------------------------------------------------------------------------------------

struct DotCase {
  const char *name;
  uint16_t x, y;
  // Plain bytes rather than the enums, so that a case can hold values the enums do not name, such
  // as style 200.
  uint8_t size, style;
  std::vector<Block> painted;
};

// GoogleTest finds this by argument-dependent lookup and shows the name in failures instead of
// dumping the object's bytes.
void PrintTo(const DotCase &c, std::ostream *os) {
  *os << c.name;
}

class DotTest : public ::testing::TestWithParam<DotCase> {};

// Draws one dot and compares the image with the listed blocks. The output is captured as well,
// because a dot that is merely clipped must not print the diagnostic kept for points beyond the
// image.
TEST_P(DotTest, PaintsItsSquareSilently) {
  const DotCase &c = GetParam();
  Canvas canvas(240, 240);
  const std::string out = CapturedOutput([&] {
    Paint_DrawPoint(c.x, c.y, 0x1234, static_cast<DOT_PIXEL>(c.size),
                    static_cast<DOT_STYLE>(c.style));
  });
  Expected want(240, 240);
  for (const Block &b : c.painted) want.Block(b.x0, b.y0, b.x1, b.y1, 0x1234);
  EXPECT_TRUE(SameImage(canvas, want));
  EXPECT_EQ(out, "");
}

// For size n at x, the around style covers x - n to x + n - 2 and the others x - 1 to x + n - 2.
// So size 3 at 10 gives 7 to 11 or 9 to 11, and whatever falls outside 0 to 239 is cut off. An
// empty list means that nothing may be painted.
const DotCase kDotCases[] = {
    {"Size1AroundIsUpLeft", 10, 10, 1, DOT_FILL_AROUND, {{9, 9, 9, 9}}},
    {"Size1RightUpIsUpLeft", 10, 10, 1, DOT_FILL_RIGHTUP, {{9, 9, 9, 9}}},
    {"Size2AroundIs3x3", 10, 10, 2, DOT_FILL_AROUND, {{8, 8, 10, 10}}},
    {"Size2RightUpIs2x2", 10, 10, 2, DOT_FILL_RIGHTUP, {{9, 9, 10, 10}}},
    {"Size3AroundIs5x5", 10, 10, 3, DOT_FILL_AROUND, {{7, 7, 11, 11}}},
    {"Size3RightUpIs3x3", 10, 10, 3, DOT_FILL_RIGHTUP, {{9, 9, 11, 11}}},
    {"Size9Around", 20, 20, 9, DOT_FILL_AROUND, {{11, 11, 27, 27}}},
    {"Size1AtColumn0DrawsNothing", 0, 5, 1, DOT_FILL_AROUND, {}},
    {"Size1AtRow0DrawsNothing", 5, 0, 1, DOT_FILL_RIGHTUP, {}},
    {"AroundAtTopEdgeKeepsRowsInside", 10, 1, 2, DOT_FILL_AROUND, {{8, 0, 10, 1}}},
    {"AroundAtLeftEdgeKeepsColumnsInside", 1, 10, 2, DOT_FILL_AROUND, {{0, 8, 1, 10}}},
    {"AroundAtTopLeftCorner", 1, 1, 3, DOT_FILL_AROUND, {{0, 0, 2, 2}}},
    {"AroundAtFarCorner", 240, 240, 2, DOT_FILL_AROUND, {{238, 238, 239, 239}}},
    {"RightUpAtOriginKeepsOnePixel", 0, 0, 2, DOT_FILL_RIGHTUP, {{0, 0, 0, 0}}},
    {"RightUpAtColumn0", 0, 5, 2, DOT_FILL_RIGHTUP, {{0, 4, 0, 5}}},
    {"RightUpAtFarCorner", 240, 240, 2, DOT_FILL_RIGHTUP, {{239, 239, 239, 239}}},
    {"SizeZeroAroundDrawsNothing", 10, 10, 0, DOT_FILL_AROUND, {}},
    {"SizeZeroRightUpDrawsNothing", 10, 10, 0, DOT_FILL_RIGHTUP, {}},
    {"UnknownStyleZeroPlacesRightUp", 10, 10, 2, 0, {{9, 9, 10, 10}}},
    {"UnknownStyle200PlacesRightUp", 10, 10, 2, 200, {{9, 9, 10, 10}}},
    {"Size255AroundCoversImage", 120, 120, 255, DOT_FILL_AROUND, {{0, 0, 239, 239}}},
    {"Size255RightUpCoversImage", 1, 1, 255, DOT_FILL_RIGHTUP, {{0, 0, 239, 239}}},
};
// The case name becomes part of the test name, so it must be unique in its table and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Paint, DotTest, ::testing::ValuesIn(kDotCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PaintDrawPoint, FollowsTheRotation) {
  Canvas canvas(240, 240, 65, 270);
  Paint_DrawPoint(2, 1, 0x1234, DOT_PIXEL_1X1, DOT_FILL_RIGHTUP);  // logical (1, 0)
  Expected want(240, 240);
  // Logical x = 1 is counted from the far end of the rows at 270 degrees: 239 - 1 = 238.
  want.Set(0, 238, 0x1234);
  EXPECT_TRUE(SameImage(canvas, want));
}

struct DiagnosticCase {
  const char *name;
  uint16_t x, y;
  uint8_t size;
  const char *text;
};

void PrintTo(const DiagnosticCase &c, std::ostream *os) {
  *os << c.name;
}

class DiagnosticTest : public ::testing::TestWithParam<DiagnosticCase> {};

// One bad coordinate is enough to print both lines, and the dot is dropped whole, even where a
// larger size would have reached back into the image.
TEST_P(DiagnosticTest, PrintsBothLinesAndDrawsNothing) {
  const DiagnosticCase &c = GetParam();
  // Both styles are tried because the refusal must not depend on the style. Each gets its own
  // canvas, so a stray pixel is blamed on the right one.
  for (const DOT_STYLE style : {DOT_FILL_AROUND, DOT_FILL_RIGHTUP}) {
    Canvas canvas(240, 240);
    const std::string out = CapturedOutput(
        [&] { Paint_DrawPoint(c.x, c.y, 0x1234, static_cast<DOT_PIXEL>(c.size), style); });
    EXPECT_EQ(out, c.text) << "style " << int(style);
    EXPECT_TRUE(SameImage(canvas, Expected(240, 240))) << "style " << int(style);
  }
}

// The text is compared exactly, including the space after each line break, which puts a blank in
// front of Ypoint. 65535 and 65531 are what -1 and -5 become as 16-bit arguments.
const DiagnosticCase kDiagnosticCases[] = {
    {"XBeyondWidth", 241, 5, 1,
     "Xpoint = 241 , Paint.Width = 240  \r\n Ypoint = 5 , Paint.Height = 240  \r\n "},
    {"YBeyondHeight", 5, 241, 2,
     "Xpoint = 5 , Paint.Width = 240  \r\n Ypoint = 241 , Paint.Height = 240  \r\n "},
    {"BothBeyond", 241, 241, 3,
     "Xpoint = 241 , Paint.Width = 240  \r\n Ypoint = 241 , Paint.Height = 240  \r\n "},
    {"WrappedCoordinates", 65535, 65531, 1,
     "Xpoint = 65535 , Paint.Width = 240  \r\n Ypoint = 65531 , Paint.Height = 240  \r\n "},
};
INSTANTIATE_TEST_SUITE_P(Paint, DiagnosticTest, ::testing::ValuesIn(kDiagnosticCases),
                         [](const auto &info) { return std::string(info.param.name); });

// --- Lines -------------------------------------------------------------------------------------

using Points = std::vector<std::pair<long, long>>;

// The textbook integer line, all octants: the reference the walk must match.
Points ClassicLine(long x0, long y0, long x1, long y1) {
  // Unlike the loop in DrawLine, this one tests for the end before stepping and then steps without
  // checking each axis. From (1, 1) to (6, 3), err starts at 5 - 2 = 3 and the points are (1, 1),
  // (2, 1), (3, 2), (4, 2), (5, 3), (6, 3).
  Points out;
  const long dx = labs(x1 - x0), dy = -labs(y1 - y0);
  const long sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  long err = dx + dy;
  for (;;) {
    out.push_back({x0, y0});
    if (x0 == x1 && y0 == y1) break;
    // Taken once per point: both tests need the old error, so that x and y can move together on a
    // diagonal step.
    const long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
  return out;
}

// Each point is a 1x1 dot, one pixel up and left; every third point of a dotted line in gap.
void ExpectLine(Expected &want, const Points &points, uint16_t color, bool dotted, uint16_t gap) {
  for (size_t i = 0; i < points.size(); i++) {
    // i counts from 0, so the gaps are points 2, 5, 8 and so on.
    const bool is_gap = dotted && i % 3 == 2;
    want.Set(points[i].first - 1, points[i].second - 1, is_gap ? gap : color);
  }
}

// count includes the starting point, so going from 10 to 40 in steps of 1 takes 31.
Points Run(long x0, long y0, long dx, long dy, long count) {
  Points out;
  for (long i = 0; i < count; i++) out.push_back({x0 + i * dx, y0 + i * dy});
  return out;
}

struct WalkCase {
  const char *name;
  uint16_t x0, y0, x1, y1;
  Points points;
};

void PrintTo(const WalkCase &c, std::ostream *os) {
  *os << c.name;
}

class WalkTest : public ::testing::TestWithParam<WalkCase> {};

// Compares with points written out by hand, so it does not rest on ClassicLine being right. The
// gap colour passed as 0 is unused for a solid line.
TEST_P(WalkTest, VisitsExactlyThesePoints) {
  const WalkCase &c = GetParam();
  Canvas canvas(240, 240);
  Paint_DrawLine(c.x0, c.y0, c.x1, c.y1, 0x1234, DOT_PIXEL_1X1, LINE_STYLE_SOLID);
  Expected want(240, 240);
  ExpectLine(want, c.points, 0x1234, false, 0);
  EXPECT_TRUE(SameImage(canvas, want));
}

// Covers slopes, directions and a line of one point. In the last case the points lie on 240, one
// past the last index, and are still visible because a 1x1 dot lands at 239.
const WalkCase kWalkCases[] = {
    {"LineWithDxUpToTwiceDyReachesItsEnd", 1, 1, 3, 2, {{1, 1}, {2, 2}, {3, 2}}},
    {"FlatLineStepsAsTheClassicLine", 1, 1, 6, 3, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}}},
    {"Diagonal", 10, 5, 40, 35, Run(10, 5, 1, 1, 31)},
    {"DiagonalUpwards", 10, 35, 40, 5, Run(10, 35, 1, -1, 31)},
    {"Vertical", 95, 5, 95, 35, Run(95, 5, 0, 1, 31)},
    {"HorizontalRightToLeft", 90, 20, 80, 20, Run(90, 20, -1, 0, 11)},
    {"SinglePoint", 5, 5, 5, 5, {{5, 5}}},
    {"AlongTheLastRow", 240, 240, 238, 240, {{240, 240}, {239, 240}, {238, 240}}},
};
INSTANTIATE_TEST_SUITE_P(Paint, WalkTest, ::testing::ValuesIn(kWalkCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Every line between the points of a small grid, solid and dotted, in both directions.
TEST(PaintDrawLine, EveryShortLineIsTheClassicLine) {
  // Starting at 1 keeps each dot on the canvas: points 1 to 7 paint pixels 0 to 6 of 8. Seven
  // values for each of four coordinates make 2401 lines, each drawn solid and dotted.
  for (long x0 = 1; x0 <= 7; x0++) {
    for (long y0 = 1; y0 <= 7; y0++) {
      for (long x1 = 1; x1 <= 7; x1++) {
        for (long y1 = 1; y1 <= 7; y1++) {
          const Points points = ClassicLine(x0, y0, x1, y1);
          for (const bool dotted : {false, true}) {
            Canvas canvas(8, 8);
            Paint_DrawLine(static_cast<uint16_t>(x0), static_cast<uint16_t>(y0),
                           static_cast<uint16_t>(x1), static_cast<uint16_t>(y1), 0x1234,
                           DOT_PIXEL_1X1, dotted ? LINE_STYLE_DOTTED : LINE_STYLE_SOLID);
            Expected want(8, 8);
            ExpectLine(want, points, 0x1234, dotted, 0x0000);
            // Stops at the first mismatch, since one wrong step rule would otherwise report
            // thousands of lines.
            ASSERT_TRUE(SameImage(canvas, want))
                << "(" << x0 << "," << y0 << ") to (" << x1 << "," << y1 << ") dotted " << dotted;
          }
        }
      }
    }
  }
}

struct DottedCase {
  const char *name;
  // gap is the colour expected at every third point; for solid cases it equals color, so the same
  // check serves both.
  uint16_t color, gap;
  uint8_t style;
};

void PrintTo(const DottedCase &c, std::ostream *os) {
  *os << c.name;
}

class DottedTest : public ::testing::TestWithParam<DottedCase> {};

TEST_P(DottedTest, PaintsEveryThirdPointInTheGapColour) {
  const DottedCase &c = GetParam();
  Canvas canvas(240, 240);
  Paint_DrawLine(80, 20, 90, 20, c.color, DOT_PIXEL_1X1, static_cast<LINE_STYLE>(c.style));
  Expected want(240, 240);
  want.Block(79, 19, 89, 19, c.color);
  // Overwrites the block, so it has to come second. The line has points 80 to 90; its third, sixth
  // and ninth are 82, 85 and 88, which paint columns 81, 84 and 87.
  for (const long gap_column : {81, 84, 87}) want.Set(gap_column, 19, c.gap);
  EXPECT_TRUE(SameImage(canvas, want));
}

// Gaps are black except on a black line, where they would vanish and turn white instead. Style 7
// is drawn as solid.
const DottedCase kDottedCases[] = {
    {"LightCyanGapsAreBlack", 0x7FFF, 0x0000, LINE_STYLE_DOTTED},
    {"WhiteGapsAreBlack", 0xFFFF, 0x0000, LINE_STYLE_DOTTED},
    {"BlackGapsAreWhite", 0x0000, 0xFFFF, LINE_STYLE_DOTTED},
    {"SolidHasNoGaps", 0x7FFF, 0x7FFF, LINE_STYLE_SOLID},
    {"UnknownStyleIsSolid", 0x7FFF, 0x7FFF, 7},
};
INSTANTIATE_TEST_SUITE_P(Paint, DottedTest, ::testing::ValuesIn(kDottedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The first line stops after two points, just short of a gap. If the count carried over, the
// second line would begin with a gap at (0, 2) instead of having it at (2, 2).
TEST(PaintRegression, DottedPatternRestartsWithEachLine) {
  Canvas canvas(16, 8);
  Paint_DrawLine(1, 1, 2, 1, 0x1234, DOT_PIXEL_1X1, LINE_STYLE_DOTTED);  // points 1, 2
  Paint_DrawLine(1, 3, 3, 3, 0x1234, DOT_PIXEL_1X1, LINE_STYLE_DOTTED);  // points 1, 2, gap
  Expected want(16, 8);
  want.Block(0, 0, 1, 0, 0x1234);
  want.Block(0, 2, 1, 2, 0x1234);
  want.Set(2, 2, 0x0000);
  EXPECT_TRUE(SameImage(canvas, want));
}

TEST(PaintDrawLine, WidthMakesEachPointAnAroundDot) {
  Canvas canvas(32, 32);
  Paint_DrawLine(5, 5, 8, 5, 0x1234, DOT_PIXEL_2X2, LINE_STYLE_SOLID);
  Paint_DrawLine(20, 20, 20, 20, 0x1234, DOT_PIXEL_3X3, LINE_STYLE_SOLID);
  // Width 0 passes the bounds check but paints nothing, which is why no block is expected for it.
  Paint_DrawLine(10, 10, 20, 15, 0x1234, static_cast<DOT_PIXEL>(0), LINE_STYLE_SOLID);
  Expected want(32, 32);
  // Each 2x2 point covers two pixels before it and its own, so points 5 to 8 on row 5 fill columns
  // 3 to 8 and rows 3 to 5.
  want.Block(3, 3, 8, 5, 0x1234);
  want.Block(17, 17, 21, 21, 0x1234);
  EXPECT_TRUE(SameImage(canvas, want));
}

// Each coordinate is pushed out in turn, and one bad end drops the whole line, including the part
// inside. Unlike a single dot, a refused line stays silent.
TEST(PaintDrawLine, AnyEndBeyondTheImageDrawsAndPrintsNothing) {
  const uint16_t ends[][4] = {
      {241, 5, 10, 10}, {5, 241, 10, 10}, {10, 10, 241, 5}, {10, 10, 5, 241}, {65535, 0, 0, 0}};
  for (const auto &e : ends) {
    Canvas canvas(240, 240);
    const std::string out = CapturedOutput(
        [&] { Paint_DrawLine(e[0], e[1], e[2], e[3], 0x1234, DOT_PIXEL_2X2, LINE_STYLE_SOLID); });
    EXPECT_EQ(out, "");
    EXPECT_TRUE(SameImage(canvas, Expected(240, 240)))
        << e[0] << "," << e[1] << " to " << e[2] << "," << e[3];
  }
}

// --- Rectangles --------------------------------------------------------------------------------

TEST(PaintDrawRectangle, KeySquareOutlineIs360Pixels) {
  Canvas canvas(240, 240);
  Paint_DrawRectangle(135, 3, 165, 33, 0xF800, DOT_PIXEL_2X2, DRAW_FILL_EMPTY);
  Expected want(240, 240);
  want.Block(133, 1, 165, 33, 0xF800);
  // Puts the inside back to the unpainted value, leaving the ring: 33 * 33 - 27 * 27 = 1089 - 729
  // = 360 pixels.
  want.Block(136, 4, 162, 30, painttest::kSentinel);
  EXPECT_TRUE(SameImage(canvas, want));
  // A second check that does not depend on the blocks above being worked out correctly.
  EXPECT_EQ(painttest::Painted(canvas).size(), 360u);
}

TEST(PaintDrawRectangle, FilledSquareIs1056Pixels) {
  Canvas canvas(240, 240);
  Paint_DrawRectangle(45, 5, 75, 35, 0x001F, DOT_PIXEL_2X2, DRAW_FILL_FULL);
  Expected want(240, 240);
  // Columns 43 to 75 are 33 wide, but the last row walked is 34, not 35, so there are 32 rows: 33
  // * 32 = 1056.
  want.Block(43, 3, 75, 34, 0x001F);
  EXPECT_TRUE(SameImage(canvas, want));
  EXPECT_EQ(painttest::Painted(canvas).size(), 1056u);
}

struct RectCase {
  const char *name;
  uint16_t x0, y0, x1, y1;
  uint8_t width, fill;
  std::vector<Block> painted;
};

void PrintTo(const RectCase &c, std::ostream *os) {
  *os << c.name;
}

class RectTest : public ::testing::TestWithParam<RectCase> {};

// The listed blocks may overlap, as the sides of an outline do at its corners; the result is their
// union. Refused rectangles must stay silent too.
TEST_P(RectTest, CoversExactly) {
  const RectCase &c = GetParam();
  Canvas canvas(240, 240);
  const std::string out = CapturedOutput([&] {
    Paint_DrawRectangle(c.x0, c.y0, c.x1, c.y1, 0x1234, static_cast<DOT_PIXEL>(c.width),
                        static_cast<DRAW_FILL>(c.fill));
  });
  Expected want(240, 240);
  for (const Block &b : c.painted) want.Block(b.x0, b.y0, b.x1, b.y1, 0x1234);
  EXPECT_TRUE(SameImage(canvas, want));
  EXPECT_EQ(out, "");
}

// A fill leaves out row y1: 10 to 13 walks rows 10, 11 and 12, which 1-pixel dots paint at 9 to
// 11. Reversing y therefore draws nothing, while reversing x only turns each row's direction. An
// outline does reach both ends, and a fill value that is not recognised fills.
const RectCase kRectCases[] = {
    {"FilledLeavesRowYendOut", 10, 10, 12, 13, 1, DRAW_FILL_FULL, {{9, 9, 11, 11}}},
    {"FilledWithYReversedDrawsNothing", 10, 13, 12, 10, 1, DRAW_FILL_FULL, {}},
    {"FilledWithXReversedIsTheSame", 12, 10, 10, 13, 1, DRAW_FILL_FULL, {{9, 9, 11, 11}}},
    {"FilledOneRowTall", 10, 10, 12, 11, 1, DRAW_FILL_FULL, {{9, 9, 11, 9}}},
    {"UnknownFillValueFills", 10, 10, 12, 13, 1, 7, {{9, 9, 11, 11}}},
    {"OutlineIncludesBothEnds",
     2,
     2,
     5,
     4,
     1,
     DRAW_FILL_EMPTY,
     {{1, 1, 4, 1}, {1, 3, 4, 3}, {1, 1, 1, 3}, {4, 1, 4, 3}}},
    {"OutlineAtTheFarEdges",
     230,
     230,
     240,
     240,
     1,
     DRAW_FILL_EMPTY,
     {{229, 229, 239, 229}, {229, 239, 239, 239}, {229, 229, 229, 239}, {239, 229, 239, 239}}},
    {"OutlineOfWidthZeroDrawsNothing", 10, 10, 20, 20, 0, DRAW_FILL_EMPTY, {}},
    {"OutlineEndBeyondImage", 10, 10, 241, 20, 1, DRAW_FILL_EMPTY, {}},
    {"FilledEndBeyondImage", 10, 10, 20, 241, 1, DRAW_FILL_FULL, {}},
    {"FilledStartBeyondImage", 65535, 10, 20, 20, 1, DRAW_FILL_FULL, {}},
};
INSTANTIATE_TEST_SUITE_P(Paint, RectTest, ::testing::ValuesIn(kRectCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
