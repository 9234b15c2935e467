#include "png_encode.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "temp_dir.h"

namespace hostio {
namespace {

using testsupport::read_text;
using testsupport::TempDir;
using testsupport::write_text;

// Pixels that differ in every channel of every position, so that a swapped channel, a skipped
// row or a wrong stride shows.
RgbImage pattern(unsigned width, unsigned height) {
  RgbImage image(width, height);
  for (unsigned y = 0; y < height; ++y) {
    for (unsigned x = 0; x < width; ++x) {
      image.set(
          x, y,
          {static_cast<std::uint8_t>(x * 7 + y * 3), static_cast<std::uint8_t>(255 - x * 5 - y),
           static_cast<std::uint8_t>(x ^ (y * 11))});
    }
  }
  return image;
}

// What libpng's reader makes of an encoded picture.
struct Decoded {
  bool ok = false;
  png_uint_32 width = 0, height = 0;
  int bit_depth = 0, colour_type = 0, interlace = 0;
  std::vector<std::uint8_t> rgb;
};

struct ReadCursor {
  const std::vector<std::uint8_t> *bytes;
  std::size_t at;
};

void read_bytes(png_structp png, png_bytep out, png_size_t size) {
  auto *cursor = static_cast<ReadCursor *>(png_get_io_ptr(png));
  if (cursor->bytes->size() - cursor->at < size) png_error(png, "truncated");
  std::copy_n(cursor->bytes->data() + cursor->at, size, out);
  cursor->at += size;
}

// Only trivially destructible locals between setjmp and the calls that may jump.
bool decode_into(const std::vector<std::uint8_t> *bytes, Decoded *out) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  ReadCursor cursor{bytes, 0};
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_set_read_fn(png, &cursor, read_bytes);
  png_read_info(png, info);
  png_get_IHDR(png, info, &out->width, &out->height, &out->bit_depth, &out->colour_type,
               &out->interlace, nullptr, nullptr);
  png_set_expand(png);  // a palette picture's pixels as RGB, as the file's reader sees them
  png_read_update_info(png, info);
  const std::size_t stride = png_get_rowbytes(png, info);
  out->rgb.resize(stride * out->height);
  for (png_uint_32 y = 0; y < out->height; ++y) png_read_row(png, &out->rgb[y * stride], nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return true;
}

Decoded decode(const std::vector<std::uint8_t> &bytes) {
  Decoded out;
  out.ok = decode_into(&bytes, &out);
  return out;
}

struct RoundTripCase {
  const char *name;
  unsigned width, height;
  PngEncoding encoding;
  unsigned colours = 0;  // 0: pattern(); else that many colours in turn
  int colour_type = PNG_COLOR_TYPE_RGB;
  int bit_depth = 8;
  unsigned run = 1;  // pixels of one colour before the next
};

void PrintTo(const RoundTripCase &c, std::ostream *os) {
  *os << c.name;
}

class PngRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// `colours` colours, all different, in turn, `run` pixels each, row after row.
RgbImage in_turn(unsigned width, unsigned height, unsigned colours, unsigned run) {
  RgbImage image(width, height);
  for (unsigned i = 0; i < width * height; ++i) {
    // Neighbouring colours share their first bytes, so that a run's end shows where it falls.
    const unsigned c = i / run % colours;
    image.set(i % width, i / width,
              {static_cast<std::uint8_t>(c / 16), static_cast<std::uint8_t>(c / 4 % 4 * 60),
               static_cast<std::uint8_t>(c % 4 * 70)});
  }
  return image;
}

TEST_P(PngRoundTrip, LibpngReadsBackEveryPixel) {
  const RoundTripCase &c = GetParam();
  const RgbImage image =
      c.colours == 0 ? pattern(c.width, c.height) : in_turn(c.width, c.height, c.colours, c.run);
  std::vector<std::uint8_t> png(5, 0xee);  // must be replaced, not appended to
  ASSERT_EQ(encode_png(image, &png, c.encoding), "");
  const Decoded back = decode(png);
  ASSERT_TRUE(back.ok);
  EXPECT_EQ(back.width, c.width);
  EXPECT_EQ(back.height, c.height);
  EXPECT_EQ(back.bit_depth, c.bit_depth);
  EXPECT_EQ(back.colour_type, c.colour_type);
  EXPECT_EQ(back.interlace, PNG_INTERLACE_NONE);
  EXPECT_EQ(back.rgb, image.rgb);
}

const RoundTripCase kRoundTrips[] = {
    {"OnePixel", 1, 1, kDefaultCompression},
    {"OneRow", 37, 1, kDefaultCompression},
    {"OneColumn", 1, 29, kDefaultCompression},
    {"PanelSized", 240, 240, kDefaultCompression},
    {"Stored", 64, 48, 0},
    {"Fastest", 64, 48, 1},
    {"Smallest", 64, 48, 9},
    {"FastPanelSized", 240, 240, kFastPng},
    {"UnfilteredSmallest", 64, 48, {9, PngFilter::none}},
    // Indexed at the fewest bits, rows of widths that leave a byte part filled.
    {"OneColourOneBit", 37, 5, kFastPng, 1, PNG_COLOR_TYPE_PALETTE, 1},
    {"IndexedOnePixel", 1, 1, kFastPng, 1, PNG_COLOR_TYPE_PALETTE, 1},
    {"TwoColoursOneBit", 37, 5, kFastPng, 2, PNG_COLOR_TYPE_PALETTE, 1},
    {"ThreeColoursTwoBits", 7, 9, kFastPng, 3, PNG_COLOR_TYPE_PALETTE, 2},
    {"FourColoursTwoBits", 6, 9, kFastPng, 4, PNG_COLOR_TYPE_PALETTE, 2},
    {"FiveColoursFourBits", 33, 3, kFastPng, 5, PNG_COLOR_TYPE_PALETTE, 4},
    {"SixteenColoursFourBits", 33, 3, kFastPng, 16, PNG_COLOR_TYPE_PALETTE, 4},
    {"SeventeenColoursEightBits", 33, 3, kFastPng, 17, PNG_COLOR_TYPE_PALETTE, 8},
    {"AllOf256Colours", 64, 48, kFastPng, 256, PNG_COLOR_TYPE_PALETTE, 8},
    {"ColourCount257IsRgb", 64, 48, kFastPng, 257, PNG_COLOR_TYPE_RGB, 8},
    {"PanelOfRunsIndexed", 240, 240, kFastPng, 3, PNG_COLOR_TYPE_PALETTE, 2, 1000},
    // Runs shorter and longer than a compare of eight bytes, ending anywhere in a row.
    {"RunsOfTwo", 37, 11, kFastPng, 5, PNG_COLOR_TYPE_PALETTE, 4, 2},
    {"RunsOfFive", 37, 11, kFastPng, 200, PNG_COLOR_TYPE_PALETTE, 8, 5},
    {"RunsOfThirteen", 37, 11, kFastPng, 3, PNG_COLOR_TYPE_PALETTE, 2, 13},
    {"RunsOf257ColoursIsRgb", 37, 40, kFastPng, 257, PNG_COLOR_TYPE_RGB, 8, 5},
    {"FewColoursUnindexedUnlessAsked", 37, 5, {1, PngFilter::none}, 2, PNG_COLOR_TYPE_RGB, 8},
};

INSTANTIATE_TEST_SUITE_P(Png, PngRoundTrip, ::testing::ValuesIn(kRoundTrips),
                         [](const auto &info) { return std::string(info.param.name); });

// The level must reach zlib: unset, the committed pictures would come out in other bytes.
TEST(PngCompression, LevelChangesTheBytesNotThePixels) {
  const RgbImage pixels = pattern(120, 90);
  std::vector<std::uint8_t> stored, fastest, smallest;
  ASSERT_EQ(encode_png(pixels, &stored, 0), "");
  ASSERT_EQ(encode_png(pixels, &fastest, 1), "");
  ASSERT_EQ(encode_png(pixels, &smallest, 9), "");
  EXPECT_GT(stored.size(), pixels.rgb.size());  // no compression at all
  EXPECT_LT(smallest.size(), stored.size());
  EXPECT_NE(fastest, smallest);
  EXPECT_EQ(decode(smallest).rgb, decode(fastest).rgb);
}

// The filter byte before each row, read from the inflated IDAT chunks; empty when the stream is
// not a whole picture of that size.
std::vector<std::uint8_t> row_filters(const std::vector<std::uint8_t> &png, unsigned width,
                                      unsigned height) {
  std::vector<std::uint8_t> idat;
  const auto be32 = [&](std::size_t at) {
    return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 |
           std::uint32_t{png[at + 2]} << 8 | png[at + 3];
  };
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = be32(at);
    if (png.size() - at - 12 < length) return {};
    if (std::equal(png.begin() + at + 4, png.begin() + at + 8, "IDAT")) {
      idat.insert(idat.end(), png.begin() + at + 8, png.begin() + at + 8 + length);
    }
    at += 12 + length;
  }
  const std::size_t stride = std::size_t{width} * 3 + 1;
  std::vector<std::uint8_t> raw(stride * height);
  uLongf raw_size = raw.size();
  if (uncompress(raw.data(), &raw_size, idat.data(), idat.size()) != Z_OK ||
      raw_size != raw.size()) {
    return {};
  }
  std::vector<std::uint8_t> filters;
  for (unsigned y = 0; y < height; ++y) filters.push_back(raw[y * stride]);
  return filters;
}

// The filter choice must reach libpng: unset, every picture would cost the filter search again.
TEST(PngFilters, NoneLeavesEveryRowUnfilteredAdaptiveFiltersSome) {
  const RgbImage pixels = pattern(120, 90);
  std::vector<std::uint8_t> unfiltered, adaptive;
  ASSERT_EQ(encode_png(pixels, &unfiltered, kFastPng), "");
  ASSERT_EQ(encode_png(pixels, &adaptive, {1, PngFilter::adaptive}), "");
  const std::vector<std::uint8_t> none = row_filters(unfiltered, 120, 90);
  ASSERT_EQ(none.size(), 90u);
  EXPECT_EQ(std::count(none.begin(), none.end(), 0), 90);
  const std::vector<std::uint8_t> chosen = row_filters(adaptive, 120, 90);
  ASSERT_EQ(chosen.size(), 90u);
  EXPECT_GT(std::count_if(chosen.begin(), chosen.end(), [](std::uint8_t f) { return f != 0; }), 0);
  EXPECT_EQ(decode(unfiltered).rgb, pixels.rgb);
}

struct RefusalCase {
  const char *name;
  unsigned width, height;
  std::size_t pixel_bytes;  // in the picture's rgb
  int compression;
  const char *error;
};

void PrintTo(const RefusalCase &c, std::ostream *os) {
  *os << c.name;
}

const char kBadSize[] = "the picture is empty or its pixel data does not match its size";

const RefusalCase kRefusals[] = {
    {"NoWidth", 0, 4, 0, kDefaultCompression, kBadSize},
    {"NoHeight", 4, 0, 0, kDefaultCompression, kBadSize},
    {"OneByteShort", 4, 4, 47, kDefaultCompression, kBadSize},
    {"OneByteOver", 4, 4, 49, kDefaultCompression, kBadSize},
    {"ARowOver", 4, 4, 60, kDefaultCompression, kBadSize},
    {"NoData", 4, 4, 0, kDefaultCompression, kBadSize},
    {"LevelBelowZero", 4, 4, 48, -2, "compression level -2 is not 0 to 9"},
    {"LevelAboveNine", 4, 4, 48, 10, "compression level 10 is not 0 to 9"},
};

// The case's sides over pixel_bytes bytes of grey.
RgbImage with_bytes(const RefusalCase &c) {
  RgbImage image;
  image.width = c.width;
  image.height = c.height;
  image.rgb.assign(c.pixel_bytes, 0x40);
  return image;
}

class PngRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PngRefusal, SaysWhyAndGivesNoBytes) {
  const RefusalCase &c = GetParam();
  std::vector<std::uint8_t> png(5, 0xee);
  const RgbImage pixels = with_bytes(c);
  EXPECT_EQ(encode_png(pixels, &png, c.compression), c.error);
  EXPECT_TRUE(png.empty());
}

