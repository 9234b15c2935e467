// What the window shows, without a display: brightness, layout, hit-testing, the picture, the
// title.
#include "window_layout.h"

#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "board/board.h"
#include "board/wiring.h"
#include "panel/snapshot.h"
#include "window_font.h"

namespace lcdsim {
namespace {

using sim::wiring::kKeys;

std::size_t index_of(std::string_view name) {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    if (kKeys[i].name == name) return i;
  }
  ADD_FAILURE() << "no key " << name;
  return 0;
}

// ---- brightness from the board's state

enum class Setup { PowerOn, PlainOutput, Pwm, PwmThenPlainOutput };

struct BrightnessCase {
  const char *name;
  Setup setup;
  bool out_level = false;   // PlainOutput, PwmThenPlainOutput
  std::uint16_t wrap = 0;   // Pwm
  std::uint16_t level = 0;  // Pwm
  bool start = true;        // Pwm: slice counting
  bool invert = false;      // Pwm: the backlight's channel inverted
  double expected = 0;
};

void PrintTo(const BrightnessCase &c, std::ostream *os) {
  *os << c.name;
}

class BrightnessTest : public ::testing::TestWithParam<BrightnessCase> {
 protected:
  sim::Board board_;
};

TEST_P(BrightnessTest, FollowsThePin) {
  const BrightnessCase &c = GetParam();
  const unsigned bl = sim::wiring::kLcdBl;
  if (c.setup == Setup::Pwm || c.setup == Setup::PwmThenPlainOutput) {
    board_.gpio_set_function(bl, sim::PinFunction::Pwm);
    sim::PwmConfig config;
    config.top = c.wrap;
    // The backlight pin is channel B of its slice (GPIO 7: slice 3, B).
    if (c.invert) config.csr |= sim::kPwmInvertB;
    board_.pwm_init(sim::Pwm::slice_of(bl), config, c.start);
    board_.pwm_set_gpio_level(bl, c.level);
    board_.sleep_ms(1);
  }
  if (c.setup == Setup::PlainOutput || c.setup == Setup::PwmThenPlainOutput) {
    board_.gpio_init(bl);
    board_.gpio_set_dir(bl, true);
    board_.gpio_put(bl, c.out_level);
  }
  EXPECT_DOUBLE_EQ(backlight_brightness(board_), c.expected);
}

const BrightnessCase kBrightness[] = {
    {"PowerOnPinPulledDownIsDark", Setup::PowerOn, false, 0, 0, true, false, 0.0},
    {"PlainOutputHighIsFull", Setup::PlainOutput, true, 0, 0, true, false, 1.0},
    {"PlainOutputLowIsDark", Setup::PlainOutput, false, 0, 0, true, false, 0.0},
    {"PwmQuarter", Setup::Pwm, false, 99, 25, true, false, 0.25},
    {"PwmZeroLevelIsDark", Setup::Pwm, false, 99, 0, true, false, 0.0},
    {"PwmLevelWrapPlusOneIsFull", Setup::Pwm, false, 99, 100, true, false, 1.0},
    {"PwmLevelAboveWrapCapsAtFull", Setup::Pwm, false, 99, 5000, true, false, 1.0},
    {"PwmLevelAtWrapIsJustBelowFull", Setup::Pwm, false, 99, 99, true, false, 0.99},
    {"PwmFullSixteenBitWrap", Setup::Pwm, false, 65535, 32768, true, false, 0.5},
    {"PwmInvertedChannelTurnsRound", Setup::Pwm, false, 99, 25, true, true, 0.75},
    // A stopped counter rests at 0, below any level but 0: the output stays high.
    {"PwmStoppedSliceHoldsItsOutputHigh", Setup::Pwm, false, 99, 25, false, false, 1.0},
    {"PwmStoppedSliceAtLevelZeroIsDark", Setup::Pwm, false, 99, 0, false, false, 0.0},
    {"PwmLeftForPlainOutputFollowsThePin", Setup::PwmThenPlainOutput, true, 99, 25, true, false,
     1.0},
};

INSTANTIATE_TEST_SUITE_P(Window, BrightnessTest, ::testing::ValuesIn(kBrightness),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- layout and hit-testing

class LayoutTest : public ::testing::TestWithParam<unsigned> {
 protected:
  Layout layout_ = make_layout(GetParam());
};

bool overlaps(const Rect &a, const Rect &b) {
  return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

TEST_P(LayoutTest, ButtonsLieInTheMarginApart) {
  const int s = static_cast<int>(GetParam());
  EXPECT_EQ(layout_.glass.w, 240 * s);
  EXPECT_EQ(layout_.glass.h, 240 * s);
  const Rect window{0, 0, layout_.width, layout_.height};
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    SCOPED_TRACE(std::string(kKeys[i].name));
    const Rect &b = layout_.buttons[i];
    EXPECT_GT(b.w, 0);
    EXPECT_GT(b.h, 0);
    EXPECT_TRUE(window.contains(b.x, b.y) && window.contains(b.x + b.w - 1, b.y + b.h - 1));
    EXPECT_FALSE(overlaps(b, layout_.glass));
    for (std::size_t j = i + 1; j < kKeys.size(); ++j) {
      EXPECT_FALSE(overlaps(b, layout_.buttons[j])) << "and " << kKeys[j].name;
    }
  }
}

// Every label fits inside its button's edge at every scale, and is drawn in the label colour
// there and nowhere else on the button.
TEST_P(LayoutTest, LabelsFitInsideTheirButtonsAndAreDrawn) {
  const int s = static_cast<int>(GetParam());
  const sim::RgbImage frame = compose_frame(layout_, sim::RgbImage(240, 240), 1.0, KeySet{});
  const sim::Rgb888 white{255, 255, 255};
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    SCOPED_TRACE(std::string(kKeys[i].name));
    const Rect &b = layout_.buttons[i];
    const Rect &l = layout_.labels[i];
    EXPECT_GT(l.w, 0);
    EXPECT_GT(l.h, 0);
    const Rect inner{b.x + s, b.y + s, b.w - 2 * s, b.h - 2 * s};
    EXPECT_TRUE(inner.contains(l.x, l.y) && inner.contains(l.x + l.w - 1, l.y + l.h - 1))
        << "label " << l.x << "," << l.y << " " << l.w << "x" << l.h;
    unsigned inside = 0, outside = 0;
    for (int y = b.y; y < b.y + b.h; ++y) {
      for (int x = b.x; x < b.x + b.w; ++x) {
        const bool ink = frame.at(static_cast<unsigned>(x), static_cast<unsigned>(y)) == white;
        (l.contains(x, y) ? inside : outside) += ink;
      }
    }
    // Each letter has at least five lit font pixels of s x s window pixels.
    EXPECT_GE(inside, key_label(i).size() * 5 * static_cast<unsigned>(s * s));
    EXPECT_EQ(outside, 0u);
  }
}

TEST_P(LayoutTest, ClickPressesTheButtonUnderIt) {
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    SCOPED_TRACE(std::string(kKeys[i].name));
    const Rect &b = layout_.buttons[i];
    const int x1 = b.x + b.w - 1, y1 = b.y + b.h - 1;
    for (auto [x, y] :
         {std::pair{b.x, b.y}, {x1, y1}, {b.x, y1}, {x1, b.y}, {b.x + b.w / 2, b.y + b.h / 2}}) {
      EXPECT_EQ(key_at(layout_, x, y), std::optional<std::size_t>(i)) << x << "," << y;
    }
    for (auto [x, y] : {std::pair{b.x - 1, b.y}, {x1 + 1, b.y}, {b.x, b.y - 1}, {b.x, y1 + 1}}) {
      EXPECT_NE(key_at(layout_, x, y), std::optional<std::size_t>(i)) << x << "," << y;
    }
  }
  const Rect &g = layout_.glass;
  for (auto [x, y] : {std::pair{g.x, g.y},
                      {g.x + g.w / 2, g.y + g.h / 2},
                      {g.x + g.w - 1, g.y + g.h - 1},
                      {0, 0},
                      {layout_.width - 1, 0},
                      {0, layout_.height - 1},
                      {layout_.width - 1, layout_.height - 1},
                      {-1, -1},
                      {layout_.width, layout_.height}}) {
    EXPECT_EQ(key_at(layout_, x, y), std::nullopt) << x << "," << y;
  }
}

