// printf's formatting for the board's console, handed on in pieces of a bounded size: one
// printf("%*d", 500000000, 1) is half a gigabyte of text, which is never held whole.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <functional>
#include <string_view>

namespace sim::sdk {

// The most text a piece holds.
inline constexpr std::size_t kPrintPiece = 4096;

// Formats as the host's C library formats (its conversions, flags and length modifiers), giving
// the text to sink in order, in pieces of at most `piece` bytes (1 to kPrintPiece). Each
// conversion is formatted alone, with any width or precision too large to hold passed on as the
// run of padding or zeros it stands for. Returns the number of bytes, or -1 (errno set) as the
// C library does: EOVERFLOW past INT_MAX bytes (what was formatted up to then is given), EILSEQ
// for a wide character with no multibyte form. A positional argument ("%1$d"), which the board's
// printf does not have, throws Panic.
int format_in_pieces(const std::function<void(std::string_view)> &sink, std::size_t piece,
                     const char *format, va_list args);

}  // namespace sim::sdk
