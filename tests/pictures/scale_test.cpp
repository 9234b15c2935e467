// Scaling to cover 240 x 240 with a centred crop, RGB565 rounding, and the picture array layout.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "img2array_lib.h"

namespace pictures_test {
namespace {

using hostio::RgbImage;
using Colour = std::array<int, 3>;

// A picture of the given sides over exactly these bytes, however many.
RgbImage image_of(unsigned width, unsigned height, std::vector<std::uint8_t> rgb) {
  RgbImage image;
  image.width = width;
  image.height = height;
  image.rgb = std::move(rgb);
  return image;
}

RgbImage make_image(int width, int height, Colour (*pixel)(int x, int y)) {
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c : pixel(x, y)) {
        rgb.push_back(static_cast<std::uint8_t>(c));
      }
    }
  }
  return image_of(static_cast<unsigned>(width), static_cast<unsigned>(height), std::move(rgb));
}

Colour at(const RgbImage &image, int x, int y) {
  const std::size_t i = (std::size_t(y) * image.width + x) * 3;
  return {image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]};
}

// Distinct colours for source columns or rows 0..4.
constexpr Colour kBand[] = {{10, 0, 0}, {0, 20, 0}, {0, 0, 30}, {40, 40, 0}, {0, 50, 50}};

struct CoverCase {
  std::string name;
  int width, height;
  Colour (*source)(int x, int y);
  Colour (*expected)(int x, int y);  // at output pixel (x, y) of the 240 x 240 result
};
void PrintTo(const CoverCase &c, std::ostream *os) {
  *os << c.name;
}

std::vector<CoverCase> cover_cases() {
  return {
      {"OnePixelFillsEverything", 1, 1,
       [](int, int) {
         return Colour{12, 34, 56};
       },
       [](int, int) {
         return Colour{12, 34, 56};
       }},
      {"TwoByTwoGivesQuadrants", 2, 2, [](int x, int y) { return kBand[y * 2 + x]; },
       [](int x, int y) { return kBand[(y / 120) * 2 + x / 120]; }},
      {"SameSizeIsUnchanged", 240, 240,
       [](int x, int y) {
         return Colour{x, y, (x + y) & 255};
       },
       [](int x, int y) {
         return Colour{x, y, (x + y) & 255};
       }},
      // 2 x 2 blocks of 0 and 255: the mean 127.5 rounds up.
      {"HalvingAveragesBlocks", 480, 480,
       [](int x, int y) {
         return (x + y) % 2 ? Colour{255, 255, 0} : Colour{0, 255, 0};
       },
       [](int, int) {
         return Colour{128, 255, 0};
       }},
      // Each output pixel covers three columns, one of them bright.
      {"ThirdingAveragesThreeColumns", 720, 720,
       [](int x, int) {
         return x % 3 == 2 ? Colour{255, 0, 90} : Colour{0, 0, 90};
       },
       [](int, int) {
         return Colour{85, 0, 90};
       }},
      // 1.5 source pixels per output pixel: each takes one whole column and half of the next.
      // With white even columns that is two thirds white for output columns 0 and 1 (whole
      // column 0, half of 1; half of 1, whole column 2), one third for 2 and 3, and so on.
      {"FractionalStepWeighsByArea", 360, 360,
       [](int x, int) {
         return x % 2 ? Colour{0, 0, 0} : Colour{255, 255, 255};
       },
       [](int x, int) {
         return x % 4 < 2 ? Colour{170, 170, 170} : Colour{85, 85, 85};
       }},
      // Wide: the middle two of four columns remain, one per half.
      {"WideKeepsMiddleColumns", 4, 2, [](int x, int) { return kBand[x]; },
       [](int x, int) { return kBand[1 + x / 120]; }},
      {"TallKeepsMiddleRows", 2, 4, [](int, int y) { return kBand[y]; },
       [](int, int y) { return kBand[1 + y / 120]; }},
      // An odd margin: half of each outer column is cut, so they keep 60 pixels each and the
      // middle one 120.
      {"OddMarginCutsHalfColumns", 3, 2, [](int x, int) { return kBand[x]; },
       [](int x, int) { return kBand[x < 60 ? 0 : (x < 180 ? 1 : 2)]; }},
      {"StripKeepsItsMiddlePixel", 5, 1, [](int x, int) { return kBand[x]; },
       [](int, int) { return kBand[2]; }},
      // Twice too big and twice as wide: columns 240..719 remain, two per output pixel, which
      // share their value here; rows likewise.
      {"WideDownscaleCentres", 960, 480,
       [](int x, int y) {
         return Colour{(x / 2) & 255, y / 2, 0};
       },
       [](int x, int y) {
         return Colour{(120 + x) & 255, y, 0};
       }},
  };
}

