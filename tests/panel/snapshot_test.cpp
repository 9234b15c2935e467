// Presentation: colour expansion, snapshots of the glass, backlight, scaling and PNG files.
#include "panel/snapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "panel_bus.h"
#include "png_encode.h"
#include "png_picture.h"
#include "temp_dir.h"

namespace {

namespace fs = std::filesystem;
using sim::Rgb888;
using sim::RgbImage;

std::string show(Rgb888 c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// --- Colour expansion
// -----------------------------------------------------------------------------

struct ExpandCase {
  std::string name;
  std::uint16_t colour;
  Rgb888 want;
};

void PrintTo(const ExpandCase &c, std::ostream *os) {
  *os << c.name;
}

const ExpandCase kExpandCases[] = {
    {"red", 0xF800, {255, 0, 0}},
    {"green", 0x07E0, {0, 255, 0}},
    {"blue", 0x001F, {0, 0, 255}},
    {"grey_0x8410", 0x8410, {132, 130, 132}},
    {"black", 0x0000, {0, 0, 0}},
    {"white", 0xFFFF, {255, 255, 255}},
    {"lowest_step_each", 0x0821, {8, 4, 8}},
    {"top_bits_replicated", 0x1082, {16, 16, 16}},
};

class Expand : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(Expand, ReplicatesTopBitsIntoLowBits) {
  const ExpandCase &c = GetParam();
  const Rgb888 got = sim::expand_rgb565(c.colour);
  EXPECT_EQ(got, c.want) << "got " << show(got) << ", want " << show(c.want);
}

INSTANTIATE_TEST_SUITE_P(Snapshot, Expand, ::testing::ValuesIn(kExpandCases),
                         [](const auto &info) { return info.param.name; });

// --- Snapshot
// -------------------------------------------------------------------------------------

TEST(Snapshot, PowerOnGlassIsBlack) {
  sim::Panel panel{0xFFFF};
  const RgbImage image = sim::snapshot(panel);
  ASSERT_EQ(image.width, 240u);
  ASSERT_EQ(image.height, 240u);
  ASSERT_EQ(image.rgb.size(), 240u * 240 * 3);
  for (std::size_t i = 0; i < image.rgb.size(); ++i) ASSERT_EQ(image.rgb[i], 0) << "byte " << i;
}

TEST(Snapshot, ShowsTheGlassAtViewerPosition) {
  sim::Panel panel{0x0000};
  paneltest::Bus bus{panel};
  bus.power_up();
  bus.command(0x3A, {0x05});
  bus.command(0x11);
  bus.command(0x29);
  bus.window(5, 7, 5, 7);
  bus.pixels({0xF800});
  // Without inversion black memory looks white and red looks cyan.
  RgbImage image = sim::snapshot(panel);
  EXPECT_EQ(image.at(5, 7), (Rgb888{0, 255, 255})) << show(image.at(5, 7));
  EXPECT_EQ(image.at(7, 5), (Rgb888{255, 255, 255})) << show(image.at(7, 5));
  bus.command(0x21);
  image = sim::snapshot(panel);
  EXPECT_EQ(image.at(5, 7), (Rgb888{255, 0, 0})) << show(image.at(5, 7));
  EXPECT_EQ(image.at(7, 5), (Rgb888{0, 0, 0})) << show(image.at(7, 5));
}

struct ExpandRowCase {
  std::string name;
  std::size_t colours;
};

void PrintTo(const ExpandRowCase &c, std::ostream *os) {
  *os << c.name;
}

class ExpandRow : public ::testing::TestWithParam<ExpandRowCase> {};

// Colour i is i, so that the whole case covers every RGB565 value; the bytes after the row must
// stay as they were.
TEST_P(ExpandRow, EqualsEachColourExpandedAndWritesNoFurther) {
  const ExpandRowCase &c = GetParam();
  std::vector<std::uint16_t> colours(c.colours);
  for (std::size_t i = 0; i < c.colours; ++i) colours[i] = static_cast<std::uint16_t>(i);
  constexpr std::uint8_t kSentinel = 0xA5;
  std::vector<std::uint8_t> rgb(c.colours * 3 + 8, kSentinel);
  sim::expand_rgb565_row(colours.data(), c.colours, rgb.data());
  for (std::size_t i = 0; i < c.colours; ++i) {
    const Rgb888 got{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    const Rgb888 want = sim::expand_rgb565(colours[i]);
    ASSERT_EQ(got, want) << "colour " << i << ": got " << show(got) << ", want " << show(want);
  }
  for (std::size_t i = c.colours * 3; i < rgb.size(); ++i) {
    EXPECT_EQ(rgb[i], kSentinel) << "byte " << i << " after the row";
  }
}

INSTANTIATE_TEST_SUITE_P(Snapshot, ExpandRow,
                         ::testing::ValuesIn(std::vector<ExpandRowCase>{
                             {"none", 0},
                             {"one", 1},
                             {"two", 2},
                             {"a_glass_row", 240},
                             {"every_colour", 65536},
                         }),
                         [](const auto &info) { return info.param.name; });

// The snapshot is built a row at a time; the glass's own pixel-by-pixel answer is the reference,
// under every address mode (each lays the same stream out differently in memory, rows past the
// glass included) and every state that changes what the glass shows.
struct RowWiseCase {
  std::string name;
  std::uint8_t address_mode;
  bool awake;
  bool display_on;
  bool inverted;
};

void PrintTo(const RowWiseCase &c, std::ostream *os) {
  *os << c.name;
}

class RowWiseSnapshot : public ::testing::TestWithParam<RowWiseCase> {};

TEST_P(RowWiseSnapshot, EqualsTheGlassPixelByPixel) {
  const RowWiseCase &c = GetParam();
  sim::Panel panel{0xA55A};  // a sentinel where the stream below does not reach
  paneltest::Bus bus{panel};
  bus.power_up();
  bus.command(0x3A, {0x05});
  if (c.awake) bus.command(0x11);
  if (c.display_on) bus.command(0x29);
  if (c.inverted) bus.command(0x21);
  bus.command(0x36, {c.address_mode});
  // Every pixel of the stream a different colour, leaving a margin of sentinel on each side.
  bus.window(3, 5, 230, 300);
  std::vector<std::uint16_t> colours(228 * 296);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = static_cast<std::uint16_t>(i * 40503u + 7);
  }
  bus.pixels(colours);
  const RgbImage image = sim::snapshot(panel);
  ASSERT_EQ(image.width, sim::Panel::kGlassWidth);
  ASSERT_EQ(image.height, sim::Panel::kGlassHeight);
  ASSERT_EQ(image.rgb.size(), std::size_t{240} * 240 * 3);
  for (unsigned y = 0; y < 240; ++y) {
    for (unsigned x = 0; x < 240; ++x) {
      const Rgb888 want = sim::expand_rgb565(panel.glass(x, y));
      ASSERT_EQ(image.at(x, y), want)
          << "(" << x << ", " << y << "): " << show(image.at(x, y)) << ", want " << show(want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Snapshot, RowWiseSnapshot,
                         ::testing::ValuesIn(std::vector<RowWiseCase>{
                             {"mode_00", 0x00, true, true, true},
                             {"mode_20_exchanged", 0x20, true, true, true},
                             {"mode_40_columns_mirrored", 0x40, true, true, true},
                             {"mode_60", 0x60, true, true, true},
                             {"mode_70_the_driver_s", 0x70, true, true, true},
                             {"mode_80_rows_mirrored", 0x80, true, true, true},
                             {"mode_A0", 0xA0, true, true, true},
                             {"mode_C0", 0xC0, true, true, true},
                             {"mode_E0", 0xE0, true, true, true},
                             {"mode_08_bgr", 0x08, true, true, true},
                             {"not_inverted", 0x70, true, true, false},
                             {"asleep", 0x70, false, true, true},
                             {"display_off", 0x70, true, false, true},
                         }),
                         [](const auto &info) { return info.param.name; });

// --- Backlight and scaling
// ------------------------------------------------------------------------

struct BacklightCase {
  std::string name;
  double brightness;
  std::uint8_t from_255, from_132, from_1;
};

void PrintTo(const BacklightCase &c, std::ostream *os) {
  *os << c.name;
}

const BacklightCase kBacklightCases[] = {
    {"full", 1.0, 255, 132, 1},
    {"dark", 0.0, 0, 0, 0},
    {"half_rounds_to_nearest", 0.5, 128, 66, 1},
    {"tenth", 0.1, 26, 13, 0},
    {"above_full_clamped", 2.5, 255, 132, 1},
    {"negative_clamped", -0.5, 0, 0, 0},
    {"nan_is_dark", std::numeric_limits<double>::quiet_NaN(), 0, 0, 0},
    {"infinity_is_full", std::numeric_limits<double>::infinity(), 255, 132, 1},
};

class Backlight : public ::testing::TestWithParam<BacklightCase> {};

TEST_P(Backlight, ScalesEveryChannel) {
  const BacklightCase &c = GetParam();
  RgbImage image(2, 1);
  image.set(0, 0, {255, 132, 1});
  image.set(1, 0, {1, 255, 132});
  const RgbImage out = sim::apply_backlight(image, c.brightness);
  ASSERT_EQ(out.width, 2u);
  ASSERT_EQ(out.height, 1u);
  EXPECT_EQ(out.at(0, 0), (Rgb888{c.from_255, c.from_132, c.from_1})) << show(out.at(0, 0));
  EXPECT_EQ(out.at(1, 0), (Rgb888{c.from_1, c.from_255, c.from_132})) << show(out.at(1, 0));
}

INSTANTIATE_TEST_SUITE_P(Snapshot, Backlight, ::testing::ValuesIn(kBacklightCases),
                         [](const auto &info) { return info.param.name; });

RgbImage numbered(unsigned w, unsigned h) {
  RgbImage image(w, h);
  for (unsigned y = 0; y < h; ++y) {
    for (unsigned x = 0; x < w; ++x) {
      image.set(x, y,
                {static_cast<std::uint8_t>(x * 20 + 1), static_cast<std::uint8_t>(y * 30 + 2),
                 static_cast<std::uint8_t>((x + y * w) * 7)});
    }
  }
  return image;
}

TEST(Scale, RepeatsEachPixelIntoASquare) {
  const RgbImage image = numbered(3, 2);
  const RgbImage big = sim::scale(image, 4);
  ASSERT_EQ(big.width, 12u);
  ASSERT_EQ(big.height, 8u);
  for (unsigned y = 0; y < big.height; ++y) {
    for (unsigned x = 0; x < big.width; ++x) {
      ASSERT_EQ(big.at(x, y), image.at(x / 4, y / 4)) << "(" << x << ", " << y << ")";
    }
  }
  EXPECT_EQ(sim::scale(image, 1).rgb, image.rgb);
}

TEST(Scale, RefusesZeroAndOversizedFactors) {
  const RgbImage image = numbered(3, 2);
  EXPECT_THROW(sim::scale(image, 0), std::invalid_argument);
  EXPECT_THROW(sim::scale(image, 30000), std::invalid_argument);
  EXPECT_THROW(sim::scale(image, 4294967295u), std::invalid_argument);
}

// --- PNG
// ------------------------------------------------------------------------------------------

// A fresh folder per test for the files written.
class PngFile : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
};

TEST_F(PngFile, RoundTripKeepsEveryPixel) {
  const RgbImage image = numbered(7, 5);
  const std::string path = dir / "frame-001.png";
  ASSERT_EQ(hostio::write_png(path, image), "");
  const RgbImage back = testsupport::read_png(path);
  ASSERT_NE(back.width, 0u) << "cannot read " << path;
  EXPECT_EQ(back.width, image.width);
  EXPECT_EQ(back.height, image.height);
  EXPECT_EQ(back.rgb, image.rgb);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"frame-001.png"}) << "temporary file left";
}

TEST_F(PngFile, SnapshotOfTheGlassRoundTrips) {
  sim::Panel panel{0x8410};
  paneltest::Bus bus{panel};
  paneltest::run_driver_init(bus);
  const RgbImage image = sim::snapshot(panel);
  const std::string path = dir / "final.png";
  ASSERT_EQ(hostio::write_png(path, image), "");
  const RgbImage back = testsupport::read_png(path);
  ASSERT_NE(back.width, 0u) << "cannot read " << path;
  EXPECT_EQ(back.at(0, 0), (Rgb888{132, 130, 132})) << show(back.at(0, 0));
  EXPECT_EQ(back.rgb, image.rgb);
}

TEST_F(PngFile, ReplacesAnExistingFile) {
  const std::string path = dir / "final.png";
  ASSERT_EQ(hostio::write_png(path, numbered(4, 4)), "");
  const RgbImage second = numbered(2, 3);
  ASSERT_EQ(hostio::write_png(path, second), "");
  const RgbImage back = testsupport::read_png(path);
  ASSERT_NE(back.width, 0u) << "cannot read " << path;
  EXPECT_EQ(back.rgb, second.rgb);
  EXPECT_EQ(dir.names().size(), 1u);
}

struct BadWriteCase {
  std::string name;
  std::string file;  // relative to the test folder
  RgbImage image;
};

void PrintTo(const BadWriteCase &c, std::ostream *os) {
  *os << c.name;
}

class PngRefuses : public PngFile, public ::testing::WithParamInterface<BadWriteCase> {};

TEST_P(PngRefuses, LeavesTargetUntouchedAndNoTemporary) {
  const BadWriteCase &c = GetParam();
  testsupport::write_text(dir / "plain.txt", "keep");
  testsupport::write_text(dir / "old.png", "old");
  fs::create_directory(dir / "folder");
  const std::string path = dir / c.file;
  const std::string error = hostio::write_png(path, c.image);
  EXPECT_NE(error, "");
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"folder", "old.png", "plain.txt"}));
  EXPECT_EQ(testsupport::read_text(dir / "old.png"), "old");
}

RgbImage mismatched() {
  RgbImage image(4, 4);
  image.rgb.pop_back();
  return image;
}

INSTANTIATE_TEST_SUITE_P(Png, PngRefuses,
                         ::testing::ValuesIn(std::vector<BadWriteCase>{
                             {"folder_is_a_regular_file", "plain.txt/frame.png", numbered(2, 2)},
                             {"missing_folder", "no-such-folder/frame.png", numbered(2, 2)},
                             {"target_is_a_folder", "folder", numbered(2, 2)},
                             {"empty_picture", "old.png", RgbImage{}},
                             {"pixel_data_not_matching_size", "old.png", mismatched()},
                         }),
                         [](const auto &info) { return info.param.name; });

}  // namespace
