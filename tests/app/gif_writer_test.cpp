// --record's GIF, read back with giflib: frames, delays, rectangles and colours, and the file
// whole or not there at all.

#include "gif_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "gif_file.h"
#include "gif_palette.h"
#include "panel/snapshot.h"
#include "temp_dir.h"

namespace lcdsim {
namespace {

using testsupport::TempDir;

constexpr unsigned kW = 8, kH = 6;
constexpr sim::Time kMs = 1'000'000;
constexpr sim::Time kS = 1000 * kMs;

using Picture = std::vector<std::uint16_t>;

Picture flat(std::uint16_t c) {
  return Picture(kW * kH, c);
}

Picture with_block(Picture p, unsigned x, unsigned y, unsigned w, unsigned h, std::uint16_t c) {
  for (unsigned yy = y; yy < y + h; ++yy) {
    for (unsigned xx = x; xx < x + w; ++xx) p[yy * kW + xx] = c;
  }
  return p;
}

hostio::RgbImage expanded(const Picture &p, unsigned w = kW, unsigned h = kH) {
  hostio::RgbImage out(w, h);
  for (unsigned i = 0; i < w * h; ++i) out.set(i % w, i / w, sim::expand_rgb565(p[i]));
  return out;
}

constexpr std::uint16_t kWhite = 0xFFFF, kRed = 0xF800, kBlue = 0x001F, kGreen = 0x07E0;

struct Step {
  sim::Time t;
  Picture picture;
};

struct WriterCase {
  const char *name;
  std::vector<Step> steps;
  sim::Time end;
  std::vector<int> delays;                // each image's, in order
  std::vector<std::size_t> shows;         // the step whose picture each image shows once drawn
  std::vector<std::array<int, 4>> rects;  // left, top, width, height of each; empty: not checked
};

void PrintTo(const WriterCase &c, std::ostream *os) {
  *os << c.name;
}

class GifWriterTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(GifWriterTest, WritesOneFrameAChangeWithItsDelay) {
  const WriterCase &c = GetParam();
  TempDir dir;
  const std::string path = dir / "a.gif";
  GifWriter writer(path, kW, kH);
  ASSERT_EQ(writer.error(), "");
  for (const Step &s : c.steps) writer.add(s.t, s.picture.data());
  ASSERT_EQ(writer.finish(c.end), "");
  EXPECT_EQ(writer.images(), c.delays.size());

