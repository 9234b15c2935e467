// The PNG reader img2array and lcdsim use: PNGs of every colour type and bit depth into 8-bit
// RGB, alpha over black.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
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

// From a FIFO the picture is what its writer writes until it closes it, however it comes; a
// FIFO nothing writes is given up at the stop rather than waited on for ever.
TEST(Decode, FifoIsReadUntilItsWriterClosesIt) {
  TempDir dir;
  ASSERT_EQ(write_png(dir / "in.png", {2, 1, PNG_COLOR_TYPE_GRAY, 8, {3, 250}}), "");
  std::ifstream in(dir / "in.png", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer comes late and writes in two pieces.
  std::thread writer([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const int fd = ::open(fifo.c_str(), O_WRONLY);
    const std::size_t half = bytes.size() / 2;
    EXPECT_EQ(::write(fd, bytes.data(), half), static_cast<ssize_t>(half));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::size_t rest = bytes.size() - half;
    EXPECT_EQ(::write(fd, bytes.data() + half, rest), static_cast<ssize_t>(rest));
    ::close(fd);
  });
  hostio::RgbImage image;
  EXPECT_EQ(hostio::read_png(fifo, &image, "lcdsim", [] { return false; }), "");
  writer.join();
  EXPECT_EQ(image.rgb, (std::vector<std::uint8_t>{3, 3, 3, 250, 250, 250}));
}

TEST(Decode, FifoNothingWritesIsGivenUpAtTheStop) {
  TempDir dir;
  const std::string fifo = dir / "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int asked = 0;
  hostio::RgbImage image;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(hostio::read_png(fifo, &image, "lcdsim", [&asked] { return ++asked > 3; }),
            "stopped reading " + fifo + ": nothing wrote it to its end");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  EXPECT_EQ(image.width, 0u);
}

// A one-row palette picture of the given indices and bit depth, put together chunk by chunk
// (libpng will not write an index past the palette), with `after` following its end chunk, or
// without the end chunk.
std::vector<std::uint8_t> palette_file(int depth, const std::vector<unsigned> &indices,
                                       unsigned entries, bool end_chunk = true,
                                       std::vector<std::uint8_t> after = {}) {
  const auto width = static_cast<std::uint32_t>(indices.size());
  std::vector<std::uint8_t> header = rgb8_header(width, 1);
  header[8] = static_cast<std::uint8_t>(depth);
  header[9] = PNG_COLOR_TYPE_PALETTE;
  std::vector<std::uint8_t> row(1 + (width * depth + 7) / 8, 0);  // filter byte 0: none
  for (std::size_t i = 0; i < indices.size(); ++i) {
    const std::size_t bit = i * depth;
    row[1 + bit / 8] |= static_cast<std::uint8_t>(indices[i] << (8 - depth - bit % 8));
  }
  std::vector<std::uint8_t> data(compressBound(static_cast<uLong>(row.size())));
  uLongf size = static_cast<uLongf>(data.size());
  EXPECT_EQ(compress(data.data(), &size, row.data(), static_cast<uLong>(row.size())), Z_OK);
  data.resize(size);
  std::vector<std::uint8_t> colours(3 * entries);
  for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = static_cast<std::uint8_t>(i + 1);
  std::vector<Chunk> chunks = {{"IHDR", header}, {"PLTE", colours}, {"IDAT", data}};
  if (end_chunk) chunks.push_back({"IEND", {}});
  std::vector<std::uint8_t> file = png_from_chunks(chunks);
  file.insert(file.end(), after.begin(), after.end());
  return file;
}

struct DamageCase {
  std::string name;
  std::vector<std::uint8_t> file;
  std::string reason;  // "" for a file that is read
};
void PrintTo(const DamageCase &c, std::ostream *os) {
  *os << c.name;
}

// A file whose picture decodes but which is not a whole, valid PNG is refused in one line: it
// stops before its end chunk, goes on after it, or points past its palette (which libpng would
// show as black, so a black reference would match anything).
std::vector<DamageCase> damage_cases() {
  return {
      {"WholeFile", palette_file(8, {0, 1, 1}, 2), ""},
      {"LastPaletteEntry", palette_file(2, {0, 2, 1}, 3), ""},
      {"NoEndChunk", palette_file(8, {0, 1}, 2, false), "no end chunk"},
      {"BytesAfterTheEndChunk", palette_file(8, {0, 1}, 2, true, {'j', 'u', 'n', 'k'}),
       "4 bytes after its end chunk"},
      {"SecondFileAfterTheEndChunk",
       [] {
         std::vector<std::uint8_t> two = palette_file(8, {0}, 1);
         const std::vector<std::uint8_t> more = palette_file(8, {0}, 1);
         two.insert(two.end(), more.begin(), more.end());
         return two;
       }(),
       std::to_string(palette_file(8, {0}, 1).size()) + " bytes after its end chunk"},
      {"IndexOnePastThePalette", palette_file(8, {0, 1, 2}, 2),
       "palette index 2 past its 2 entries"},
      {"IndexFarPastThePalette", palette_file(8, {200, 0}, 2),
       "palette index 200 past its 2 entries"},
      {"SubByteIndexPastThePalette", palette_file(2, {0, 3, 1}, 3),
       "palette index 3 past its 3 entries"},
      {"OneBitIndexPastThePalette", palette_file(1, {1, 0}, 1),
       "palette index 1 past its 1 entries"},
  };
}

class DamageTest : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamageTest, IsRefusedInOneLine) {
  const DamageCase &c = GetParam();
  hostio::RgbImage image;
  const std::string error = hostio::decode_png("in.png", c.file, &image, "lcdsim");
  if (c.reason.empty()) {
    EXPECT_EQ(error, "");
    EXPECT_FALSE(image.rgb.empty());
  } else {
    EXPECT_EQ(error, "in.png is a damaged PNG file (" + c.reason + ")");
    EXPECT_TRUE(image.rgb.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Files, DamageTest, ::testing::ValuesIn(damage_cases()),
                         [](const auto &info) { return info.param.name; });

}  // namespace
}  // namespace pictures_test
