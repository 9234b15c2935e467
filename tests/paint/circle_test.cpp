// Circles: the octant walk seen through the pixels it draws, fills, clipping and diagnostics.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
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

using Offsets = std::vector<std::pair<long, long>>;

// The octant's (x, y) offsets, choosing each next row from the closed form of the decision:
// step down when the two candidate points' squared-radius errors sum to 0 or more.
Offsets OctantSteps(long r) {
  Offsets out;
  long x = 0, y = r;
  while (x <= y) {
    out.push_back({x, y});
    const long decision = 2 * (x + 1) * (x + 1) + y * y + (y - 1) * (y - 1) - 2 * r * r;
    if (decision >= 0) y--;
    x++;
  }
  return out;
}

// The eight mirror images of an offset around (cx, cy), in drawing order.
std::vector<std::pair<long, long>> EightWays(long cx, long cy, long x, long y) {
  return {{cx + x, cy + y}, {cx - x, cy + y}, {cx - y, cy + x}, {cx - y, cy - x},
          {cx - x, cy - y}, {cx + x, cy - y}, {cx + y, cy - x}, {cx + y, cy + x}};
}

std::set<std::pair<long, long>> OutlinePixels(long cx, long cy, const Offsets &steps) {
  std::set<std::pair<long, long>> out;
  for (const auto &s : steps) {
    for (const auto &p : EightWays(cx, cy, s.first, s.second))
      out.insert({p.first - 1, p.second - 1});
  }
  return out;
}

struct StepCase {
  const char *name;
  uint16_t radius;
  Offsets steps;
};

void PrintTo(const StepCase &c, std::ostream *os) {
  *os << c.name;
}

class StepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTest, OutlineShowsTheseSteps) {
  const StepCase &c = GetParam();
  Canvas canvas(240, 240);
  Paint_DrawCircle(100, 100, c.radius, 0x07E0, DOT_PIXEL_1X1, DRAW_FILL_EMPTY);
  Expected want(240, 240);
  for (const auto &p : OutlinePixels(100, 100, c.steps)) want.Set(p.first, p.second, 0x07E0);
  EXPECT_TRUE(SameImage(canvas, want));
}

