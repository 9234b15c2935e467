// Test support for the drawing library that needs no test framework, so the differential test
// also runs on the board's processor: guard bytes, row sizes, fonts built from a pixel rule.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <utility>
#include <vector>

#include "GUI_Paint.h"

namespace painttest {

constexpr size_t kGuard = 64;
constexpr uint8_t kGuardByte = 0xA5;

// Bytes per stored row for a format, from bits per pixel (independent of the library's table).
inline size_t RowBytes(uint16_t width, uint16_t scale) {
  const size_t bits = scale == 2 ? 1 : scale == 4 ? 2 : scale == 16 ? 4 : 16;
  return (static_cast<size_t>(width) * bits + 7) / 8;
}

// A font whose ink follows a rule of (code, row, column), encoded in the glyph table format:
// rows of whole bytes, leftmost pixel in the most significant bit. The unused low bits of each
// row are set, so a reader that strays past the cell width shows. The table is exactly 95
// glyphs long, so reading past it is caught by the address sanitizer.
class RuleFont {
 public:
  using Rule = std::function<bool(int code, int row, int column)>;

  RuleFont(uint16_t width, uint16_t height, Rule rule) : rule_(std::move(rule)) {
    const size_t row_bytes = (width + 7u) / 8u;
    table_.assign(95 * height * row_bytes, 0);
    for (int code = 32; code <= 126; code++) {
      for (int row = 0; row < height; row++) {
        uint8_t *bytes = table_.data() + ((code - 32) * height + row) * row_bytes;
        for (size_t column = 0; column < row_bytes * 8; column++) {
          const bool ink = column >= width || rule_(code, row, static_cast<int>(column));
          if (ink) bytes[column / 8] |= static_cast<uint8_t>(0x80u >> (column % 8));
        }
      }
    }
    font_.table = table_.data();
    font_.Width = width;
    font_.Height = height;
  }

  sFONT *font() { return &font_; }
  bool Ink(int code, int row, int column) const { return rule_(code, row, column); }

 private:
  Rule rule_;
  std::vector<uint8_t> table_;
  sFONT font_{};
};

// Glyphs that tell every code apart: row 0 spells the code in binary, the other rows a slanted
// pattern; the space is blank.
inline bool DistinctInk(int code, int row, int column) {
  if (code == ' ') return false;
  if (row == 0) return column < 7 && ((code >> column) & 1) != 0;
  return (row + column + code) % 3 == 0;
}

}  // namespace painttest
