// The image record, pixel placement and packing, and whole-image clears.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "GUI_Paint.h"
#include "canvas.h"

namespace {

using painttest::Canvas;
using painttest::kGuard;
using painttest::kGuardByte;

// --- Binding -------------------------------------------------------------------------------

struct BindCase {
  const char *name;
  uint16_t width, height, rotate, color;
  // The size drawing calls see after rotation, and the length of a stored row at 1 bit per pixel,
  // rounded up to whole bytes.
  uint16_t want_width, want_height, want_width_byte;
};

// GoogleTest finds this overload by the argument's type and prints the case name in a failure
// instead of the raw bytes of the struct.
void PrintTo(const BindCase &c, std::ostream *os) {
  *os << c.name;
}

class BindTest : public ::testing::TestWithParam<BindCase> {};

TEST_P(BindTest, SetsEveryField) {
  const BindCase &c = GetParam();
  // Eight bytes do for every size in the table because the test makes no drawing call; it only
  // reads the record back.
  uint8_t buffer[8];
  Paint.Mirror = MIRROR_ORIGIN;  // left over from earlier use: binding resets it
  // Also left over on purpose: the last check shows that binding returns to the 1-bit format.
  Paint.Scale = 65;
  Paint_NewImage(buffer, c.width, c.height, c.rotate, c.color);
  EXPECT_EQ(Paint.Image, buffer);
  EXPECT_EQ(Paint.Width, c.want_width);
  EXPECT_EQ(Paint.Height, c.want_height);
  EXPECT_EQ(Paint.WidthMemory, c.width);
  EXPECT_EQ(Paint.HeightMemory, c.height);
  EXPECT_EQ(Paint.Color, c.color);
  EXPECT_EQ(Paint.Rotate, c.rotate);
  EXPECT_EQ(Paint.Mirror, MIRROR_NONE);
  // Row bytes follow the stored width, not the logical one: 250 x 122 at 270 degrees gives 32 from
  // 250, where 122 would give 16.
  EXPECT_EQ(Paint.WidthByte, c.want_width_byte);
  EXPECT_EQ(Paint.HeightByte, c.height);
  EXPECT_EQ(Paint.Scale, 2);
}

// Angles 0 and 180 keep width and height, and the others swap them, 45 included. Widths 9 and 16
// both need 2 bytes: one has to round up, the other must not gain a byte.
const BindCase kBindCases[] = {
    {"Square240", 240, 240, 0, 0xFFFF, 240, 240, 30},
    {"Wide250x122At270Swaps", 250, 122, 270, 0xFFFF, 122, 250, 32},
    {"At90Swaps", 10, 3, 90, 0x0000, 3, 10, 2},
    {"At180Keeps", 10, 3, 180, 0x1234, 10, 3, 2},
    {"InvalidAngleIsStoredAndSwaps", 10, 3, 45, 0xFFFF, 3, 10, 2},
    {"OddWidthRoundsRowUp", 9, 2, 0, 0xFFFF, 9, 2, 2},
    {"WidthOfWholeBytes", 16, 1, 0, 0xFFFF, 16, 1, 2},
};
INSTANTIATE_TEST_SUITE_P(Paint, BindTest, ::testing::ValuesIn(kBindCases),
                         [](const auto &info) { return std::string(info.param.name); });

struct ScaleCase {
  const char *name;
  uint16_t width;
  uint8_t scale;
  // Bytes for one stored row: the width times 1, 2, 4 or 16 bits for scale 2, 4, 16 or 65, rounded
  // up.
  uint16_t want_width_byte;
};

void PrintTo(const ScaleCase &c, std::ostream *os) {
  *os << c.name;
}

class ScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleTest, RecomputesRowBytesOnly) {
  const ScaleCase &c = GetParam();
  uint8_t buffer[8];
  // Bound at 270 so that stored and logical width differ for most cases: 250 pixels of 4 bits must
  // give 125 bytes, while the logical width of 122 would give 61.
  Paint_NewImage(buffer, c.width, 122, 270, 0xFFFF);
  const PAINT before = Paint;
  Paint_SetScale(c.scale);
  EXPECT_EQ(Paint.Scale, c.scale);
  EXPECT_EQ(Paint.WidthByte, c.want_width_byte);
  EXPECT_EQ(Paint.HeightByte, before.HeightByte);
  EXPECT_EQ(Paint.Width, before.Width);
  EXPECT_EQ(Paint.Height, before.Height);
  EXPECT_EQ(Paint.WidthMemory, before.WidthMemory);
  EXPECT_EQ(Paint.Rotate, before.Rotate);
}