const StepCase kStepCases[] = {
    {"Radius15",
     15,
     {{0, 15},
      {1, 15},
      {2, 15},
      {3, 15},
      {4, 14},
      {5, 14},
      {6, 14},
      {7, 13},
      {8, 13},
      {9, 12},
      {10, 11}}},
    {"Radius3", 3, {{0, 3}, {1, 3}, {2, 2}}},
    {"Radius1", 1, {{0, 1}}},
    {"Radius0IsTheCentre", 0, {{0, 0}}},
};
INSTANTIATE_TEST_SUITE_P(Paint, StepTest, ::testing::ValuesIn(kStepCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Outline and fill for many radii: the fill is everything between the outline's top and bottom
// pixel in each of its columns.
TEST(PaintDrawCircle, OutlineAndFillMatchTheMidpointCircle) {
  for (long r = 0; r <= 60; r++) {
    const auto outline = OutlinePixels(100, 100, OctantSteps(r));
    {
      Canvas canvas(240, 240);
      Paint_DrawCircle(100, 100, static_cast<uint16_t>(r), 0x07E0, DOT_PIXEL_1X1, DRAW_FILL_EMPTY);
      Expected want(240, 240);
      for (const auto &p : outline) want.Set(p.first, p.second, 0x07E0);
      ASSERT_TRUE(SameImage(canvas, want)) << "outline, radius " << r;
    }
    {
      Canvas canvas(240, 240);
      Paint_DrawCircle(100, 100, static_cast<uint16_t>(r), 0x07E0, DOT_PIXEL_1X1, DRAW_FILL_FULL);
      Expected want(240, 240);
      for (long column = 99 - r; column <= 99 + r; column++) {
        long top = 1000, bottom = -1000;
        for (const auto &p : outline) {
          if (p.first != column) continue;
          top = std::min(top, p.second);
          bottom = std::max(bottom, p.second);
        }
        for (long row = top; row <= bottom; row++) want.Set(column, row, 0x07E0);
      }
      ASSERT_TRUE(SameImage(canvas, want)) << "filled, radius " << r;
    }
  }
}

TEST(PaintDrawCircle, OutlineDotsTakeTheLineWidth) {
  Canvas canvas(240, 240);
  Paint_DrawCircle(100, 100, 3, 0x07E0, DOT_PIXEL_2X2, DRAW_FILL_EMPTY);
  Expected want(240, 240);
  for (const auto &p : OutlinePixels(100, 100, OctantSteps(3))) {
    // A width-2 dot reaches one more pixel up and left of the 1x1 pixel, and one right and down.
    want.Block(p.first - 1, p.second - 1, p.first + 1, p.second + 1, 0x07E0);
  }
  EXPECT_TRUE(SameImage(canvas, want));
}

TEST(PaintDrawCircle, FillIgnoresTheLineWidth) {
  Canvas thin(240, 240);
  Paint_DrawCircle(130, 20, 15, 0x07E0, DOT_PIXEL_1X1, DRAW_FILL_FULL);
  const std::vector<uint8_t> want = thin.Bytes();
  Canvas thick(240, 240);
  Paint_DrawCircle(130, 20, 15, 0x07E0, DOT_PIXEL_8X8, DRAW_FILL_FULL);
  EXPECT_EQ(thick.Bytes(), want);
}

TEST(PaintDrawCircle, FillValuesOtherThanFullDrawTheOutline) {
  Canvas outline(240, 240);
  Paint_DrawCircle(95, 20, 15, 0x07E0, DOT_PIXEL_1X1, DRAW_FILL_EMPTY);
  const std::vector<uint8_t> want = outline.Bytes();
  for (const uint8_t fill : {2, 255}) {
    Canvas canvas(240, 240);
    Paint_DrawCircle(95, 20, 15, 0x07E0, DOT_PIXEL_1X1, static_cast<DRAW_FILL>(fill));
    EXPECT_EQ(canvas.Bytes(), want) << "fill " << int(fill);
  }
}

struct RefusedCase {
  const char *name;
  uint16_t cx, cy, radius;
};

void PrintTo(const RefusedCase &c, std::ostream *os) {
  *os << c.name;
}

class RefusedCircleTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedCircleTest, DrawsAndPrintsNothing) {
  const RefusedCase &c = GetParam();
  for (const DRAW_FILL fill : {DRAW_FILL_EMPTY, DRAW_FILL_FULL}) {
    Canvas canvas(240, 240);
    const std::string out = CapturedOutput(
        [&] { Paint_DrawCircle(c.cx, c.cy, c.radius, 0x07E0, DOT_PIXEL_1X1, fill); });
    EXPECT_EQ(out, "") << "fill " << int(fill);
    EXPECT_TRUE(SameImage(canvas, Expected(240, 240))) << "fill " << int(fill);
  }
}

const RefusedCase kRefusedCases[] = {
    {"CentreYAtHeight", 100, 240, 10},
    {"CentreXBeyondWidth", 241, 100, 10},
    {"Radius32768ReadsNegative", 100, 100, 32768},
    {"Radius65535ReadsNegative", 100, 100, 65535},
};
INSTANTIATE_TEST_SUITE_P(Paint, RefusedCircleTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Dots off the image are refused one by one, each with its two lines, in drawing order; the
// coordinates print as the 16-bit values they wrapped to.
std::string ExpectedDiagnostics(long cx, long cy, const Offsets &steps, long width, long height) {
  std::ostringstream out;
  for (const auto &s : steps) {
    for (const auto &p : EightWays(cx, cy, s.first, s.second)) {
      const long x = p.first & 0xFFFF, y = p.second & 0xFFFF;
      if (x > width || y > height) {
        out << "Xpoint = " << x << " , Paint.Width = " << width << "  \r\n ";
        out << "Ypoint = " << y << " , Paint.Height = " << height << "  \r\n ";
      }
    }
  }
  return out.str();
}

struct ClipCase {
  const char *name;
  uint16_t cx, cy, radius;
};

void PrintTo(const ClipCase &c, std::ostream *os) {
  *os << c.name;
}

class ClippedCircleTest : public ::testing::TestWithParam<ClipCase> {};

TEST_P(ClippedCircleTest, DrawsTheInsideAndReportsEachRefusedDot) {
  const ClipCase &c = GetParam();
  Canvas canvas(240, 240);
  const std::string out = CapturedOutput(
      [&] { Paint_DrawCircle(c.cx, c.cy, c.radius, 0x07E0, DOT_PIXEL_1X1, DRAW_FILL_EMPTY); });
  const Offsets steps = OctantSteps(c.radius);
  Expected want(240, 240);
  for (const auto &s : steps) {
    for (const auto &p : EightWays(c.cx, c.cy, s.first, s.second)) {
      if (p.first >= 0 && p.second >= 0 && p.first <= 240 && p.second <= 240) {
        want.Set(p.first - 1, p.second - 1, 0x07E0);
      }
    }
  }
  EXPECT_TRUE(SameImage(canvas, want));
  const std::string diagnostics = ExpectedDiagnostics(c.cx, c.cy, steps, 240, 240);
  EXPECT_NE(diagnostics, "");
  EXPECT_EQ(out, diagnostics);
}

const ClipCase kClipCases[] = {
    {"NearTopLeftCorner", 5, 5, 10},
    {"CentreXAtWidth", 240, 120, 10},
    {"NearBottomRightCorner", 235, 235, 12},
};
INSTANTIATE_TEST_SUITE_P(Paint, ClippedCircleTest, ::testing::ValuesIn(kClipCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