class CoverTest : public ::testing::TestWithParam<CoverCase> {};

TEST_P(CoverTest, ScalesAndCropsToTheSquare) {
  const CoverCase &c = GetParam();
  const RgbImage out = img2array::cover_square(make_image(c.width, c.height, c.source), 240);
  ASSERT_EQ(out.width, 240u);
  ASSERT_EQ(out.height, 240u);
  ASSERT_EQ(out.rgb.size(), 240u * 240 * 3);
  int wrong = 0;
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 240; ++x) {
      if (at(out, x, y) != c.expected(x, y) && ++wrong <= 5) {
        ADD_FAILURE() << c.name << ": pixel (" << x << ", " << y << ") is " << at(out, x, y)[0]
                      << "," << at(out, x, y)[1] << "," << at(out, x, y)[2];
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Shapes, CoverTest, ::testing::ValuesIn(cover_cases()),
                         [](const auto &info) { return info.param.name; });

// Other output sizes (--size): the larger of the two scales covers the output, and what sticks
// out on the other axis is cut around the centre.
struct RectCase {
  std::string name;
  int width, height;
  Colour (*source)(int x, int y);
  int out_width, out_height;
  Colour (*expected)(int x, int y);
};
void PrintTo(const RectCase &c, std::ostream *os) {
  *os << c.name;
}

std::vector<RectCase> rect_cases() {
  return {
      {"WideFromSquareKeepsMiddleRows", 4, 4, [](int, int y) { return kBand[y]; }, 4, 2,
       [](int, int y) { return kBand[1 + y]; }},
      {"TallFromSquareKeepsMiddleColumns", 4, 4, [](int x, int) { return kBand[x]; }, 2, 4,
       [](int x, int) { return kBand[1 + x]; }},
      {"HalvingAveragesBlocks", 8, 4,
       [](int x, int y) {
         return (x + y) % 2 ? Colour{255, 0, 255} : Colour{0, 0, 255};
       },
       4, 2,
       [](int, int) {
         return Colour{128, 0, 255};
       }},
      {"SpriteFromAStripAveragesPairs", 10, 2,
       [](int x, int y) {
         return y == 0 ? kBand[x / 2] : Colour{0, 0, 0};
       },
       5, 1,
       [](int x, int) {
         const Colour b = kBand[x];
         return Colour{(b[0] + 1) / 2, (b[1] + 1) / 2, (b[2] + 1) / 2};
       }},
      {"OddCropKeepsTheMiddleRow", 3, 3, [](int, int y) { return kBand[y]; }, 3, 1,
       [](int, int) { return kBand[1]; }},
      // 1 x 2 scaled by 4 is 4 x 8: rows 3 and 4 of it remain, one from each source row.
      {"UpscaleCropsTheMagnifiedRows", 1, 2, [](int, int y) { return kBand[y]; }, 4, 2,
       [](int, int y) { return kBand[y]; }},
      {"NonSquareIconFromAWidePicture", 30, 10, [](int x, int) { return kBand[x / 6]; }, 6, 4,
       // Scale 0.4 by height: 15 of the 30 columns remain (from 7.5 to 22.5), 2.5 per pixel.
       [](int x, int) {
         const double lo = 7.5 + 2.5 * x, hi = lo + 2.5;
         double sum[3] = {0, 0, 0};
         for (int col = 0; col < 30; ++col) {
           const double w = std::max(0.0, std::min(hi, col + 1.0) - std::max(lo, double(col)));
           for (int c = 0; c < 3; ++c) sum[c] += w * kBand[col / 6][c];
         }
         return Colour{int(sum[0] / 2.5 + 0.5), int(sum[1] / 2.5 + 0.5), int(sum[2] / 2.5 + 0.5)};
       }},
  };
}

class CoverRectTest : public ::testing::TestWithParam<RectCase> {};

TEST_P(CoverRectTest, ScalesAndCropsToTheSize) {
  const RectCase &c = GetParam();
  const RgbImage out =
      img2array::cover(make_image(c.width, c.height, c.source), c.out_width, c.out_height);
  ASSERT_EQ(out.width, unsigned(c.out_width));
  ASSERT_EQ(out.height, unsigned(c.out_height));
  for (int y = 0; y < c.out_height; ++y) {
    for (int x = 0; x < c.out_width; ++x) {
      EXPECT_EQ(at(out, x, y), c.expected(x, y)) << "pixel (" << x << ", " << y << ")";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, CoverRectTest, ::testing::ValuesIn(rect_cases()),
                         [](const auto &info) { return info.param.name; });

TEST(Cover, RefusesMalformedInput) {
  EXPECT_TRUE(img2array::cover_square(RgbImage{}, 240).rgb.empty());
  EXPECT_TRUE(
      img2array::cover_square(image_of(2, 2, std::vector<std::uint8_t>(11)), 240).rgb.empty());
  EXPECT_TRUE(img2array::cover_square(image_of(1, 1, {1, 2, 3}), 0).rgb.empty());
}

struct Rgb565Case {
  std::string name;
  int r, g, b;
  std::uint16_t word;
};
void PrintTo(const Rgb565Case &c, std::ostream *os) {
  *os << c.name;
}

// Each channel goes to the nearest of its 32 or 64 levels: 4/255 of red is 0.49 of a level,
// 5/255 is 0.61; 2/255 of green is 0.49 of a level, 3/255 is 0.74.
std::vector<Rgb565Case> rgb565_cases() {
  return {
      {"Black", 0, 0, 0, 0x0000},         {"White", 255, 255, 255, 0xFFFF},
      {"Red", 255, 0, 0, 0xF800},         {"Green", 0, 255, 0, 0x07E0},
      {"Blue", 0, 0, 255, 0x001F},        {"RedRoundsDown", 4, 0, 0, 0x0000},
      {"RedRoundsUp", 5, 0, 0, 0x0800},   {"GreenRoundsDown", 0, 2, 0, 0x0000},
      {"GreenRoundsUp", 0, 3, 0, 0x0020}, {"BlueRoundsUp", 0, 0, 5, 0x0001},
      {"MidGrey", 128, 128, 128, 0x8410},
  };
}

class Rgb565Test : public ::testing::TestWithParam<Rgb565Case> {};

TEST_P(Rgb565Test, RoundsEachChannel) {
  const Rgb565Case &c = GetParam();
  EXPECT_EQ(img2array::rgb565(std::uint8_t(c.r), std::uint8_t(c.g), std::uint8_t(c.b)), c.word)
      << c.name;
}

INSTANTIATE_TEST_SUITE_P(Colours, Rgb565Test, ::testing::ValuesIn(rgb565_cases()),
                         [](const auto &info) { return info.param.name; });

// The array: the fixed header, then every pixel's word, low byte first, top row first.
TEST(PictureArray, HeaderThenPixelsLowByteFirst) {
  const RgbImage square = make_image(240, 240, [](int x, int y) {
    return Colour{(x * 7) & 255, (y * 3) & 255, (x ^ y) & 255};
  });
  const std::vector<std::uint8_t> array = img2array::picture_array(square);
  ASSERT_EQ(array.size(), 115208u);
  const std::vector<std::uint8_t> header = {0x01, 0x10, 0xF0, 0x00, 0xF0, 0x00, 0x01, 0x1B};
  EXPECT_EQ(std::vector<std::uint8_t>(array.begin(), array.begin() + 8), header);
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 240; ++x) {
      const Colour c = at(square, x, y);
      const unsigned word =
          img2array::rgb565(std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]));
      const std::size_t k = 8 + 2 * (std::size_t(y) * 240 + x);
      ASSERT_EQ(array[k] | array[k + 1] << 8, word) << "pixel (" << x << ", " << y << ")";
    }
  }
}

