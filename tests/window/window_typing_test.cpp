// The window's keyboard between the board's keys and the console: what each key and each piece
// of typed text does to the mode, the line and what is sent.
#include "window_typing.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lcdsim {
namespace {

// SDL's key codes, as SDL_keycode.h fixes them.
constexpr std::int32_t kF2 = 0x4000003b, kEscape = 0x1b, kBackSpace = 0x08, kReturn = 0x0d,
                       kKpEnter = 0x40000058, kUp = 0x40000052, kF12 = 0x40000045;

// One thing the keyboard does: a key goes down (maybe repeating), or text is typed.
struct Input {
  std::int32_t key = 0;
  bool repeat = false;
  std::string text;
  bool taken = false;  // for a key: whether typing takes it
};

Input key(std::int32_t code, bool taken) {
  return Input{code, false, "", taken};
}
Input repeat(std::int32_t code, bool taken) {
  return Input{code, true, "", taken};
}
Input text(std::string t) {
  return Input{0, false, std::move(t), false};
}

using Mode = ConsoleTyping::Mode;

struct TypingCase {
  const char *name;
  std::vector<Input> inputs;
  Mode mode;
  std::string line;
  std::string sent;
};

void PrintTo(const TypingCase &c, std::ostream *os) {
  *os << c.name;
}

class TypingTest : public ::testing::TestWithParam<TypingCase> {};

TEST_P(TypingTest, KeysAndTextMakeTheLineAndSendIt) {
  const TypingCase &c = GetParam();
  ConsoleTyping typing;
  std::string sent;
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    const Input &in = c.inputs[i];
    if (in.key != 0) {
      EXPECT_EQ(typing.key_down(in.key, in.repeat), in.taken) << "input " << i;
    } else {
      typing.text(in.text);
    }
    sent += typing.take_sent();
  }
  EXPECT_EQ(typing.mode(), c.mode);
  EXPECT_EQ(typing.typing(), c.mode == Mode::Console);
  EXPECT_EQ(typing.line(), c.line);
  EXPECT_EQ(sent, c.sent);
  EXPECT_EQ(typing.take_sent(), "") << "sent twice";
}

const std::string kLong(ConsoleTyping::kMaxLine - 1, 'x');

const TypingCase kTyping[] = {
    {"StartsOnTheKeys", {}, Mode::Keys, "", ""},
    // On the keys, only F2 is typing's: letters, Return and Escape are the board's and the
    // window's.
    {"KeysModeLeavesKeysAndTextAlone",
     {key('p', false), text("p"), key(kReturn, false), key(kBackSpace, false), key(kEscape, false),
      key(kUp, false)},
     Mode::Keys,
     "",
     ""},
    {"F2TurnsToTheConsole", {key(kF2, true)}, Mode::Console, "", ""},
    {"TypedTextMakesTheLine",
     {key(kF2, true), text("p"), text("?"), text("AB c")},
     Mode::Console,
     "p?AB c",
     ""},
    // The characters come as text; their keys, and arrows, press nothing and are not typing's.
    {"LettersAndArrowsAreNotTakenWhileTyping",
     {key(kF2, true), key('a', false), key(kUp, false), key(kF12, false), text("a")},
     Mode::Console,
     "a",
     ""},
    {"ReturnSendsTheLineWithItsNewline",
     {key(kF2, true), text("r"), key(kReturn, true)},
     Mode::Console,
     "",
     "r\n"},
    {"KeypadEnterSendsToo",
     {key(kF2, true), text("?"), key(kKpEnter, true)},
     Mode::Console,
     "",
     "?\n"},
    {"AnEmptyLineIsANewline", {key(kF2, true), key(kReturn, true)}, Mode::Console, "", "\n"},
    {"LinesAreSentInOrder",
     {key(kF2, true), text("p"), key(kReturn, true), text("?"), key(kReturn, true), text("r")},
     Mode::Console,
     "r",
     "p\n?\n"},
    {"HeldReturnRepeats",
     {key(kF2, true), text("x"), key(kReturn, true), repeat(kReturn, true)},
     Mode::Console,
     "",
     "x\n\n"},
    {"BackspaceTakesTheLastCharacterOff",
     {key(kF2, true), text("abc"), key(kBackSpace, true), text("d")},
     Mode::Console,
     "abd",
     ""},
    {"BackspaceOnAnEmptyLineDoesNothing",
     {key(kF2, true), key(kBackSpace, true), repeat(kBackSpace, true), text("q")},
     Mode::Console,
     "q",
     ""},
    // A character of several bytes goes whole, or the line would end in half a character.
    {"BackspaceTakesAWholeUtf8Character",
     {key(kF2, true), text("a\xc3\xa9\xe2\x82\xac"), key(kBackSpace, true)},
     Mode::Console,
     "a\xc3\xa9",
     ""},
    {"HeldBackspaceEmptiesTheLine",
     {key(kF2, true), text("ab"), key(kBackSpace, true), repeat(kBackSpace, true),
      repeat(kBackSpace, true)},
     Mode::Console,
     "",
     ""},
    {"ControlCharactersAreNotTyped",
     {key(kF2, true), text("a\tb\r\n\x7f"
                           "c\x1b")},
     Mode::Console,
     "abc",
     ""},
    {"F2TurnsBackToTheKeysKeepingTheLine",
     {key(kF2, true), text("half"), key(kF2, true), text("x"), key(kReturn, false)},
     Mode::Keys,
     "half",
     ""},
    {"EscapeTurnsBackToo", {key(kF2, true), text("ab"), key(kEscape, true)}, Mode::Keys, "ab", ""},
    {"TheKeptLineGoesOnNextTime",
     {key(kF2, true), text("ha"), key(kEscape, true), key(kF2, true), text("lf"),
      key(kReturn, true)},
     Mode::Console,
     "",
     "half\n"},
    // A held F2 or Escape switches once, not back and forth with the repeats.
    {"RepeatsOfF2DoNotSwitch",
     {key(kF2, true), repeat(kF2, true), repeat(kF2, true)},
     Mode::Console,
     "",
     ""},
    {"RepeatsOfEscapeDoNotQuitAfterSwitching",
     {key(kF2, true), key(kEscape, true), repeat(kEscape, false)},
     Mode::Keys,
     "",
     ""},
    {"TheLineStopsAtItsLimit",
     {key(kF2, true), text(kLong), text("yz"), key(kReturn, true)},
     Mode::Console,
     "",
     kLong + "y\n"},
    {"ACharacterPastTheLimitIsDroppedWhole",
     {key(kF2, true), text(kLong), text("\xc3\xa9")},
     Mode::Console,
     kLong,
     ""},
};

INSTANTIATE_TEST_SUITE_P(Window, TypingTest, ::testing::ValuesIn(kTyping),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TypingResetTest, EndsOnTheKeysWithNothingLeft) {
  ConsoleTyping typing;
  typing.key_down(kF2);
  typing.text("abc");
  typing.key_down(kReturn);
  typing.text("de");
  typing.reset();
  EXPECT_EQ(typing.mode(), Mode::Keys);
  EXPECT_EQ(typing.line(), "");
  EXPECT_EQ(typing.take_sent(), "") << "nothing is left to send after the end";
}

}  // namespace
}  // namespace lcdsim
