// The complete demo on the simulated board: phases and their timing, the test page, the
// pictures and the key test, stated at the glass, the console and the backlight.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "ImageData.h"
#include "demo_run.h"
#include "fonts.h"

namespace {

using test::at;
using test::at_fb;
using test::DemoConfig;
using test::DemoResult;
using test::Glass;
using test::kMs;
using test::kSecond;

constexpr const char *kBringUpConsole =
    "DEV_Module_Init OK \r\n1.3inch LCD demo (RP2350)...\r\ndrawing...\r\n";

constexpr std::uint16_t kWhite = 0xFFFF, kRed = 0xF800;

// The console after the bring-up and the page, split into lines.
std::vector<std::string> key_lines(const std::string &console) {
  std::vector<std::string> lines;
  EXPECT_EQ(console.rfind(kBringUpConsole, 0), 0u) << console;
  std::istringstream in(console.substr(std::string(kBringUpConsole).size()));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The demo without keys, shared by the tests that only look.
const DemoResult &plain_run() {
  static const DemoResult result = test::run_demo({});
  return result;
}

// The first second: bring-up and the page, for the many checks of the page alone.
const DemoResult &page_run() {
  static const DemoResult result = [] {
    DemoConfig config;
    config.until = kSecond;
    return test::run_demo(config);
  }();
  return result;
}

TEST(DemoPhases, RunInOrderWithTheirWaits) {
  const DemoResult &r = plain_run();
  EXPECT_EQ(r.outcome.end, lcdsim::EndReason::Until);
  EXPECT_EQ(r.console, kBringUpConsole);
  EXPECT_TRUE(r.warnings.empty()) << r.warnings.front();

  // Clear, page, two pictures, the key test's frame twice.
  ASSERT_EQ(r.frames.size(), 6u);
  const auto gap = [&](std::size_t later) {
    return static_cast<double>(r.frames[later].start - r.frames[later - 1].end) / kMs;
  };
  EXPECT_LT(gap(1), 0.1) << "the page follows the clear at once";
  EXPECT_NEAR(gap(2), 3000, 0.1) << "the page shows for 3 s";
  EXPECT_NEAR(gap(3), 3000, 0.1) << "the first picture shows for 3 s";
  EXPECT_NEAR(gap(4), 3000, 0.1) << "the second picture shows for 3 s";
  EXPECT_LT(gap(5), 0.1) << "the key test sends its frame twice in a row";
  // The key test starts about 9 s after the page, plus the pictures' transfers.
  const double page_to_keys = static_cast<double>(r.frames[4].start - r.frames[1].end) / kMs;
  EXPECT_GT(page_to_keys, 9000);
  EXPECT_LT(page_to_keys, 9000 + 3 * 100);
  EXPECT_GT(r.window_writes, 12u) << "no key-test pass after the set-up";
}

TEST(DemoPhases, BacklightGoesFromTheBringUpLevelToFullDuringThePage) {
  const DemoResult &r = plain_run();
  ASSERT_EQ(r.backlight.size(), 3u);  // pwm_init's zero, then the two writes
  EXPECT_EQ(r.backlight[0].second, 0);
  EXPECT_EQ(r.backlight[1].second, 2500);
  EXPECT_LT(r.backlight[1].first, r.frames[0].start) << "2500 is set before the clear";
  EXPECT_EQ(r.backlight[2].second, 62500);
  EXPECT_GE(r.backlight[2].first, r.frames[0].end);
  EXPECT_LE(r.backlight[2].first, r.frames[1].start) << "62500 comes before the page is sent";
}

TEST(DemoPhases, BringUpFrameIsWhite) {
  const Glass &g = plain_run().frames[0].glass;
  for (std::uint16_t c : g) ASSERT_EQ(c, kWhite);
}

// Test page pixels, in viewer coordinates, which are the page's own (rotation 270 under the
// panel's quarter turn reads upright).
struct PagePixel {
  const char *name;
  unsigned x, y;
  std::uint16_t color;
};

void PrintTo(const PagePixel &c, std::ostream *os) {
  *os << c.name;
}

class TestPage : public ::testing::TestWithParam<PagePixel> {};

TEST_P(TestPage, ShowsItsShapesWhereTheyBelong) {
  const PagePixel &p = GetParam();
  ASSERT_GE(page_run().frames.size(), 2u);
  EXPECT_EQ(at(page_run().frames[1].glass, p.x, p.y), p.color) << "at " << p.x << "," << p.y;
}

INSTANTIATE_TEST_SUITE_P(
    Pixels, TestPage,
    ::testing::Values(
        PagePixel{"Dot1", 1, 0, 0x0000}, PagePixel{"Dot1Alone", 2, 0, kWhite},
        PagePixel{"Dot2", 2, 6, 0x0000}, PagePixel{"Dot2Edge", 3, 6, kWhite},
        PagePixel{"Dot5Corner", 5, 24, 0x0000}, PagePixel{"Dot5Outside", 6, 25, kWhite},
        PagePixel{"DiagonalCross", 24, 19, 0xF81F}, PagePixel{"RedOutlineCorner", 8, 3, kRed},
        PagePixel{"RedOutlineInside", 12, 19, kWhite}, PagePixel{"BlueFill", 60, 20, 0x001F},
        PagePixel{"BlueCorner", 43, 3, 0x001F}, PagePixel{"BlueLastRow", 75, 34, 0x001F},
        PagePixel{"BelowBlue", 60, 35, kWhite}, PagePixel{"DottedGap", 81, 19, 0x0000},
        PagePixel{"DottedInk", 82, 19, 0x7FFF}, PagePixel{"CircleTop", 94, 4, 0x07E0},
        PagePixel{"CircleLeft", 79, 19, 0x07E0}, PagePixel{"FilledCircle", 129, 19, 0x07E0},
        PagePixel{"FilledCircleEdge", 114, 19, 0x07E0}, PagePixel{"OutsideCircle", 113, 19, kWhite},
        PagePixel{"NumberCell", 50, 40, 0x0000}, PagePixel{"StringCell", 1, 40, 0x000F},
        PagePixel{"SecondStringCell", 1, 100, kRed}, PagePixel{"Margin", 0, 40, kWhite},
        PagePixel{"EmptyLowerPage", 200, 200, kWhite}),
    [](const auto &info) { return std::string(info.param.name); });

// The ink of a glyph straight from the font table.
bool ink(const sFONT &font, char c, unsigned row, unsigned col) {
  const unsigned row_bytes = (font.Width + 7) / 8;
  const std::uint8_t *glyph = font.table + (c - ' ') * font.Height * row_bytes;
  return glyph[row * row_bytes + col / 8] & (0x80 >> (col % 8));
}

struct TextCase {
  const char *name;
  unsigned x, y;
  const char *text;
  const sFONT *font;
  std::uint16_t ink, cell;
};

void PrintTo(const TextCase &c, std::ostream *os) {
  *os << c.name;
}

class TestPageText : public ::testing::TestWithParam<TextCase> {};

TEST_P(TestPageText, DrawsEachGlyphInItsColoursOnItsCell) {
  const TextCase &t = GetParam();
  ASSERT_GE(page_run().frames.size(), 2u);
  const Glass &g = page_run().frames[1].glass;
  for (unsigned i = 0; t.text[i] != '\0'; i++) {
    for (unsigned row = 0; row < t.font->Height; row++) {
      for (unsigned col = 0; col < t.font->Width; col++) {
        const unsigned x = t.x + i * t.font->Width + col, y = t.y + row;
        const std::uint16_t want = ink(*t.font, t.text[i], row, col) ? t.ink : t.cell;
        ASSERT_EQ(at(g, x, y), want) << "'" << t.text[i] << "' row " << row << " column " << col;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TestPageText,
    ::testing::Values(TextCase{"Number", 50, 40, "123.000", &Font20, 0xFFFF, 0x0000},
                      TextCase{"Abc", 1, 40, "ABC", &Font20, 0xFFF0, 0x000F},
                      TextCase{"Quorvale", 1, 100, "Quorvale", &Font16, 0xFFFF, kRed}),
    [](const auto &info) { return std::string(info.param.name); });

// Picture pixel (x, y) of an array: after the 8-byte header, low byte first.
std::uint16_t picture_pixel(const unsigned char *array, unsigned x, unsigned y) {
  const unsigned at = 8 + 2 * (240 * y + x);
  return static_cast<std::uint16_t>(array[at] | array[at + 1] << 8);
}

TEST(DemoPictures, EachIsShownExactlyUprightAndInOrder) {
  const DemoResult &r = plain_run();
  ASSERT_GE(r.frames.size(), 4u);
  const unsigned char *pictures[] = {gImage_12, gImage_11};
  for (int k = 0; k < 2; k++) {
    const Glass &g = r.frames[2 + k].glass;
    EXPECT_EQ(at(g, 0, 0), picture_pixel(pictures[k], 0, 0)) << "picture " << k;
    EXPECT_EQ(at(g, 239, 239), picture_pixel(pictures[k], 239, 239)) << "picture " << k;
    for (unsigned y = 0; y < 240; y++) {
      for (unsigned x = 0; x < 240; x++) {
        ASSERT_EQ(at(g, x, y), picture_pixel(pictures[k], x, y))
            << "picture " << k << " at " << x << "," << y;
      }
    }
  }
}

// Squares of the key test in frame-buffer coordinates.
struct Square {
  unsigned x0, y0, x1, y1;
};
constexpr Square kSquareA{135, 3, 165, 33};
constexpr Square kSquareB{195, 43, 225, 73};

// The released look: white inside the window, the set-up outline's frame around it, two pixels
// wide at top and left and one at right and bottom.
void expect_released(const Glass &g, const Square &s, const char *what) {
  for (unsigned y = s.y0 - 2; y <= s.y1; y++) {
    for (unsigned x = s.x0 - 2; x <= s.x1; x++) {
      const bool inside = x >= s.x0 && x < s.x1 && y >= s.y0 && y < s.y1;
      ASSERT_EQ(at_fb(g, x, y), inside ? kWhite : kRed) << what << " at " << x << "," << y;
    }
  }
  EXPECT_EQ(at_fb(g, s.x0 - 3, s.y0), kWhite) << what << ": outline wider than its line";
  EXPECT_EQ(at_fb(g, s.x0, s.y0 - 3), kWhite) << what << ": outline wider than its line";
}

void expect_held(const Glass &g, const Square &s, const char *what) {
  for (unsigned y = s.y0 - 2; y <= s.y1; y++) {
    for (unsigned x = s.x0 - 2; x <= s.x1; x++) {
      ASSERT_EQ(at_fb(g, x, y), kRed) << what << " at " << x << "," << y;
    }
  }
}

TEST(DemoKeyTest, WithoutKeysEverySquareKeepsItsOutlineAndTheConsoleIsSilent) {
  const DemoResult &r = plain_run();
  EXPECT_EQ(r.console, kBringUpConsole);
  expect_released(r.final_glass, kSquareA, "A");
  expect_released(r.final_glass, {15, 77, 45, 107}, "R");
  expect_released(r.final_glass, {135, 207, 165, 237}, "left");
  // Before any pass the set-up frame shows the whole outline: three pixels wide on every side.
  const Glass &setup = r.frames[4].glass;
  for (unsigned y = kSquareB.y0 - 3; y <= kSquareB.y1 + 1; y++) {
    for (unsigned x = kSquareB.x0 - 3; x <= kSquareB.x1 + 1; x++) {
      const bool ring =
          x >= kSquareB.x0 - 2 && x <= kSquareB.x1 && y >= kSquareB.y0 - 2 && y <= kSquareB.y1 &&
          !(x > kSquareB.x0 && x < kSquareB.x1 - 2 && y > kSquareB.y0 && y < kSquareB.y1 - 2);
      ASSERT_EQ(at_fb(setup, x, y), ring ? kRed : kWhite) << "B at set-up at " << x << "," << y;
    }
  }
}

TEST(DemoKeyTest, HeldKeyIsRedAndReportedOncePerPassThenWhiteInsideItsFrame) {
  DemoConfig config;
  config.until = 12 * kSecond;
  config.holds = {{21, 11 * kSecond, 11 * kSecond + 500 * kMs}};
  config.samples = {11 * kSecond + 400 * kMs, 11 * kSecond + 700 * kMs};
  const DemoResult r = test::run_demo(config);
  ASSERT_EQ(r.samples.size(), 2u);
  expect_held(r.samples[0], kSquareA, "A while held");
  expect_released(r.samples[0], kSquareB, "B while A is held");
  expect_released(r.samples[1], kSquareA, "A after release");

  // A pass reads A just before it opens A's window (no time passes in between): every pass
  // whose A window starts inside the hold saw A held and must write one line.
  const std::vector<std::uint8_t> a_columns{0, 135, 0, 164}, a_rows{0, 3, 0, 32};
  std::size_t held_passes = 0;
  for (const DemoResult::Window &w : r.windows) {
    if (w.columns == a_columns && w.rows == a_rows && w.t >= 11 * kSecond &&
        w.t < 11 * kSecond + 500 * kMs) {
      held_passes++;
    }
  }
  const std::vector<std::string> lines = key_lines(r.console);
  EXPECT_GT(held_passes, 10u);
  EXPECT_EQ(lines.size(), held_passes);
  for (const std::string &line : lines) EXPECT_EQ(line, "gpio =21\r");
}

TEST(DemoKeyTest, TwoHeldKeysReportInTableOrder) {
  DemoConfig config;
  config.until = 11 * kSecond + 600 * kMs;
  config.holds = {{20, 11 * kSecond, 11 * kSecond + 500 * kMs},
                  {21, 11 * kSecond, 11 * kSecond + 500 * kMs}};
  config.samples = {11 * kSecond + 300 * kMs};
  const DemoResult r = test::run_demo(config);
  ASSERT_EQ(r.samples.size(), 1u);
  expect_held(r.samples[0], kSquareA, "A");
  expect_held(r.samples[0], kSquareB, "B");

  const std::vector<std::string> lines = key_lines(r.console);
  ASSERT_GE(lines.size(), 4u);
  // A pass that began before the press may see B (polled second) held but not A; from then on
  // every pass writes 21 then 20.
  std::size_t i = lines[0] == "gpio =20\r" ? 1 : 0;
  for (; i + 1 < lines.size(); i += 2) {
    EXPECT_EQ(lines[i], "gpio =21\r") << "line " << i;
    EXPECT_EQ(lines[i + 1], "gpio =20\r") << "line " << i + 1;
  }
}

// The backlight levels written while a key test ran, from the key test's start on.
std::vector<std::uint16_t> levels_after(const DemoResult &r, sim::Time t) {
  std::vector<std::uint16_t> out;
  for (const auto &[when, level] : r.backlight) {
    if (when >= t) out.push_back(level);
  }
  return out;
}

TEST(DemoKeyTest, RStepsTheBacklightDownToDarkAndLBackToFull) {
  DemoConfig config;
  config.until = 14 * kSecond;
  config.holds = {{4, 11 * kSecond, 12 * kSecond + 500 * kMs},
                  {23, 12 * kSecond + 600 * kMs, 14 * kSecond}};
  config.samples = {12 * kSecond};
  const DemoResult r = test::run_demo(config);
  ASSERT_EQ(r.samples.size(), 1u);
  expect_held(r.samples[0], {15, 77, 45, 107}, "R while held");

  const std::vector<std::uint16_t> levels = levels_after(r, 10 * kSecond);
  ASSERT_GT(levels.size(), 50u);
  // Down from 62500 in steps of ten in fade, then dark while R stays held.
  int fade = 250;
  std::size_t i = 0;
  for (; i < levels.size() && fade > 0; i++) {
    fade -= 10;
    ASSERT_EQ(levels[i], fade * fade) << "write " << i;
  }
  for (; i < levels.size() && levels[i] == 0; i++) {
  }
  // Then up again while L is held, to 62500, and it stays there.
  for (; i < levels.size() && fade < 250; i++) {
    fade += 10;
    ASSERT_EQ(levels[i], fade * fade) << "write " << i;
  }
  ASSERT_EQ(fade, 250) << "L did not bring the backlight back to full";
  for (; i < levels.size(); i++) ASSERT_EQ(levels[i], 62500) << "write " << i;
  EXPECT_TRUE(key_lines(r.console).empty()) << "L and R write no console line";
}

TEST(DemoKeyTest, LAndRTogetherStepUpThenDownInEveryPass) {
  DemoConfig config;
  config.until = 11 * kSecond + 500 * kMs;
  config.holds = {{4, 11 * kSecond, 12 * kSecond}, {23, 11 * kSecond, 12 * kSecond}};
  const DemoResult r = test::run_demo(config);
  const std::vector<std::uint16_t> levels = levels_after(r, 11 * kSecond);
  ASSERT_GE(levels.size(), 6u);
  // From 250: L keeps 250 (62500), R takes it to 240; every later pass returns to 240.
  for (std::size_t i = 0; i + 1 < levels.size(); i += 2) {
    EXPECT_EQ(levels[i], 62500) << "write " << i;
    EXPECT_EQ(levels[i + 1], 57600) << "write " << i + 1;
  }
}

// exit(0) here reported the failure as success.
TEST(DemoFailure, NoMemoryForTheFrameBufferPrintsItsLineAndExitsWithFailure) {
  DemoConfig config;
  config.heap_bytes = 64 * 1024;
  config.malloc_returns_null = true;
  const DemoResult r = test::run_demo(config);
  EXPECT_EQ(r.outcome.end, lcdsim::EndReason::Exit);
  EXPECT_EQ(r.outcome.firmware_status, 1);
  EXPECT_EQ(r.console,
            "DEV_Module_Init OK \r\n1.3inch LCD demo (RP2350)...\r\n"
            "Failed to apply for black memory...\r\n");
  ASSERT_EQ(r.frames.size(), 1u) << "nothing is drawn after the failure";
  for (std::uint16_t c : r.final_glass) ASSERT_EQ(c, kWhite);
}

TEST(DemoFailure, TheBoardsAllocatorStopsWithOutOfMemory) {
  DemoConfig config;
  config.heap_bytes = 64 * 1024;
  const DemoResult r = test::run_demo(config);
  EXPECT_EQ(r.outcome.end, lcdsim::EndReason::Panic);
  EXPECT_EQ(r.outcome.panic, "Out of memory");
  EXPECT_EQ(r.console, "DEV_Module_Init OK \r\n1.3inch LCD demo (RP2350)...\r\n");
}

}  // namespace