enum class Side { Left, Right, Top };

// Where the demo's key test draws each key's square, in frame-buffer coordinates; the glass
// shows frame-buffer pixel (fx, fy) at viewer (239 - fy, fx).
struct SquareCase {
  const char *key;
  Side side;
  int fx0, fy0, fx1, fy1;
};

const SquareCase kSquares[] = {
    {"A", Side::Right, 135, 3, 165, 33},      {"B", Side::Right, 195, 43, 225, 73},
    {"X", Side::Right, 75, 43, 105, 73},      {"Y", Side::Right, 135, 77, 165, 107},
    {"up", Side::Left, 75, 167, 105, 197},    {"down", Side::Left, 195, 167, 225, 197},
    {"left", Side::Left, 135, 207, 165, 237}, {"right", Side::Left, 135, 133, 165, 163},
    {"select", Side::Top, 15, 133, 45, 163},  {"start", Side::Top, 15, 3, 45, 33},
    {"L", Side::Top, 15, 207, 45, 237},       {"R", Side::Top, 15, 77, 45, 107},
};

TEST_P(LayoutTest, EachButtonSitsBesideItsSquare) {
  const int s = static_cast<int>(GetParam());
  const Rect &g = layout_.glass;
  for (const SquareCase &c : kSquares) {
    SCOPED_TRACE(c.key);
    // The square in window pixels.
    const Rect sq{g.x + (239 - c.fy1) * s, g.y + c.fx0 * s, (c.fy1 - c.fy0 + 1) * s,
                  (c.fx1 - c.fx0 + 1) * s};
    const Rect &b = layout_.buttons[index_of(c.key)];
    const bool rows_meet = b.y < sq.y + sq.h && sq.y < b.y + b.h;
    const bool columns_meet = b.x < sq.x + sq.w && sq.x < b.x + b.w;
    switch (c.side) {
      case Side::Left:
        EXPECT_LE(b.x + b.w, g.x);
        EXPECT_TRUE(rows_meet);
        break;
      case Side::Right:
        EXPECT_GE(b.x, g.x + g.w);
        EXPECT_TRUE(rows_meet);
        break;
      case Side::Top:
        EXPECT_LE(b.y + b.h, g.y);
        EXPECT_TRUE(columns_meet);
        break;
    }
  }
  // Keys whose squares share a row keep their order across it.
  for (auto [first, second] : {std::pair{"left", "right"}, {"Y", "A"}}) {
    EXPECT_LT(layout_.buttons[index_of(first)].x + layout_.buttons[index_of(first)].w,
              layout_.buttons[index_of(second)].x + 1)
        << first << " before " << second;
  }
}

