#include "window.h"

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/board.h"
#include "board/wiring.h"
#include "help.h"
#include "options.h"
#include "panel/snapshot.h"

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

// ---- key bindings

// SDL's key codes: letters are ASCII, the rest scancode | 1 << 30, as SDL_keycode.h fixes them.
constexpr std::int32_t kUp = 0x40000052, kDown = 0x40000051, kLeft = 0x40000050,
                       kRight = 0x4000004f, kReturn = 0x0d, kKpEnter = 0x40000058,
                       kBackSpace = 0x08, kTab = 0x09, kEscape = 0x1b, kSpace = 0x20,
                       kF1 = 0x4000003a, kF12 = 0x40000045, kShiftL = 0x400000e1;

struct KeysymCase {
  const char *name;
  std::int32_t keysym;
  KeyAction::Kind kind;
  const char *key = nullptr;  // Press: the board key
  unsigned gpio = 0;          // Press: its pin, from the board's wiring documentation
};

void PrintTo(const KeysymCase &c, std::ostream *os) {
  *os << c.name;
}

class KeysymTest : public ::testing::TestWithParam<KeysymCase> {};

TEST_P(KeysymTest, MapsToBoardKey) {
  const KeysymCase &c = GetParam();
  const KeyAction a = action_for_key(c.keysym);
  ASSERT_EQ(a.kind, c.kind);
  if (c.kind != KeyAction::Kind::Press) return;
  ASSERT_LT(a.key, kKeys.size());
  EXPECT_EQ(kKeys[a.key].name, c.key);
  EXPECT_EQ(kKeys[a.key].gpio, c.gpio);
}

using K = KeyAction::Kind;
const KeysymCase kKeysyms[] = {
    {"ArrowUp", kUp, K::Press, "up", 15},
    {"ArrowDown", kDown, K::Press, "down", 6},
    {"ArrowLeft", kLeft, K::Press, "left", 16},
    {"ArrowRight", kRight, K::Press, "right", 13},
    {"LetterA", 'a', K::Press, "A", 21},
    {"LetterB", 'b', K::Press, "B", 20},
    {"LetterX", 'x', K::Press, "X", 5},
    {"LetterY", 'y', K::Press, "Y", 9},
    {"LetterL", 'l', K::Press, "L", 23},
    {"LetterQIsL", 'q', K::Press, "L", 23},
    {"LetterR", 'r', K::Press, "R", 4},
    {"LetterWIsR", 'w', K::Press, "R", 4},
    {"CapitalAWithCapsLock", 'A', K::Press, "A", 21},
    {"CapitalY", 'Y', K::Press, "Y", 9},
    {"CapitalW", 'W', K::Press, "R", 4},
    {"ReturnIsStart", kReturn, K::Press, "start", 26},
    {"KeypadEnterIsStart", kKpEnter, K::Press, "start", 26},
    {"BackSpaceIsSelect", kBackSpace, K::Press, "select", 19},
    {"TabIsSelect", kTab, K::Press, "select", 19},
    {"EscapeQuits", kEscape, K::Quit},
    {"F12TakesAScreenshot", kF12, K::Screenshot},
    {"UnboundLetter", 'c', K::None},
    {"UnboundLetterS", 's', K::None},
    {"Space", kSpace, K::None},
    {"FunctionKey", kF1, K::None},
    {"ShiftAlone", kShiftL, K::None},
    {"NoSymbol", 0, K::None},
    // Capitals are folded to letters; the symbols just past them are not.
    {"BracketAfterZIsNotALetter", '[', K::None},
    {"AtBeforeAIsNotALetter", '@', K::None},
};

INSTANTIATE_TEST_SUITE_P(Window, KeysymTest, ::testing::ValuesIn(kKeysyms),
                         [](const auto &info) { return std::string(info.param.name); });

// Every board key has a line of the help text naming the host keys for it.
TEST(KeyBindingsHelpTest, EveryKeyHasALineWithItsHostKeys) {
  const std::string help = key_bindings_help();
  std::vector<std::string> lines;
  for (std::size_t start = 0, end; start < help.size(); start = end + 1) {
    end = help.find('\n', start);
    if (end == std::string::npos) end = help.size();
    lines.push_back(help.substr(start, end - start));
  }
  for (const sim::wiring::Key &key : kKeys) {
    const std::string suffix = " " + std::string(key.name);
    bool found = false;
    for (const std::string &line : lines) {
      if (line.size() <= suffix.size() ||
          line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0) {
        continue;
      }
      const std::string host = line.substr(0, line.size() - suffix.size());
      found = host.find_first_not_of(' ') != std::string::npos;
    }
    EXPECT_TRUE(found) << "no binding line for " << key.name << " in:\n" << help;
  }
  EXPECT_NE(help.find("Escape"), std::string::npos) << help;
  EXPECT_NE(usage().find(help), std::string::npos) << "the help text leaves out the bindings";
}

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

TEST(ComposeSizeTest, RefusesAGlassOfTheWrongSize) {
  const Layout layout = make_layout(1);
  for (auto [w, h] : {std::pair{239u, 240u}, {240u, 241u}, {0u, 0u}}) {
    EXPECT_THROW(compose_frame(layout, sim::RgbImage(w, h), 1.0, KeySet{}), std::invalid_argument)
        << w << "x" << h;
  }
}

// ---- opening without a display

// Sets DISPLAY for one test and puts it back.
class DisplayEnv {
 public:
  explicit DisplayEnv(const char *value) {
    if (const char *old = std::getenv("DISPLAY")) old_ = old;
    if (value == nullptr) {
      unsetenv("DISPLAY");
    } else {
      setenv("DISPLAY", value, 1);
    }
  }
  ~DisplayEnv() {
    if (old_) {
      setenv("DISPLAY", old_->c_str(), 1);
    } else {
      unsetenv("DISPLAY");
    }
  }

 private:
  std::optional<std::string> old_;
};

struct NoDisplayCase {
  const char *name;
  const char *display;  // null: unset
  const char *says;     // with SDL2
};

void PrintTo(const NoDisplayCase &c, std::ostream *os) {
  *os << c.name;
}

class NoDisplayTest : public ::testing::TestWithParam<NoDisplayCase> {};

TEST_P(NoDisplayTest, OpenFailsWithOneLine) {
  const NoDisplayCase &c = GetParam();
  DisplayEnv env(c.display);
  sim::Board board;
  sim::Panel panel;
  std::string error;
  std::unique_ptr<PanelWindow> window = PanelWindow::open(board, panel, WindowConfig{}, &error);
  EXPECT_EQ(window, nullptr);
  EXPECT_EQ(error.rfind("lcdsim: ", 0), 0u) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  if (window_available()) {
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  } else {
    EXPECT_EQ(error, "lcdsim: this lcdsim was built without SDL2: --window is not available");
  }
}

const NoDisplayCase kNoDisplay[] = {
    {"Unset", nullptr, "lcdsim: cannot open a window: no display"},
    {"Empty", "", "lcdsim: cannot open a window: no display"},
    // A display number no server listens on: the connection is refused at once.
    {"NoServer", ":917", "(DISPLAY is ':917')"},
};

INSTANTIATE_TEST_SUITE_P(Window, NoDisplayTest, ::testing::ValuesIn(kNoDisplay),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lcdsim
