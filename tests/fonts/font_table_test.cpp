// The committed glyph tables: their format, as the drawing code addresses it, and the rows every
// glyph promises to keep.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fonts.h"

namespace {

struct FontCase {
  const char *name;
  const sFONT *font;
  const char *source;  // file under lib/Fonts
  const char *table;   // name of the table array
  int width;
  int height;
  int baseline_row;    // bottom ink row of capitals and digits
  int descender_row;   // bottom ink row of g j p q y
  int rule_first_row;  // first row of the underscore
};

const FontCase kFonts[] = {
    {"Font16", &Font16, "font16.cpp", "Font16_Table", 11, 16, 10, 13, 15},
    {"Font20", &Font20, "font20.cpp", "Font20_Table", 14, 20, 13, 17, 18},
};

// Failure messages name the font rather than dump the case's bytes.
void PrintTo(const FontCase &c, std::ostream *os) {
  *os << c.name;
}

constexpr int kGlyphs = FONT_LAST_CHAR - FONT_FIRST_CHAR + 1;

std::string char_name(int code) {
  return "'" + std::string(1, static_cast<char>(code)) + "' (" + std::to_string(code) + ")";
}

// Reads glyphs only through the record, with the addressing the drawing code uses.
class FontTable : public testing::TestWithParam<FontCase> {
 protected:
  const sFONT &font() const { return *GetParam().font; }
  int bytes_per_row() const { return font().Width / 8 + (font().Width % 8 != 0 ? 1 : 0); }
  int bytes_per_glyph() const { return font().Height * bytes_per_row(); }
  const uint8_t *glyph(int code) const {
    return font().table + (code - FONT_FIRST_CHAR) * bytes_per_glyph();
  }
  bool ink(int code, int col, int row) const {
    return (glyph(code)[row * bytes_per_row() + col / 8] & (0x80 >> (col % 8))) != 0;
  }
  bool row_has_ink(int code, int row) const {
    for (int col = 0; col < font().Width; ++col) {
      if (ink(code, col, row)) return true;
    }
    return false;
  }
  // -1 for a blank glyph.
  int bottom_row(int code) const {
    for (int row = font().Height - 1; row >= 0; --row) {
      if (row_has_ink(code, row)) return row;
    }
    return -1;
  }
  // First and last column with ink, over all rows.
  std::pair<int, int> ink_columns(int code) const {
    int first = font().Width;
    int last = -1;
    for (int row = 0; row < font().Height; ++row) {
      for (int col = 0; col < font().Width; ++col) {
        if (ink(code, col, row)) {
          first = std::min(first, col);
          last = std::max(last, col);
        }
      }
    }
    return {first, last};
  }
};

TEST_P(FontTable, RecordDescribesTheCell) {
  ASSERT_NE(font().table, nullptr);
  EXPECT_EQ(font().Width, GetParam().width);
  EXPECT_EQ(font().Height, GetParam().height);
  EXPECT_EQ(bytes_per_row(), 2);
}

// The committed source: one commented block per glyph in code order, nothing before the space
// or after the tilde, and the bytes the record points at are those of the file.
TEST_P(FontTable, SourceHoldsOneBlockPerGlyphInCodeOrder) {
  const std::string path = std::string(FONTS_SOURCE_DIR) + "/" + GetParam().source;
  std::ifstream in(path);
  ASSERT_TRUE(in) << "cannot read " << path;
  const std::string definition = std::string("const uint8_t ") + GetParam().table + "[";

  std::string line;
  long declared = -1;
  while (std::getline(in, line)) {
    if (line.rfind(definition, 0) == 0 && line.find("] = {") != std::string::npos) {
      declared = std::stol(line.substr(definition.size()));
      break;
    }
  }
  ASSERT_EQ(declared, kGlyphs * bytes_per_glyph()) << "table definition in " << path;

  std::vector<int> codes;                // from the block comments
  std::vector<std::vector<int>> blocks;  // the bytes of each block
  bool closed = false;
  while (std::getline(in, line)) {
    if (line == "};") {
      closed = true;
      break;
    }
    const size_t comment = line.find("//");
    const std::string data = line.substr(0, comment);
    const size_t title = line.find("// 0x");
    if (title != std::string::npos && data.find_first_not_of(' ') == std::string::npos) {
      // "// 0xHH 'c'": the code in hex, then the character itself.
      const int code = std::stoi(line.substr(title + 5, 2), nullptr, 16);
      ASSERT_EQ(line.substr(title + 7, 4), std::string(" '") + static_cast<char>(code) + "'")
          << line;
      codes.push_back(code);
      blocks.emplace_back();
      continue;
    }
    for (size_t at = data.find("0x"); at != std::string::npos; at = data.find("0x", at + 2)) {
      ASSERT_FALSE(blocks.empty()) << "bytes before the first glyph: " << line;
      blocks.back().push_back(std::stoi(data.substr(at + 2, 2), nullptr, 16));
    }
  }
  ASSERT_TRUE(closed) << "no end of the table in " << path;
  ASSERT_EQ(codes.size(), static_cast<size_t>(kGlyphs));

  std::vector<uint8_t> all;
  for (size_t i = 0; i < codes.size(); ++i) {
    EXPECT_EQ(codes[i], FONT_FIRST_CHAR + static_cast<int>(i)) << "block " << i;
    EXPECT_EQ(blocks[i].size(), static_cast<size_t>(bytes_per_glyph()))
        << "block of " << char_name(codes[i]);
    for (int b : blocks[i]) all.push_back(static_cast<uint8_t>(b));
  }
  EXPECT_EQ(codes.back(), FONT_LAST_CHAR);
  ASSERT_EQ(all.size(), static_cast<size_t>(declared));
  EXPECT_EQ(std::memcmp(font().table, all.data(), all.size()), 0)
      << "the record does not point at the table of " << path;
  // The tilde, addressed by the formula, ends exactly at the table's last byte.
  EXPECT_EQ(glyph(FONT_LAST_CHAR) + bytes_per_glyph(), font().table + all.size());
}

TEST_P(FontTable, SpaceIsBlank) {
  for (int i = 0; i < bytes_per_glyph(); ++i) {
    EXPECT_EQ(glyph(' ')[i], 0) << "byte " << i;
  }
}

TEST_P(FontTable, BitsBeyondTheCellWidthAreClear) {
  const unsigned padding = (1u << (8 * bytes_per_row() - font().Width)) - 1;
  for (int code = FONT_FIRST_CHAR; code <= FONT_LAST_CHAR; ++code) {
    for (int row = 0; row < font().Height; ++row) {
      const uint8_t last = glyph(code)[row * bytes_per_row() + bytes_per_row() - 1];
      EXPECT_EQ(last & padding, 0u) << char_name(code) << " row " << row;
    }
  }
}

TEST_P(FontTable, EveryGlyphButSpaceHasInk) {
  for (int code = FONT_FIRST_CHAR + 1; code <= FONT_LAST_CHAR; ++code) {
    EXPECT_GE(bottom_row(code), 0) << char_name(code);
  }
}

// Identical glyphs would mean a table shifted or copied in generation, or confusable pairs such
// as O and 0, l and 1.
TEST_P(FontTable, NoTwoGlyphsAreAlike) {
  std::map<std::string, int> seen;
  for (int code = FONT_FIRST_CHAR; code <= FONT_LAST_CHAR; ++code) {
    const std::string bytes(reinterpret_cast<const char *>(glyph(code)),
                            static_cast<size_t>(bytes_per_glyph()));
    const auto [where, fresh] = seen.emplace(bytes, code);
    EXPECT_TRUE(fresh) << char_name(code) << " repeats " << char_name(where->second);
  }
}

TEST_P(FontTable, CapitalsAndDigitsStandOnTheBaselineRow) {
  const int baseline = GetParam().baseline_row;
  for (const char c : std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789")) {
    EXPECT_TRUE(row_has_ink(c, baseline)) << char_name(c) << " does not reach the baseline";
    if (c == 'Q') {
      // Its tail hangs below the baseline as a descender does, and no lower.
      EXPECT_LE(bottom_row(c), GetParam().descender_row) << char_name(c);
    } else {
      EXPECT_EQ(bottom_row(c), baseline) << char_name(c);
    }
  }
}

TEST_P(FontTable, LowercaseWithoutDescendersStandsOnTheBaselineRow) {
  for (const char c : std::string("abcdefhiklmnorstuvwxz")) {
    EXPECT_EQ(bottom_row(c), GetParam().baseline_row) << char_name(c);
  }
}

TEST_P(FontTable, DescendersReachTheDescenderRow) {
  for (const char c : std::string("gjpqy")) {
    EXPECT_EQ(bottom_row(c), GetParam().descender_row) << char_name(c);
  }
}

TEST_P(FontTable, UnderscoreFillsItsRowsAcrossTheCellAndNothingElse) {
  for (int row = 0; row < font().Height; ++row) {
    for (int col = 0; col < font().Width; ++col) {
      EXPECT_EQ(ink('_', col, row), row >= GetParam().rule_first_row)
          << "column " << col << " row " << row;
    }
  }
}

// Only the underscore reaches its rows, so text on consecutive lines never touches.
TEST_P(FontTable, NoOtherGlyphInksTheUnderscoreRows) {
  for (int code = FONT_FIRST_CHAR; code <= FONT_LAST_CHAR; ++code) {
    if (code == '_') continue;
    EXPECT_LT(bottom_row(code), GetParam().rule_first_row) << char_name(code);
  }
}

// Symmetric glyphs show whether the design sits in the middle of the cell; one pixel of slack
// because an odd ink width cannot centre in an even margin.
TEST_P(FontTable, SymmetricGlyphsAreCentredInTheCell) {
  for (const char c : std::string("HIO|")) {
    const auto [first, last] = ink_columns(c);
    const int left = first;
    const int right = font().Width - 1 - last;
    EXPECT_LE(std::abs(left - right), 1)
        << char_name(c) << ": " << left << " columns free on the left, " << right
        << " on the right";
  }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontTable, testing::ValuesIn(kFonts),
                         [](const testing::TestParamInfo<FontCase> &info) {
                           return std::string(info.param.name);
                         });

}  // namespace