INSTANTIATE_TEST_SUITE_P(Window, LayoutTest, ::testing::Range(1u, kMaxWindowScale + 1),
                         [](const auto &info) { return "Scale" + std::to_string(info.param); });

TEST(KeyLabelTest, IsTheKeyNameInCapitals) {
  EXPECT_EQ(key_label(index_of("A")), "A");
  EXPECT_EQ(key_label(index_of("select")), "SELECT");
  EXPECT_EQ(key_label(index_of("up")), "UP");
}

struct FitCase {
  const char *name;
  unsigned requested;
  int width, height;  // the screen's usable area
  unsigned scale;
};

void PrintTo(const FitCase &c, std::ostream *os) {
  *os << c.name;
}

class FitScaleTest : public ::testing::TestWithParam<FitCase> {};

// The window at scale s is 408s x 304s.
TEST_P(FitScaleTest, TakesTheLargestScaleThatFits) {
  const FitCase &c = GetParam();
  EXPECT_EQ(fit_scale(c.requested, c.width, c.height), c.scale);
}

const FitCase kFits[] = {
    {"FitsAsAsked", 2, 1024, 768, 2},           {"ExactFit", 2, 816, 608, 2},
    {"OnePixelShortInWidth", 2, 815, 608, 1},   {"OnePixelShortInHeight", 3, 1224, 911, 2},
    {"FullHdTakesThree", 8, 1920, 1080, 3},     {"LargeScreenTakesEight", 8, 3264, 2432, 8},
    {"TinyScreenStillGetsOne", 4, 320, 240, 1}, {"NeverLargerThanAsked", 1, 5000, 5000, 1},
};

