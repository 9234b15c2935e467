// Pictures: stride, byte order and clipping of the blit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "GUI_Paint.h"
#include "canvas.h"

namespace {

using painttest::Canvas;
using painttest::Expected;
using painttest::SameImage;

// A distinct word per source pixel, none equal to the sentinel (for up to 57600 pixels).
uint16_t Word(long i, long j, long width) {
  return static_cast<uint16_t>((j * width + i) ^ 0xB000);
}

// The picture as the blit reads it: rows of 2 x width bytes, low byte first. Exactly this size,
// so reading past it is caught by the address sanitizer.
std::vector<unsigned char> Picture(long width, long height) {
  std::vector<unsigned char> bytes(static_cast<size_t>(width * height * 2));
  for (long j = 0; j < height; j++) {
    for (long i = 0; i < width; i++) {
      const uint16_t w = Word(i, j, width);
      bytes[static_cast<size_t>(2 * (j * width + i))] = static_cast<unsigned char>(w & 0xFF);
      bytes[static_cast<size_t>(2 * (j * width + i) + 1)] = static_cast<unsigned char>(w >> 8);
    }
  }
  return bytes;
}

struct BlitCase {
  const char *name;
  uint16_t x, y, width, height;
  long drawn_columns, drawn_rows;  // of the picture, from its top-left corner
};

void PrintTo(const BlitCase &c, std::ostream *os) {
  *os << c.name;
}

class BlitTest : public ::testing::TestWithParam<BlitCase> {};

TEST_P(BlitTest, CopiesTheVisiblePart) {
  const BlitCase &c = GetParam();
  const std::vector<unsigned char> picture = Picture(c.width, c.height);
  Canvas canvas(240, 240);
  static const unsigned char kNoPixels[1] = {0};
  Paint_DrawImage(picture.empty() ? kNoPixels : picture.data(), c.x, c.y, c.width, c.height);
  Expected want(240, 240);
  for (long j = 0; j < c.drawn_rows; j++) {
    for (long i = 0; i < c.drawn_columns; i++) want.Set(c.x + i, c.y + j, Word(i, j, c.width));
  }
  EXPECT_TRUE(SameImage(canvas, want));
}

const BlitCase kBlitCases[] = {
    {"FullPictureAtOrigin", 0, 0, 240, 240, 240, 240},
    {"ClippedAtRightKeepsTheStride", 200, 0, 100, 10, 40, 10},
    {"ClippedAtBottom", 0, 235, 10, 10, 10, 5},
    {"ClippedAtBothEdges", 235, 238, 10, 10, 5, 2},
    {"SmallPictureInside", 17, 33, 3, 2, 3, 2},
    {"ZeroWidthDrawsNothing", 10, 10, 0, 10, 0, 0},
    {"ZeroHeightDrawsNothing", 10, 10, 10, 0, 0, 0},
    {"StartAtWidthDrawsNothing", 240, 0, 10, 10, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Paint, BlitTest, ::testing::ValuesIn(kBlitCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Coordinates that pass 65535 must not come round to the left or top edge.
TEST(PaintRegression, BlitNearTheCoordinateLimitDoesNotWrap) {
  const std::vector<unsigned char> picture = Picture(10, 10);
  Canvas canvas(240, 240);
  Paint_DrawImage(picture.data(), 65530, 0, 10, 10);
  Paint_DrawImage(picture.data(), 0, 65530, 10, 10);
  EXPECT_TRUE(SameImage(canvas, Expected(240, 240)));
}

// The skip test uses the stored size; Paint_SetPixel then applies the logical size and the
// rotation. A 4 x 8 stored image at 90 degrees is 8 x 4 logically.
TEST(PaintDrawImage, BoundsByStoredSizeThenByLogicalSize) {
  const std::vector<unsigned char> picture = Picture(8, 8);
  Canvas canvas(4, 8, 65, 90);
  Paint_DrawImage(picture.data(), 0, 0, 8, 8);
  Expected want(4, 8);
  for (long j = 0; j < 4; j++) {
    for (long i = 0; i < 4; i++) want.Set(3 - j, i, Word(i, j, 8));  // stored (3 - y, x)
  }
  EXPECT_TRUE(SameImage(canvas, want));
}

TEST(PaintDrawImage, WordsGoUnchangedToTheCurrentFormat) {
  const std::vector<unsigned char> picture = {0x0A, 0x12, 0x0B, 0x34};  // 0x120A, 0x340B
  Canvas canvas(4, 1, 16);
  canvas.FillSentinel(0x00);
  Paint_DrawImage(picture.data(), 1, 0, 2, 1);
  EXPECT_EQ(canvas.image()[0], 0x0A);  // pixel 1: low nibble of 0x120A
  EXPECT_EQ(canvas.image()[1], 0xB0);  // pixel 2: low nibble of 0x340B
  EXPECT_TRUE(canvas.GuardsIntact());
}

}  // namespace
