// The window's text font: every printable character drawn, each unlike the others, the rest a
// box; and how UTF-8 text falls into the characters drawn.
#include "window_font.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lcdsim::font {
namespace {

std::string rows_of(const Glyph &g) {
  std::string s;
  for (int row = 0; row < kHeight; ++row) {
    for (int col = 0; col < kWidth; ++col) s += (g[row] >> (kWidth - 1 - col) & 1) ? '#' : '.';
    s += '\n';
  }
  return s;
}

// A character misdrawn as another (a slip in the table) reads as that one on the screen.
TEST(FontTest, EveryPrintableCharacterHasAGlyphOfItsOwn) {
  std::map<std::string, char> seen;
  for (char c = ' '; c <= '~'; ++c) {
    const Glyph &g = glyph(static_cast<char32_t>(c));
    const bool blank = rows_of(g).find('#') == std::string::npos;
    EXPECT_EQ(blank, c == ' ') << "'" << c << "'\n" << rows_of(g);
    EXPECT_NE(rows_of(g), rows_of(glyph(U'\uFFFD'))) << "'" << c << "' is drawn as the box";
    const auto [it, fresh] = seen.emplace(rows_of(g), c);
    EXPECT_TRUE(fresh) << "'" << c << "' is drawn as '" << it->second << "'\n" << rows_of(g);
  }
}

TEST(FontTest, GlyphsKeepInsideTheirCell) {
  for (char32_t c = 0; c < 0x200; ++c) {
    for (std::uint8_t row : glyph(c)) EXPECT_EQ(row >> kWidth, 0) << static_cast<unsigned>(c);
  }
}

// Descenders use the last row; capitals and digits end above it, on the line.
TEST(FontTest, OnlyDescendersReachTheLastRow) {
  const std::string descenders = "gjpqy,_";
  for (char c = ' '; c <= '~'; ++c) {
    const bool low = glyph(static_cast<char32_t>(c))[kHeight - 1] != 0;
    EXPECT_EQ(low, descenders.find(c) != std::string::npos) << "'" << c << "'";
  }
}

struct CharactersCase {
  const char *name;
  std::string utf8;
  std::vector<char32_t> drawn;
};

void PrintTo(const CharactersCase &c, std::ostream *os) {
  *os << c.name;
}

class CharactersTest : public ::testing::TestWithParam<CharactersCase> {};

TEST_P(CharactersTest, OneForEachCharacter) {
  EXPECT_EQ(characters(GetParam().utf8), GetParam().drawn);
}

constexpr char32_t kBox = U'\uFFFD';
const CharactersCase kCharacters[] = {
    {"Empty", "", {}},
    {"Ascii", "p?", {U'p', U'?'}},
    {"TwoBytes",
     "a\xc3\xa9"
     "b",
     {U'a', kBox, U'b'}},
    {"ThreeBytes", "\xe2\x82\xac", {kBox}},
    {"FourBytes", "\xf0\x9f\x90\x8d!", {kBox, U'!'}},
    {"StrayContinuationByte", "\x80x", {kBox, U'x'}},
    {"LeadCutShort", "\xe2\x82", {kBox}},
    {"LeadFollowedByAscii", "\xc3z", {kBox, U'z'}},
};

INSTANTIATE_TEST_SUITE_P(Window, CharactersTest, ::testing::ValuesIn(kCharacters),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lcdsim::font