// Widths that do not fill their last byte show the rounding: 250 pixels of 2 bits are 500 bits, so
// 63 bytes, and 9 pixels of 4 bits are 36 bits, so 5 bytes.
const ScaleCase kScaleCases[] = {
    {"Width240Rgb565", 240, 65, 480}, {"Width250OneBit", 250, 2, 32},
    {"Width250TwoBit", 250, 4, 63},   {"Width250FourBit", 250, 16, 125},
    {"Width250Rgb565", 250, 65, 500}, {"Width9OneBit", 9, 2, 2},
    {"Width9TwoBit", 9, 4, 3},        {"Width9FourBit", 9, 16, 5},
    {"Width8TwoBit", 8, 4, 2},        {"Width8FourBit", 8, 16, 4},
    {"Width1FourBit", 1, 16, 1},      {"Width1Rgb565", 1, 65, 2},
};
INSTANTIATE_TEST_SUITE_P(Paint, ScaleTest, ::testing::ValuesIn(kScaleCases),
                         [](const auto &info) { return std::string(info.param.name); });

// The values lie next to and between the accepted 2, 4, 16 and 65, plus both ends of the 8-bit
// range.
TEST(PaintScale, ValuesOutsideTheFormatsChangeNothing) {
  uint8_t buffer[8];
  for (const uint8_t scale : {0, 1, 3, 5, 8, 15, 17, 64, 66, 255}) {
    Paint_NewImage(buffer, 250, 122, 270, 0xFFFF);
    // Starts from 16 rather than the 2 that binding sets, so falling back to the default would
    // show up as a change as well.
    Paint_SetScale(16);
    const PAINT before = Paint;
    Paint_SetScale(scale);
    // Compares the whole record at once, so a change to any field fails, not just one to Scale or
    // WidthByte.
    EXPECT_EQ(memcmp(&before, &Paint, sizeof Paint), 0) << "scale " << int(scale);
  }
}

TEST(PaintRotate, AcceptsOnlyTheFourAnglesAndKeepsTheLogicalSize) {
  uint8_t buffer[8];
  Paint_NewImage(buffer, 10, 3, 0, 0xFFFF);
  for (const uint16_t angle : {90, 180, 270, 0}) {
    Paint_SetRotate(angle);
    EXPECT_EQ(Paint.Rotate, angle);
    // Unlike binding at 90 or 270, a later turn does not swap the logical size, so 10 x 3 has to
    // survive each angle.
    EXPECT_EQ(Paint.Width, 10);
    EXPECT_EQ(Paint.Height, 3);
  }
  // A refused angle must leave 270 standing. Since 270 is neither 0 nor 90, a reset to 0, or 450
  // reduced to 90, would be noticed.
  Paint_SetRotate(270);
  for (const uint16_t angle : {1, 45, 89, 360, 450, 65535}) {
    Paint_SetRotate(angle);
    EXPECT_EQ(Paint.Rotate, 270) << "angle " << angle;
  }
}

// --- Placement: where a logical pixel lands -----------------------------------------------

struct PlaceCase {
  const char *name;
  // The stored size and the angle given at binding, which together fix the logical size.
  uint16_t width, height, bind_rotate;
  int set_rotate;  // -1: keep the binding's angle
  uint16_t mirror;
  uint16_t x, y;
  bool written;
  // Read only when written is true; the dropped cases fill in 0, 0.
  uint16_t want_x, want_y;  // stored pixel
};

void PrintTo(const PlaceCase &c, std::ostream *os) {
  *os << c.name;
}

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTest, WritesExactlyTheStoredPixel) {
  const PlaceCase &c = GetParam();
  Canvas canvas(c.width, c.height, 65, c.bind_rotate);
  if (c.set_rotate >= 0) Paint_SetRotate(static_cast<uint16_t>(c.set_rotate));
  // Set in the record directly, after the turn, which also lets the last case put in the value 4
  // that must stop the write.
  Paint.Mirror = c.mirror;
  Paint_SetPixel(c.x, c.y, 0xF800);
  // The expected image covers all pixels, so a write to the wrong place fails as well as a missing
  // one.
  painttest::Expected want(c.width, c.height);
  if (c.written) want.Set(c.want_x, c.want_y, 0xF800);
  EXPECT_TRUE(painttest::SameImage(canvas, want));
}

