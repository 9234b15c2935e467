// The window's key bindings and their help text.
#include "window_keys.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/wiring.h"
#include "help.h"

namespace lcdsim {
namespace {

using sim::wiring::kKeys;

// ---- key bindings

// SDL's key codes: letters are ASCII, the rest scancode | 1 << 30, as SDL_keycode.h fixes them.
constexpr std::int32_t kUp = 0x40000052, kDown = 0x40000051, kLeft = 0x40000050,
                       kRight = 0x4000004f, kReturn = 0x0d, kKpEnter = 0x40000058,
                       kBackSpace = 0x08, kTab = 0x09, kEscape = 0x1b, kSpace = 0x20,
                       kF1 = 0x4000003a, kF2 = 0x4000003b, kF12 = 0x40000045, kShiftL = 0x400000e1;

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
    {"F2TypesIntoTheConsole", kF2, K::Console},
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
  EXPECT_NE(help.find("F2"), std::string::npos) << help;
  EXPECT_NE(usage().find(help), std::string::npos) << "the help text leaves out the bindings";
}

}  // namespace
}  // namespace lcdsim
