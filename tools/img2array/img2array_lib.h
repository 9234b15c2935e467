// img2array: turns PNG pictures into picture arrays for Paint_DrawImage.
//
// A picture array is an 8-byte header (01 10, the width and the height as 16-bit words low byte
// first, 01 1B: 01 10 F0 00 F0 00 01 1B for the glass's 240 x 240) followed by the RGB565
// pixels, the top row first, each pixel's low byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "rgb_image.h"

namespace img2array {

// The glass's size, the default; --size asks for any other up to it (an icon, a sprite).
inline constexpr int kSide = 240;
inline constexpr int kMaxSide = kSide;
inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kArrayBytes = kHeaderBytes + 2u * kSide * kSide;  // 115208

// The bytes of a picture array of width x height pixels.
constexpr std::size_t array_bytes(int width, int height) {
  return kHeaderBytes + 2u * static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
}

// Scales `src` so that it covers width x height, the smaller scale that does, and crops what
// sticks out around its centre ("cover"), by area averaging with integer weights: each output
// pixel is the rounded, area-weighted mean of the source pixels under it. `src` must be at least
// 1 x 1 with matching rgb data and the sizes at least 1; returns a width x height image (an
// empty one on bad input).
hostio::RgbImage cover(const hostio::RgbImage &src, int width, int height);
// cover(src, side, side).
hostio::RgbImage cover_square(const hostio::RgbImage &src, int side);

// The RGB565 word of an 8-bit colour, each channel rounded to the nearest level:
// r5 = (r * 31 + 127) / 255, g6 = (g * 63 + 127) / 255, b5 = (b * 31 + 127) / 255.
std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The header of a picture array of width x height pixels (each 1 to 65535).
std::vector<std::uint8_t> array_header(int width, int height);

// The picture array (array_bytes(width, height) bytes) of an image of 1 to kMaxSide pixels on a
// side; empty for any other size.
std::vector<std::uint8_t> picture_array(const hostio::RgbImage &picture);

// True if `name` can name an array in C and C++: a letter or '_' then letters, digits or '_',
// and not a keyword of either language.
bool is_identifier(const std::string &name);

// One array of the generated source: its C name, the file it was made from (as given on the
// command line, recorded in the comments), its size and its bytes.
struct Picture {
  std::string name;
  std::string source;
  std::vector<std::uint8_t> array;
  int width = kSide;
  int height = kSide;
};

// The C++ source defining each picture as `const unsigned char NAME[BYTES]` (115208 for 240 x
// 240) with external linkage, 16 bytes per line in hex, under a comment saying it is generated
// and from what.
std::string render_source(const std::vector<Picture> &pictures);

// The matching header: one `extern const unsigned char NAME[BYTES];` per picture.
std::string render_header(const std::vector<Picture> &pictures);

// What the command line asks for.
struct Options {
  std::string out;     // --out FILE.cpp; empty: the source goes to standard output
  std::string header;  // --header FILE.h; empty: no header
  int width = kSide;   // --size WxH: every picture's size
  int height = kSide;
  std::vector<std::pair<std::string, std::string>> inputs;  // NAME, IN.png, in command order
  bool help = false;
};

// Parses the arguments (without the program name). Returns "" on success; otherwise a one-line
// message: unknown option, option without its value, an option given twice, a size that is
// not WxH of 1 to kMaxSide each, an argument that is not NAME=IN.png, a NAME that is not an
// identifier, a NAME given twice, no pictures at all, --out and --header naming one file.
std::string parse_args(const std::vector<std::string> &args, Options *out);

// "" unless --out or --header names one of the input pictures (the same path, or another name
// of the same file): then a one-line message naming it.
std::string output_is_input(const Options &options);

// Writes each (path, text) so that a reader sees either the old file or the whole new one: all
// texts go to temporary files beside their targets first, and only when all are written are
// they renamed over the targets. Returns "" or a one-line message naming the path that failed;
// on failure no temporary file is left behind.
std::string write_files_atomically(const std::vector<std::pair<std::string, std::string>> &files);

// The whole tool: parses `args`, reads every picture with hostio::read_png (png_read.h: any PNG,
// within its limits), converts it, writes the outputs. One picture is read at a time: only its
// array stays once it is converted. The source goes to `out` when no --out is given; messages
// (one line, "img2array: ...", control characters escaped) go to `err`. Returns the exit
// status: 0 on success, 2 on any refusal (nothing is written then).
int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

}  // namespace img2array