TEST(PictureArray, RefusesSizesPastTheGlass) {
  EXPECT_TRUE(
      img2array::picture_array(make_image(241, 240, [](int, int) { return Colour{}; })).empty());
  EXPECT_TRUE(
      img2array::picture_array(make_image(240, 241, [](int, int) { return Colour{}; })).empty());
  EXPECT_TRUE(img2array::picture_array(RgbImage{}).empty());
}

// A picture of any other size: its header carries the width, then the height, low byte first.
TEST(PictureArray, HeaderCarriesTheSize) {
  const RgbImage sprite = make_image(17, 3, [](int x, int y) {
    return Colour{x * 15, y * 100, 255 - x};
  });
  const std::vector<std::uint8_t> array = img2array::picture_array(sprite);
  ASSERT_EQ(array.size(), 8u + 2 * 17 * 3);
  const std::vector<std::uint8_t> header = {0x01, 0x10, 17, 0x00, 3, 0x00, 0x01, 0x1B};
  EXPECT_EQ(std::vector<std::uint8_t>(array.begin(), array.begin() + 8), header);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 17; ++x) {
      const Colour c = at(sprite, x, y);
      const std::size_t k = 8 + 2 * (std::size_t(y) * 17 + x);
      EXPECT_EQ(array[k] | array[k + 1] << 8,
                img2array::rgb565(std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2])))
          << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace pictures_test
