// The window's text font: the printable ASCII characters, 5 pixels wide and 8 high (capitals
// and digits 7, a row below for descenders), drawn for lcdsim. A character it has no glyph for
// shows as a box.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace lcdsim::font {

inline constexpr int kWidth = 5;
inline constexpr int kHeight = 8;
inline constexpr int kAdvance = kWidth + 1;  // a column between characters

// Rows top to bottom, bit kWidth - 1 the leftmost column.
using Glyph = std::array<std::uint8_t, kHeight>;

// The glyph of c: its own from ' ' to '~', else the box.
const Glyph &glyph(char32_t c);

// The characters of UTF-8 text, one for each as the window draws them: an ASCII character as
// itself, any other (and a stray byte) as U+FFFD, which has the box.
std::vector<char32_t> characters(std::string_view utf8);

}  // namespace lcdsim::font