  const testsupport::DecodedGif gif = testsupport::read_gif(path);
  ASSERT_EQ(gif.error, "");
  EXPECT_EQ(gif.version, "GIF89a");
  EXPECT_TRUE(gif.loops_for_ever);
  EXPECT_EQ(gif.width, static_cast<int>(kW));
  EXPECT_EQ(gif.height, static_cast<int>(kH));
  ASSERT_EQ(gif.frames.size(), c.delays.size());
  // The delays add up to the whole animation, rounded once.
  EXPECT_EQ(gif.total_cs(), (c.end + 5 * kMs) / (10 * kMs));
  for (std::size_t i = 0; i < gif.frames.size(); ++i) {
    const testsupport::GifFrame &f = gif.frames[i];
    EXPECT_EQ(f.delay_cs, c.delays[i]) << "image " << i;
    EXPECT_EQ(f.disposal, DISPOSE_DO_NOT) << "image " << i;
    EXPECT_EQ(f.shown.rgb, expanded(c.steps[c.shows[i]].picture).rgb) << "image " << i;
    if (!c.rects.empty()) {
      EXPECT_EQ((std::array<int, 4>{f.left, f.top, f.width, f.height}), c.rects[i])
          << "image " << i;
    }
  }
}

const Picture kA = flat(kWhite);
const Picture kB = with_block(kA, 2, 1, 3, 2, kRed);
const Picture kC = with_block(kB, 7, 5, 1, 1, kBlue);

const WriterCase kWriterCases[] = {
    {"OnePicture", {{0, kA}}, kS, {100}, {0}, {{0, 0, kW, kH}}},
    // An unchanged picture makes no frame: the one before lasts on.
    {"EqualPictureExtendsTheFrameBefore",
     {{0, kA}, {500 * kMs, kA}, {kS, kB}, {1500 * kMs, kB}},
     2 * kS,
     {100, 100},
     {0, 2},
     {{0, 0, kW, kH}, {2, 1, 3, 2}}},
    // Only the rectangle that changed is sent, drawn over the frame before.
    {"OnlyTheChangedRectangle",
     {{0, kA}, {20 * kMs, kB}, {40 * kMs, kC}, {60 * kMs, kA}},
     80 * kMs,
     {2, 2, 2, 2},
     {0, 1, 2, 3},
     {{0, 0, kW, kH}, {2, 1, 3, 2}, {7, 5, 1, 1}, {2, 1, 6, 5}}},
    // Ends at 0, 1.4, 2.9, 4.4 and 6 cs: each delay rounded alone would add up to 7.
    {"RoundingIsCarried",
     {{0, kA}, {14 * kMs, kB}, {29 * kMs, kC}, {44 * kMs, kA}},
     60 * kMs,
     {1, 2, 1, 2},
     {0, 1, 2, 3},
     {}},
    // A change after the start: the first frame begins at 0 whatever the time of its picture.
    {"LastFrameRunsToTheEnd", {{0, kA}, {kS, kB}}, 1234 * kMs, {100, 23}, {0, 1}, {}},
    // 1400 s: 140,000 cs, past what one delay holds; the rest in frames of one pixel.
    {"LongerThanADelayHolds",
     {{0, kB}, {1400 * kS, kC}},
     1401 * kS,
     {65535, 65535, 8930, 100},
     {0, 0, 0, 1},
     {{0, 0, kW, kH}, {0, 0, 1, 1}, {0, 0, 1, 1}, {7, 5, 1, 1}}},
    // A change in the very step the animation ends: shown, for no time.
    {"ChangeAtTheEnd", {{0, kA}, {kS, kB}}, kS, {100, 0}, {0, 1}, {}},
};

INSTANTIATE_TEST_SUITE_P(Frames, GifWriterTest, ::testing::ValuesIn(kWriterCases),
                         [](const auto &info) { return std::string(info.param.name); });

// 1024 colours: each frame's table holds 256, the photograph's pixels their median cut, and a
// flat change after it is exact again, in its own small rectangle.
TEST(GifWriter, ManyColoursAreCutAndFewAreExact) {
  constexpr unsigned kSide = 32;
  Picture photo(kSide * kSide);
  for (unsigned i = 0; i < photo.size(); ++i) {
    // Every red and green level of a 32 x 32 ramp, blue crossing them.
    const unsigned r = i % kSide, g = (i / kSide) * 2, b = (i * 7) % kSide;
    photo[i] = static_cast<std::uint16_t>(r << 11 | g << 5 | b);
  }
  Picture patched = photo;
  for (unsigned y = 4; y < 8; ++y) {
    for (unsigned x = 10; x < 13; ++x) patched[y * kSide + x] = kGreen;
  }
  TempDir dir;
  GifWriter writer(dir / "p.gif", kSide, kSide);
  writer.add(0, photo.data());
  writer.add(20 * kMs, patched.data());
  ASSERT_EQ(writer.finish(40 * kMs), "");
  const testsupport::DecodedGif gif = testsupport::read_gif(dir / "p.gif");
  ASSERT_EQ(gif.error, "");
  ASSERT_EQ(gif.frames.size(), 2u);
  const hostio::RgbImage glass = expanded(photo, kSide, kSide);
  EXPECT_EQ(gif.frames[0].colour_table, 256);
  EXPECT_EQ(gif.frames[0].shown.rgb, quantized(glass).rgb);
  double error = 0;
  for (std::size_t i = 0; i < glass.rgb.size(); ++i) {
    error += std::abs(int{glass.rgb[i]} - int{gif.frames[0].shown.rgb[i]});
  }
  EXPECT_LT(error / static_cast<double>(glass.rgb.size()), 6.0) << "a poor cut";
  EXPECT_EQ((std::array<int, 4>{gif.frames[1].left, gif.frames[1].top, gif.frames[1].width,
                                gif.frames[1].height}),
            (std::array<int, 4>{10, 4, 3, 4}));
  EXPECT_EQ(gif.frames[1].colour_table, 2);
  EXPECT_EQ(gif.frames[1].rect.rgb, hostio::RgbImage(3, 4, {0, 255, 0}).rgb);
}

// The file is there, whole, once finished, and never before: a writer dropped unfinished (a run
// ended at once) leaves nothing, nor does a failed write; a file that cannot be made is said
// at once.
TEST(GifWriter, FileIsWholeOrNotThere) {
  TempDir dir;
  const std::string path = dir / "r.gif";
  {
    GifWriter writer(path, kW, kH);
    writer.add(0, kA.data());
    writer.add(kS, kB.data());
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_EQ(dir.names(), std::vector<std::string>{}) << "a temporary was left";

  GifWriter missing(dir / "no/such/r.gif", kW, kH);
  EXPECT_NE(missing.error().find("cannot write " + (dir / "no/such/r.gif")), std::string::npos)
      << missing.error();

  if (std::filesystem::exists("/dev/full")) {
    GifWriter full("/dev/full", kW, kH);
    EXPECT_EQ(full.error(), "");  // a device is written in place
    full.add(0, kA.data());
    EXPECT_EQ(full.finish(kS), "cannot write /dev/full: No space left on device");
  }

  GifWriter writer(path, kW, kH);
  writer.add(0, kA.data());
  ASSERT_EQ(writer.finish(kS), "");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"r.gif"});
  EXPECT_EQ(testsupport::read_gif(path).error, "");
}

struct PaletteCase {
  const char *name;
  unsigned colours;  // distinct colours in the picture
  bool exact;
};

void PrintTo(const PaletteCase &c, std::ostream *os) {
  *os << c.name;
}

class GifPaletteTest : public ::testing::TestWithParam<PaletteCase> {};

// Up to 256 colours each keep an entry of their own; past that there are 256, each standing for
// some of the colours, and the same picture gets the same ones.
TEST_P(GifPaletteTest, KeepsColoursExactUpTo256) {
  const PaletteCase &c = GetParam();
  std::vector<std::uint16_t> picture;
  for (unsigned i = 0; i < c.colours; ++i) {
    // Spread over the whole range, each a different number of times.
    const auto colour = static_cast<std::uint16_t>(i * 65535u / std::max(c.colours - 1, 1u));
    picture.insert(picture.end(), 1 + i % 5, colour);
  }
  Palette palette;
  palette.choose(picture.data(), picture.size());
  EXPECT_EQ(palette.exact(), c.exact);
  EXPECT_EQ(palette.entries().size(), std::min(c.colours, 256u));
  std::vector<bool> used(palette.entries().size(), false);
  for (const std::uint16_t colour : picture) {
    ASSERT_LT(palette.index(colour), palette.entries().size());
    used[palette.index(colour)] = true;
    if (c.exact) {
      EXPECT_EQ(palette.entries()[palette.index(colour)], sim::expand_rgb565(colour));
    }
  }
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0) << "an entry no colour maps to";
  Palette again;
  again.choose(picture.data(), picture.size());
  EXPECT_EQ(again.entries(), palette.entries());
}

const PaletteCase kPaletteCases[] = {
    {"One", 1, true},        {"Sixteen", 16, true},      {"Exactly256", 256, true},
    {"Over256", 257, false}, {"Thousands", 5000, false},
};

INSTANTIATE_TEST_SUITE_P(Colours, GifPaletteTest, ::testing::ValuesIn(kPaletteCases),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lcdsim
