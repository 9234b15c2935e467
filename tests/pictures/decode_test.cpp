// The PNG reader img2array and lcdsim use: PNGs of every colour type and bit depth into 8-bit
// RGB, alpha over black.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "png_read.h"
#include "png_files.h"

namespace pictures_test {
namespace {

struct DecodeCase {
  std::string name;
  PngSpec spec;
  std::vector<std::uint8_t> rgb;  // expected R, G, B per pixel
};
void PrintTo(const DecodeCase &c, std::ostream *os) {
  *os << c.name;
}

// Sub-byte grey levels are spread over 0..255 (level * 255 / max); 16-bit samples are rounded,
// not cut, to 8 bits (0x00FF gives 1, where dropping the low byte would give 0); alpha mixes the
// colour with black.
std::vector<DecodeCase> decode_cases() {
  using S = std::vector<unsigned>;
  return {
      {"Grey1", {2, 1, PNG_COLOR_TYPE_GRAY, 1, S{0, 1}}, {0, 0, 0, 255, 255, 255}},
      {"Grey2",
       {4, 1, PNG_COLOR_TYPE_GRAY, 2, S{0, 1, 2, 3}},
       {0, 0, 0, 85, 85, 85, 170, 170, 170, 255, 255, 255}},
      {"Grey4",
       {3, 1, PNG_COLOR_TYPE_GRAY, 4, S{1, 7, 15}},
       {17, 17, 17, 119, 119, 119, 255, 255, 255}},
      {"Grey8", {2, 1, PNG_COLOR_TYPE_GRAY, 8, S{3, 250}}, {3, 3, 3, 250, 250, 250}},
      {"Grey16RoundsToNearest",
       {3, 1, PNG_COLOR_TYPE_GRAY, 16, S{0x00FF, 0x01FE, 100 * 257}},
       {1, 1, 1, 2, 2, 2, 100, 100, 100}},
      {"GreyAlphaOverBlack",
       {3, 1, PNG_COLOR_TYPE_GRAY_ALPHA, 8, S{200, 51, 255, 0, 90, 255}},
       {40, 40, 40, 0, 0, 0, 90, 90, 90}},
      {"GreyTransparentLevel",
       {2, 1, PNG_COLOR_TYPE_GRAY, 8, S{7, 200}, {}, {}, {7}},
       {0, 0, 0, 200, 200, 200}},
      {"Rgb8", {2, 1, PNG_COLOR_TYPE_RGB, 8, S{1, 2, 3, 250, 128, 7}}, {1, 2, 3, 250, 128, 7}},
      {"Rgb16", {1, 1, PNG_COLOR_TYPE_RGB, 16, S{10 * 257, 0x00FF, 0xFFFF}}, {10, 1, 255}},
      {"RgbTransparentColour",
       {2, 1, PNG_COLOR_TYPE_RGB, 8, S{9, 8, 7, 9, 8, 6}, {}, {}, {9, 8, 7}},
       {0, 0, 0, 9, 8, 6}},
      {"RgbaOverBlack",
       {3, 1, PNG_COLOR_TYPE_RGB_ALPHA, 8, S{255, 100, 50, 51, 10, 20, 30, 255, 255, 255, 255, 0}},
       {51, 20, 10, 10, 20, 30, 0, 0, 0}},
      {"Rgba16OverBlack",
       {2, 1, PNG_COLOR_TYPE_RGB_ALPHA, 16,
        S{0xFFFF, 0, 200 * 257, 51 * 257, 5 * 257, 6 * 257, 7 * 257, 0xFFFF}},
       {51, 0, 40, 5, 6, 7}},
      {"Palette1",
       {2, 1, PNG_COLOR_TYPE_PALETTE, 1, S{1, 0}, {10, 20, 30, 40, 50, 60}},
       {40, 50, 60, 10, 20, 30}},
      {"Palette2",
       {3, 1, PNG_COLOR_TYPE_PALETTE, 2, S{3, 0, 2}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13}},
       {11, 12, 13, 1, 2, 3, 7, 8, 9}},
      {"Palette4",
       {2,
        1,
        PNG_COLOR_TYPE_PALETTE,
        4,
        S{4, 1},
        {0, 0, 0, 200, 100, 0, 0, 0, 0, 0, 0, 0, 0, 50, 250}},
       {0, 50, 250, 200, 100, 0}},
      {"Palette8WithAlpha",
       {3,
        1,
        PNG_COLOR_TYPE_PALETTE,
        8,
        S{0, 1, 2},
        {255, 255, 255, 100, 150, 200, 30, 60, 90},
        {51, 0}},
       {51, 51, 51, 0, 0, 0, 30, 60, 90}},
  };
}

class DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(DecodeTest, GivesEightBitRgb) {
  const DecodeCase &c = GetParam();
  TempDir dir;
  const std::string path = dir / "in.png";
  ASSERT_EQ(write_png(path, c.spec), "");
  hostio::RgbImage image;
  ASSERT_EQ(hostio::read_png(path, &image, "img2array"), "");
  EXPECT_EQ(image.width, static_cast<unsigned>(c.spec.width));
  EXPECT_EQ(image.height, static_cast<unsigned>(c.spec.height));
  EXPECT_EQ(image.rgb, c.rgb);
}

INSTANTIATE_TEST_SUITE_P(ColourTypes, DecodeTest, ::testing::ValuesIn(decode_cases()),
                         [](const auto &info) { return info.param.name; });

// Interlaced files arrive in seven passes; every pixel must still land in its own place.
TEST(Decode, InterlacedPixelsLandInPlace) {
  PngSpec spec{11, 9, PNG_COLOR_TYPE_RGB, 8, {}};
  spec.interlaced = true;
  for (int y = 0; y < spec.height; ++y) {
    for (int x = 0; x < spec.width; ++x) {
      spec.samples.insert(spec.samples.end(), {unsigned(x * 20), unsigned(y * 25), 77});
    }
  }
  TempDir dir;
  ASSERT_EQ(write_png(dir / "in.png", spec), "");
  hostio::RgbImage image;
  ASSERT_EQ(hostio::read_png(dir / "in.png", &image, "img2array"), "");
  ASSERT_EQ(image.rgb.size(), spec.samples.size());
  for (std::size_t i = 0; i < spec.samples.size(); ++i) {
    ASSERT_EQ(image.rgb[i], spec.samples[i]) << "byte " << i;
  }
}

}  // namespace
}  // namespace pictures_test