INSTANTIATE_TEST_SUITE_P(Window, FitScaleTest, ::testing::ValuesIn(kFits),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(LayoutRangeTest, RefusesScalesOutsideOneToEight) {
  for (unsigned scale : {0u, kMaxWindowScale + 1, 1000u}) {
    EXPECT_THROW(make_layout(scale), std::invalid_argument) << scale;
  }
}

// ---- the composed picture

sim::RgbImage pattern_glass() {
  sim::RgbImage glass(240, 240);
  for (unsigned y = 0; y < 240; ++y) {
    for (unsigned x = 0; x < 240; ++x) {
      glass.set(x, y,
                sim::Rgb888{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                            static_cast<std::uint8_t>(255 - (x ^ y))});
    }
  }
  return glass;
}

struct ComposeCase {
  const char *name;
  unsigned scale;
  double brightness;
  const char *held;  // the key held in the second picture
};

void PrintTo(const ComposeCase &c, std::ostream *os) {
  *os << c.name;
}

class ComposeTest : public ::testing::TestWithParam<ComposeCase> {};

TEST_P(ComposeTest, GlassIsLitAndOnlyTheHeldButtonChanges) {
  const ComposeCase &c = GetParam();
  const Layout layout = make_layout(c.scale);
  const sim::RgbImage glass = pattern_glass();
  const KeySet none{};
  KeySet one{};
  const std::size_t k = index_of(c.held);
  one[k] = true;
  const sim::RgbImage idle = compose_frame(layout, glass, c.brightness, none);
  const sim::RgbImage held = compose_frame(layout, glass, c.brightness, one);
  ASSERT_EQ(idle.width, static_cast<unsigned>(layout.width));
  ASSERT_EQ(idle.height, static_cast<unsigned>(layout.height));

  const sim::RgbImage lit = sim::scale(sim::apply_backlight(glass, c.brightness), c.scale);
  const Rect &g = layout.glass;
  const Rect &b = layout.buttons[k];
  unsigned glass_mismatches = 0, outside_changes = 0, inside_changes = 0;
  for (unsigned y = 0; y < idle.height; ++y) {
    for (unsigned x = 0; x < idle.width; ++x) {
      const int xi = static_cast<int>(x), yi = static_cast<int>(y);
      if (g.contains(xi, yi)) {
        const sim::Rgb888 want =
            lit.at(x - static_cast<unsigned>(g.x), y - static_cast<unsigned>(g.y));
        glass_mismatches += idle.at(x, y) != want;
      }
      const bool changed = idle.at(x, y) != held.at(x, y);
      (b.contains(xi, yi) ? inside_changes : outside_changes) += changed;
    }
  }
  EXPECT_EQ(glass_mismatches, 0u);
  EXPECT_EQ(outside_changes, 0u) << "pixels outside " << c.held << "'s button changed";
  EXPECT_GT(inside_changes, 0u) << c.held << "'s button does not show it is held";
  // The middle of the button is lit, not just its edge.
  EXPECT_NE(idle.at(static_cast<unsigned>(b.x + b.w / 2), static_cast<unsigned>(b.y + b.h / 2)),
            held.at(static_cast<unsigned>(b.x + b.w / 2), static_cast<unsigned>(b.y + b.h / 2)));
}

const ComposeCase kCompose[] = {
    {"FullBacklightScale1", 1, 1.0, "A"},
    {"HalfBacklightScale2", 2, 0.5, "up"},
    {"DarkScale3", 3, 0.0, "start"},
    {"QuarterScale2", 2, 0.25, "L"},
};

INSTANTIATE_TEST_SUITE_P(Window, ComposeTest, ::testing::ValuesIn(kCompose),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- the console strip

TEST_P(LayoutTest, ConsoleStripLiesUnderTheGlassApartFromTheButtons) {
  const int s = static_cast<int>(GetParam());
  const Rect &c = layout_.console;
  const Rect window{0, 0, layout_.width, layout_.height};
  EXPECT_TRUE(window.contains(c.x, c.y) && window.contains(c.x + c.w - 1, c.y + c.h - 1));
  EXPECT_GE(c.y, layout_.glass.y + layout_.glass.h) << "the strip is not under the glass";
  for (std::size_t i = 0; i < kKeys.size(); ++i) {
    EXPECT_FALSE(overlaps(c, layout_.buttons[i])) << kKeys[i].name;
  }
  // Its columns of text, and a line of it, fit inside it.
  EXPECT_GT(layout_.console_columns, 40);
  EXPECT_LE((layout_.console_columns * font::kAdvance - 1) * s, c.w);
  EXPECT_LT(font::kHeight * s, c.h);
}

// A strip's contents, held here: ConsoleStrip only views its line.
struct Strip {
  bool typing = false;
  std::string line;
  ConsoleStrip view() const { return ConsoleStrip{typing, line}; }
};

struct StripCase {
  const char *name;
  unsigned scale;
  Strip a, b;
  bool differ;  // whether the two strips look different
};

void PrintTo(const StripCase &c, std::ostream *os) {
  *os << c.name;
}

class StripTest : public ::testing::TestWithParam<StripCase> {};

TEST_P(StripTest, ShowsTheModeAndTheLineInsideTheStripOnly) {
  const StripCase &c = GetParam();
  const Layout layout = make_layout(c.scale);
  const sim::RgbImage glass = pattern_glass();
  const sim::RgbImage a = compose_frame(layout, glass, 1.0, KeySet{}, c.a.view());
  const sim::RgbImage b = compose_frame(layout, glass, 1.0, KeySet{}, c.b.view());
  unsigned inside = 0, outside = 0;
  for (unsigned y = 0; y < a.height; ++y) {
    for (unsigned x = 0; x < a.width; ++x) {
      const bool changed = a.at(x, y) != b.at(x, y);
      (layout.console.contains(static_cast<int>(x), static_cast<int>(y)) ? inside : outside) +=
          changed;
    }
  }
  EXPECT_EQ(outside, 0u) << "pixels outside the strip changed";
  EXPECT_EQ(inside > 0, c.differ) << inside << " pixels of the strip differ";
}

TEST(StripDefaultTest, IsTheKeysStrip) {
  const Layout layout = make_layout(2);
  const sim::RgbImage glass = pattern_glass();
  EXPECT_TRUE(compose_frame(layout, glass, 1.0, KeySet{}).rgb ==
              compose_frame(layout, glass, 1.0, KeySet{}, ConsoleStrip{false, ""}).rgb);
}

const std::string kPast(60, 'x');  // a line longer than the strip holds after its prompt

const StripCase kStrips[] = {
    {"TypingLooksUnlikeTheKeys", 1, {false, ""}, {true, ""}, true},
    {"TheKeysWhateverTheLine", 2, {false, ""}, {false, "abc"}, false},
    {"TheLineIsDrawn", 1, {true, ""}, {true, "p"}, true},
    {"ItsLastCharacterIsDrawn", 2, {true, "ab"}, {true, "ac"}, true},
    {"CaseIsDrawn", 3, {true, "snake"}, {true, "SNAKE"}, true},
    {"TheCursorFollowsASpace", 1, {true, "a"}, {true, "a "}, true},
    // A long line shows its end, where the typing is; its start is out of sight.
    {"ALongLineShowsItsEnd", 1, {true, kPast + "a"}, {true, kPast + "b"}, true},
    {"ALongLinesStartIsOutOfSight", 2, {true, "a" + kPast}, {true, "b" + kPast}, false},
    {"OtherCharactersAreOneBox", 1, {true, "\xc3\xa9"}, {true, "\xe2\x82\xac"}, false},
    {"ABoxIsNoLetter", 1, {true, "\xc3\xa9"}, {true, "e"}, true},
};

INSTANTIATE_TEST_SUITE_P(Window, StripTest, ::testing::ValuesIn(kStrips),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ComposeSizeTest, RefusesAGlassOfTheWrongSize) {
  const Layout layout = make_layout(1);
  for (auto [w, h] : {std::pair{239u, 240u}, {240u, 241u}, {0u, 0u}}) {
    EXPECT_THROW(compose_frame(layout, sim::RgbImage(w, h), 1.0, KeySet{}), std::invalid_argument)
        << w << "x" << h;
  }
}

// ---- the title

struct TitleCase {
  const char *name;
  const char *app;
  sim::Time now;
  double brightness;
  bool ended;
  const char *title;
  bool typing = false;  // the keyboard types into the console
};

void PrintTo(const TitleCase &c, std::ostream *os) {
  *os << c.name;
}

class TitleTest : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleTest, SaysTheTimeTheBacklightAndTheEnd) {
  const TitleCase &c = GetParam();
  EXPECT_EQ(window_title(c.app, c.now, c.brightness, c.ended, c.typing), c.title);
}

const TitleCase kTitles[] = {
    {"PowerOn", "lcdsim", 0, 0.0, false, "lcdsim - 0.0 s - backlight 0%"},
    // A tenth is shown once it has passed, never before.
    {"JustBeforeATenth", "lcdsim", 12'399'999'999, 1.0, false, "lcdsim - 12.3 s - backlight 100%"},
    {"OnATenth", "lcdsim", 12'400'000'000, 0.75, false, "lcdsim - 12.4 s - backlight 75%"},
    {"PercentToTheNearest", "lcdsim", 1'000'000'000, 0.254, false,
     "lcdsim - 1.0 s - backlight 25%"},
    {"PercentUpToTheNearest", "lcdsim", 1'000'000'000, 0.256, false,
     "lcdsim - 1.0 s - backlight 26%"},
    {"Ended", "lcdsim", 11'500'000'000, 1.0, true, "lcdsim - run ended at 11.5 s - backlight 100%"},
    {"DayLongRun", "lcdsim", 86'400'050'000'000, 0.5, false, "lcdsim - 86400.0 s - backlight 50%"},
    // An app built with lcd_board_add_firmware goes by its own name.
    {"AnApp", "snake", 2'000'000'000, 1.0, false, "snake - 2.0 s - backlight 100%"},
    {"AnAppEnded", "snake", 4'000'000'000, 0.5, true, "snake - run ended at 4.0 s - backlight 50%"},
    {"Typing", "snake", 2'000'000'000, 1.0, false, "snake - 2.0 s - backlight 100% - typing", true},
};

INSTANTIATE_TEST_SUITE_P(Window, TitleTest, ::testing::ValuesIn(kTitles),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lcdsim