// For a stored image W x H, logical (x, y) goes to (W-1-y, x) at 90, (W-1-x, H-1-y) at 180 and (y,
// H-1-x) at 270; the mirror then flips the stored position. So (1, 0) at 90 on 240 x 240 lands on
// (239, 1), and a horizontal mirror moves it to (0, 1). Two tests drop pixels: the logical size
// first, then the stored size. In the 3 x 5 image turned later to 90, (0, 4) passes the first, but
// its stored x is 3-1-4 = -2.
const PlaceCase kPlaceCases[] = {
    {"Rotate0", 240, 240, 0, -1, MIRROR_NONE, 1, 0, true, 1, 0},
    {"Rotate90", 240, 240, 90, -1, MIRROR_NONE, 1, 0, true, 239, 1},
    {"Rotate180", 240, 240, 180, -1, MIRROR_NONE, 1, 0, true, 238, 239},
    {"Rotate270", 240, 240, 270, -1, MIRROR_NONE, 1, 0, true, 0, 238},
    {"MirrorHorizontal", 240, 240, 0, -1, MIRROR_HORIZONTAL, 0, 0, true, 239, 0},
    {"MirrorVertical", 240, 240, 0, -1, MIRROR_VERTICAL, 0, 0, true, 0, 239},
    {"MirrorOrigin", 240, 240, 0, -1, MIRROR_ORIGIN, 0, 0, true, 239, 239},
    {"Rotate90ThenMirrorHorizontal", 240, 240, 90, -1, MIRROR_HORIZONTAL, 1, 0, true, 0, 1},
    {"LastPixel", 240, 240, 0, -1, MIRROR_NONE, 239, 239, true, 239, 239},
    {"XAtWidthDropped", 240, 240, 0, -1, MIRROR_NONE, 240, 0, false, 0, 0},
    {"YAtHeightDropped", 240, 240, 0, -1, MIRROR_NONE, 0, 240, false, 0, 0},
    {"FarCoordinateDropped", 240, 240, 0, -1, MIRROR_NONE, 65535, 65535, false, 0, 0},
    // 5 wide by 3 high stored; at 90 and 270 the logical image is 3 wide by 5 high.
    {"NonSquareRotate0", 5, 3, 0, -1, MIRROR_NONE, 4, 2, true, 4, 2},
    {"NonSquareRotate90Origin", 5, 3, 90, -1, MIRROR_NONE, 0, 0, true, 4, 0},
    {"NonSquareRotate90FarCorner", 5, 3, 90, -1, MIRROR_NONE, 2, 4, true, 0, 2},
    {"NonSquareRotate90BeyondLogicalWidth", 5, 3, 90, -1, MIRROR_NONE, 3, 0, false, 0, 0},
    {"NonSquareRotate180", 5, 3, 180, -1, MIRROR_NONE, 0, 0, true, 4, 2},
    {"NonSquareRotate270Origin", 5, 3, 270, -1, MIRROR_NONE, 0, 0, true, 0, 2},
    {"NonSquareRotate270FarCorner", 5, 3, 270, -1, MIRROR_NONE, 2, 4, true, 4, 0},
    {"NonSquareRotate90MirrorVertical", 5, 3, 90, -1, MIRROR_VERTICAL, 0, 0, true, 4, 2},
    {"NonSquareRotate270MirrorOrigin", 5, 3, 270, -1, MIRROR_ORIGIN, 0, 0, true, 4, 0},
    // Turned after binding: the logical size stays 5 x 3, the stored test drops what falls out.
    {"TurnedLaterInside", 5, 3, 0, 90, MIRROR_NONE, 2, 0, true, 4, 2},
    {"TurnedLaterBeyondLogicalHeight", 5, 3, 0, 90, MIRROR_NONE, 0, 3, false, 0, 0},
    {"TurnedLaterFallsBelowStored", 5, 3, 0, 90, MIRROR_NONE, 3, 0, false, 0, 0},
    {"TurnedLaterLastLogicalRow", 5, 3, 0, 90, MIRROR_NONE, 0, 2, true, 2, 0},
    {"TurnedLaterWrapsBelowZero", 3, 5, 0, 90, MIRROR_NONE, 0, 4, false, 0, 0},
    {"InvalidAngleWritesNothing", 240, 240, 45, -1, MIRROR_NONE, 1, 0, false, 0, 0},
    {"InvalidAngleThenValidAngle", 240, 240, 45, 0, MIRROR_NONE, 1, 0, true, 1, 0},
    {"InvalidMirrorWritesNothing", 240, 240, 0, -1, 4, 1, 0, false, 0, 0},
};
INSTANTIATE_TEST_SUITE_P(Paint, PlaceTest, ::testing::ValuesIn(kPlaceCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Pixel (239, 239) is number 239 * 240 + 239 = 57599, so its bytes are 115198 and 115199, the last
// two of the image. This order is the reverse of the pictures Paint_DrawImage reads, which have
// the low byte first.
TEST(PaintSetPixel, Rgb565StoresHighByteFirst) {
  Canvas canvas(240, 240);
  Paint_SetPixel(1, 0, 0xF800);
  Paint_SetPixel(239, 239, 0x1234);
  EXPECT_EQ(canvas.image()[2], 0xF8);
  EXPECT_EQ(canvas.image()[3], 0x00);
  EXPECT_EQ(canvas.image()[115198], 0x12);
  EXPECT_EQ(canvas.image()[115199], 0x34);
  EXPECT_TRUE(canvas.GuardsIntact());
}

// --- Packing in the 1-, 2- and 4-bit formats ------------------------------------------------

struct PackCase {
  const char *name;
  uint8_t scale;
  uint8_t fill;  // every byte before the write
  uint16_t x, y, color;
  size_t byte;  // the one byte that may change (image 20 pixels wide)
  uint8_t want;
};

void PrintTo(const PackCase &c, std::ostream *os) {
  *os << c.name;
}

class PackTest : public ::testing::TestWithParam<PackCase> {};

// The leftmost pixel sits in the top bits of its byte. At 1 bit, (9, 1) is in byte 3 + 9 / 8 = 4
// under mask 0x80 >> 1 = 0x40, and only the lowest colour bit counts, so 0xFFFE clears. At 2 bits,
// x = 5 is the second pixel of byte 1: colour 1 over 0xFF clears 0x30 and sets 0x10, giving 0xDF.
// At 4 bits, even x takes the high nibble.
TEST_P(PackTest, ChangesOnlyItsBits) {
  const PackCase &c = GetParam();
  Canvas canvas(20, 4, c.scale);
  canvas.FillSentinel(c.fill);
  Paint_SetPixel(c.x, c.y, c.color);
  const std::vector<uint8_t> bytes = canvas.Bytes();
  // Bytes other than the target must still hold the fill. Fills of 0x00 and 0xFF show both a bit
  // set by mistake and an old bit not cleared.
  for (size_t i = 0; i < bytes.size(); i++) {
    EXPECT_EQ(bytes[i], i == c.byte ? c.want : c.fill) << "byte " << i;
  }
  EXPECT_TRUE(canvas.GuardsIntact());
}

// Rows are 3 bytes (1 bit), 5 bytes (2 bits) and 10 bytes (4 bits) long at width 20.
const PackCase kPackCases[] = {
    {"OneBitWhiteSetsBit", 2, 0x00, 9, 1, 0xFFFF, 1 + 3, 0x40},
    {"OneBitOddColourSetsBit", 2, 0x00, 0, 0, 0x0001, 0, 0x80},
    {"OneBitRightmostPixelOfByte", 2, 0x00, 7, 0, 0x0003, 0, 0x01},
    {"OneBitBlackOnClearLeavesBit", 2, 0x00, 9, 1, 0x0000, 1 + 3, 0x00},
    {"OneBitWriteOfZeroClearsTheBit", 2, 0xFF, 9, 1, 0x0000, 1 + 3, 0xBF},
    {"OneBitEvenColourClearsBit", 2, 0xFF, 7, 2, 0xFFFE, 0 + 6, 0xFE},
    {"OneBitLastPixel", 2, 0x00, 19, 3, 0xFFFF, 2 + 9, 0x10},
    {"TwoBitSetsPixel1", 4, 0x00, 5, 0, 3, 1, 0x30},
    {"TwoBitReplacesPixel1", 4, 0xFF, 5, 0, 1, 1, 0xDF},
    {"TwoBitPixel0InTopBits", 4, 0x00, 0, 0, 2, 0, 0x80},
    {"TwoBitKeepsOnlyLowBits", 4, 0x00, 3, 1, 0x0007, 0 + 5, 0x03},
    {"TwoBitLastPixelCleared", 4, 0xFF, 19, 0, 0, 4, 0xFC},
    {"FourBitOddPixelLowNibble", 16, 0x00, 3, 0, 0xA, 1, 0x0A},
    {"FourBitEvenPixelHighNibble", 16, 0x00, 2, 0, 0x1B, 1, 0xB0},
    {"FourBitClearsOldNibble", 16, 0xFF, 3, 0, 0x0, 1, 0xF0},
    {"FourBitSecondRow", 16, 0xFF, 19, 1, 0x3, 9 + 10, 0xF3},
};
INSTANTIATE_TEST_SUITE_P(Paint, PackTest, ::testing::ValuesIn(kPackCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A 3-pixel row of the 1-bit format has five unused bits; a pixel that a later quarter turn puts
// past the stored width must not land in them.
TEST(PaintSetPixel, PastTheStoredWidthLeavesTheRowsUnusedBits) {
  Canvas canvas(3, 5, 2);
  canvas.FillSentinel(0x00);
  // Turning after binding leaves the logical size at 3 x 5, so y = 3 and y = 4 pass the logical
  // test, and only the stored width can stop them.
  Paint_SetRotate(270);
  Paint_SetPixel(0, 3, 0xFFFF);  // stored (3, 4)
  Paint_SetPixel(0, 4, 0xFFFF);  // stored (4, 4)
  Paint_SetPixel(2, 0, 0xFFFF);  // stored (0, 2), inside
  const std::vector<uint8_t> bytes = canvas.Bytes();
  // Each row is one byte here, so stored (0, 2) is the top bit of byte 2. A stray (3, 4) would
  // show as 0x10 in byte 4.
  for (size_t i = 0; i < bytes.size(); i++) EXPECT_EQ(bytes[i], i == 2 ? 0x80 : 0x00) << i;
  EXPECT_TRUE(canvas.GuardsIntact());
}

// --- Clear -------------------------------------------------------------------------------------

struct ClearCase {
  const char *name;
  uint8_t scale;
  uint16_t width, height, color;
  uint8_t even, odd;  // bytes at even and odd offsets afterwards
};

void PrintTo(const ClearCase &c, std::ostream *os) {
  *os << c.name;
}

class ClearTest : public ::testing::TestWithParam<ClearCase> {};

TEST_P(ClearTest, FillsEveryByteAtEveryRotationAndMirror) {
  const ClearCase &c = GetParam();
  Canvas canvas(c.width, c.height, c.scale);
  // Ties the bytes checked below to the size in the record; if they differed, the loop would judge
  // a different area from the one the record describes.
  ASSERT_EQ(static_cast<size_t>(Paint.WidthByte) * Paint.HeightByte, canvas.size());
  for (const uint16_t angle : {0, 90, 180, 270}) {
    // Relies on the mirror constants being consecutive, with MIRROR_NONE first and MIRROR_ORIGIN
    // last.
    for (uint16_t mirror = MIRROR_NONE; mirror <= MIRROR_ORIGIN; mirror++) {
      // Refilled for each pass so that the result of the previous clear cannot count for this one;
      // no case expects 0x5A.
      canvas.FillSentinel(0x5A);
      Paint_SetRotate(angle);
      Paint.Mirror = mirror;
      Paint_Clear(c.color);
      const std::vector<uint8_t> bytes = canvas.Bytes();
      size_t wrong = 0;
      // Even and odd can be told from the offset in the whole image because a 16-bit row has an
      // even byte count: 13 pixels make 26 bytes. Counting the mismatches gives one message per
      // pass instead of one per byte.
      for (size_t i = 0; i < bytes.size(); i++) wrong += bytes[i] != (i % 2 ? c.odd : c.even);
      EXPECT_EQ(wrong, 0u) << "rotate " << angle << " mirror " << mirror;
      EXPECT_TRUE(canvas.GuardsIntact()) << "rotate " << angle << " mirror " << mirror;
    }
  }
}

// In the 1- and 2-bit formats the low byte of the colour is stored as it is, as a pattern: 0x0003
// at 2 bits sets only the last pixel of each byte. At 4 bits the low nibble is doubled, so 0x00A7
// gives 0x77.
const ClearCase kClearCases[] = {
    {"Rgb565Red", 65, 240, 240, 0xF800, 0xF8, 0x00},
    {"Rgb565OddWidth", 65, 13, 3, 0x1234, 0x12, 0x34},
    {"OneBitTakesLowByte", 2, 240, 240, 0x1234, 0x34, 0x34},
    {"OneBitWhiteSetsAll", 2, 13, 3, 0xFFFF, 0xFF, 0xFF},
    {"OneBitBlackClearsAll", 2, 13, 3, 0x0000, 0x00, 0x00},
    {"TwoBitTakesLowByte", 4, 240, 240, 0x1234, 0x34, 0x34},
    {"TwoBitLastPixelOfEachByte", 4, 7, 2, 0x0003, 0x03, 0x03},
    {"FourBitNibbleTwice", 16, 240, 240, 0x0005, 0x55, 0x55},
    {"FourBitLowNibbleOnly", 16, 9, 2, 0x00A7, 0x77, 0x77},
};
INSTANTIATE_TEST_SUITE_P(Paint, ClearTest, ::testing::ValuesIn(kClearCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A row of 240 pixels is 30 bytes, and 240 rows make 7200.
TEST(PaintClear, OneBit240SquareIs7200Bytes) {
  Canvas canvas(240, 240, 2);
  Paint_Clear(0x1234);
  EXPECT_EQ(static_cast<size_t>(Paint.WidthByte) * Paint.HeightByte, 7200u);
  for (size_t i = 0; i < 7200; i++) ASSERT_EQ(canvas.image()[i], 0x34) << "byte " << i;
  EXPECT_TRUE(canvas.GuardsIntact());
}

TEST(PaintClear, UnknownFormatWritesNothing) {
  Canvas canvas(16, 4, 65);
  // Written straight into the record because Paint_SetScale ignores 3, so this is how an unknown
  // format can reach the drawing calls.
  Paint.Scale = 3;
  Paint_Clear(0x0000);
  Paint_SetPixel(1, 1, 0x0000);
  painttest::Expected untouched(16, 4);
  EXPECT_TRUE(painttest::SameImage(canvas, untouched));
}

// A 16-bit row of more than 32767 pixels does not fit the 16-bit WidthByte, which wraps. Writes
// must stay inside the WidthByte x HeightByte bytes the caller was told to provide.
TEST(PaintRegression, WideRgb565RowNeverWritesPastItsBytes) {
  const uint16_t width = 40000;
  std::vector<uint8_t> storage;
  uint8_t *image = nullptr;
  // Bound without a buffer first, because the buffer's size depends on the WidthByte that
  // Paint_SetScale works out. Paint.Image has to be set before the first drawing call.
  Paint_NewImage(nullptr, width, 2, 0, 0xFFFF);
  Paint_SetScale(65);
  const size_t row = Paint.WidthByte;
  // 2 * 40000 = 80000 wraps to 14464 bytes, room for 7232 pixels of the 40000.
  ASSERT_EQ(row, (2u * width) % 65536u);
  storage.assign(row * 2 + 2 * kGuard, kGuardByte);
  image = storage.data() + kGuard;
  Paint.Image = image;

  Paint_Clear(0x1234);
  // Pixel 7231 of row 1 takes the last two bytes of the image. Pixel 7232 passes the logical width
  // test, yet it would land right behind the image, so it has to be dropped.
  Paint_SetPixel(static_cast<uint16_t>(row / 2 - 1), 1, 0xABCD);  // last whole pixel of a row
  Paint_SetPixel(static_cast<uint16_t>(row / 2), 1, 0xEEEE);      // first past the row's bytes
  Paint_SetPixel(width - 1, 1, 0xEEEE);

  for (size_t i = 0; i < kGuard; i++) {
    ASSERT_EQ(storage[i], kGuardByte) << "before, byte " << i;
    ASSERT_EQ(storage[kGuard + 2 * row + i], kGuardByte) << "after, byte " << i;
  }
  // Stops two bytes short, since those hold 0xABCD, checked below. The rest must still show the
  // clear colour, which also proves that neither 0xEEEE came round into the image.
  for (size_t i = 0; i < 2 * row - 2; i++) {
    ASSERT_EQ(image[i], i % 2 ? 0x34 : 0x12) << "byte " << i;
  }
  EXPECT_EQ(image[2 * row - 2], 0xAB);
  EXPECT_EQ(image[2 * row - 1], 0xCD);
}

}  // namespace