TEST_P(PngRefusal, WritesNothingAndKeepsTheTarget) {
  const RefusalCase &c = GetParam();
  TempDir dir;
  write_text(dir / "old.png", "old");
  const RgbImage pixels = with_bytes(c);
  EXPECT_EQ(write_png(dir / "old.png", pixels, c.compression),
            "cannot write " + (dir / "old.png") + ": " + c.error);
  EXPECT_EQ(read_text(dir / "old.png"), "old");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"old.png"});
}

INSTANTIATE_TEST_SUITE_P(Png, PngRefusal, ::testing::ValuesIn(kRefusals),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PngFile, HoldsWhatTheEncoderGives) {
  TempDir dir;
  write_text(dir / "frame.png", "old");
  const RgbImage pixels = pattern(9, 6);
  std::vector<std::uint8_t> encoded;
  ASSERT_EQ(encode_png(pixels, &encoded, 9), "");
  ASSERT_EQ(write_png(dir / "frame.png", pixels, 9), "");
  EXPECT_EQ(read_text(dir / "frame.png"), std::string(encoded.begin(), encoded.end()));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"frame.png"});
}

TEST(PngFile, UnwritablePathLeavesNoTemporary) {
  TempDir dir;
  write_text(dir / "plain", "keep");
  EXPECT_EQ(write_png(dir / "plain/frame.png", pattern(2, 2)),
            "cannot write " + (dir / "plain/frame.png") + ": Not a directory");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"plain"});
  EXPECT_EQ(read_text(dir / "plain"), "keep");
}

}  // namespace
}  // namespace hostio
