// The committed pictures: the arrays in examples/ImageData are what img2array makes of the
// committed assets, and the assets are what picgen paints.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "ImageData.h"
#include "img2array_lib.h"
#include "png_files.h"
#include "png_read.h"
#include "scenes.h"

namespace pictures_test {
namespace {

const std::string kSource = PICTURES_SOURCE_DIR;

struct PictureCase {
  std::string name;
  const unsigned char *array;
  std::size_t size;
  std::string asset;  // relative to the source folder
  picgen::Canvas (*paint)(int size);
};
void PrintTo(const PictureCase &c, std::ostream *os) {
  *os << c.name;
}

std::vector<PictureCase> picture_cases() {
  // gImage_12 is shown first and is the landscape.
  return {
      {"Landscape", gImage_12, sizeof gImage_12, "assets/landscape.png", picgen::paint_landscape},
      {"Flowers", gImage_11, sizeof gImage_11, "assets/flowers.png", picgen::paint_flowers},
  };
}

unsigned word_at(const unsigned char *array, int x, int y) {
  const std::size_t k = 8 + 2 * (std::size_t(y) * 240 + x);
  return array[k] | array[k + 1] << 8;
}

class PictureTest : public ::testing::TestWithParam<PictureCase> {};

TEST_P(PictureTest, ArrayHoldsTheConvertedAsset) {
  const PictureCase &c = GetParam();
  ASSERT_EQ(c.size, 115208u);
  const std::vector<unsigned char> header = {0x01, 0x10, 0xF0, 0x00, 0xF0, 0x00, 0x01, 0x1B};
  EXPECT_EQ(std::vector<unsigned char>(c.array, c.array + 8), header);

  hostio::RgbImage asset;
  ASSERT_EQ(hostio::read_png(kSource + "/" + c.asset, &asset, "img2array"), "");
  const hostio::RgbImage square = img2array::cover_square(asset, 240);
  const auto expected = [&](int x, int y) {
    const std::uint8_t *p = &square.rgb[(std::size_t(y) * 240 + x) * 3];
    return unsigned{img2array::rgb565(p[0], p[1], p[2])};
  };
  // Pixel (0, 0) is the two bytes right after the header, low byte first.
  EXPECT_EQ(c.array[8] | c.array[9] << 8, expected(0, 0));
  for (int y = 0; y < 240; ++y) {
    for (int x = 0; x < 240; ++x) {
      ASSERT_EQ(word_at(c.array, x, y), expected(x, y)) << "pixel (" << x << ", " << y << ")";
    }
  }
}

// The assets are the generator's output: painting them again gives the same pixels (compared
// decoded, since another zlib may compress the same pixels differently).
TEST_P(PictureTest, PicgenRepaintsTheAsset) {
  const PictureCase &c = GetParam();
  hostio::RgbImage asset;
  ASSERT_EQ(hostio::read_png(kSource + "/" + c.asset, &asset, "img2array"), "");
  const picgen::Canvas canvas = c.paint(static_cast<int>(asset.width));
  ASSERT_EQ(canvas.height(), static_cast<int>(asset.height));
  const std::vector<std::uint8_t> painted = canvas.to_rgb8().rgb;
  ASSERT_EQ(painted.size(), asset.rgb.size());
  for (std::size_t i = 0; i < painted.size(); ++i) {
    ASSERT_EQ(painted[i], asset.rgb[i])
        << "pixel (" << (i / 3) % asset.width << ", " << (i / 3) / asset.width << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(Committed, PictureTest, ::testing::ValuesIn(picture_cases()),
                         [](const auto &info) { return info.param.name; });

// Mean colour of the top `rows` rows, as 8-bit channels.
struct Mean {
  double r = 0, g = 0, b = 0;
};
Mean top_mean(const unsigned char *array, int rows) {
  Mean m;
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < 240; ++x) {
      const unsigned w = word_at(array, x, y);
      m.r += (w >> 11) * 255.0 / 31;
      m.g += ((w >> 5) & 63) * 255.0 / 63;
      m.b += (w & 31) * 255.0 / 31;
    }
  }
  const double n = rows * 240.0;
  return {m.r / n, m.g / n, m.b / n};
}

// A guard against swapped or mislabelled pictures: the first one has a deep blue evening sky,
// the second a grey one.
TEST(Scenes, SkiesMatchTheirPictures) {
  const Mean dusk = top_mean(gImage_12, 20);
  EXPECT_GT(dusk.b, dusk.r + 20);
  EXPECT_GT(dusk.b, dusk.g + 20);
  EXPECT_LT(dusk.r + dusk.g + dusk.b, 3 * 128);
  const Mean grey = top_mean(gImage_11, 20);
  EXPECT_NEAR(grey.r, grey.g, 16);
  EXPECT_NEAR(grey.g, grey.b, 16);
  EXPECT_GT(grey.r + grey.g + grey.b, 3 * 120);
}

// Running the tool on the committed assets gives the committed files, byte for byte.
TEST(Regenerate, ToolReproducesImageData) {
  TempDir dir;
  const std::string command = "cd '" + kSource + "' && '" + IMG2ARRAY_PATH + "' --out '" +
                              dir / "ImageData.cpp" + "' --header '" + dir / "ImageData.h" +
                              "' gImage_12=assets/landscape.png gImage_11=assets/flowers.png";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(read_bytes(dir / "ImageData.cpp"), read_bytes(kSource + "/examples/ImageData.cpp"));
  EXPECT_EQ(read_bytes(dir / "ImageData.h"), read_bytes(kSource + "/examples/ImageData.h"));
}

}  // namespace
}  // namespace pictures_test
