// img2array: turns PNG pictures into picture arrays for Paint_DrawImage.
//
// A picture array is an 8-byte header (01 10 F0 00 F0 00 01 1B) followed by 240 x 240 RGB565
// pixels, the top row first, each pixel's low byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace img2array {

inline constexpr int kSide = 240;
inline constexpr std::size_t kHeaderBytes = 8;
inline constexpr std::size_t kArrayBytes = kHeaderBytes + 2u * kSide * kSide;  // 115208
inline constexpr std::uint8_t kHeader[kHeaderBytes] = {0x01, 0x10, 0xF0, 0x00,
                                                       0xF0, 0x00, 0x01, 0x1B};
// Larger pictures are refused before anything is decoded: nobody needs them for a 240 x 240
// panel, and their decoded pixels would not fit in memory.
inline constexpr int kMaxSide = 16384;
// Limits that keep any input, however crafted, within a known amount of memory: a picture file
// of at most kMaxFileBytes, at most kMaxPixels pixels (4096 x 4096, or 16384 x 1024), and
// libpng's own allocations (row buffers, zlib, text and profile chunks) within kMaxLibpngBytes
// in all, no chunk above kMaxChunkBytes. Decoded pixels take 7 bytes each, so one picture needs
// at most kMaxFileBytes + 7 x kMaxPixels + kMaxLibpngBytes (kMaxMemoryMiB) at a time.
inline constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
inline constexpr std::size_t kMaxPixels = std::size_t{1} << 24;
inline constexpr std::size_t kMaxLibpngBytes = std::size_t{16} << 20;
inline constexpr std::size_t kMaxChunkBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxMemoryMiB =
    (kMaxFileBytes + 7 * kMaxPixels + kMaxLibpngBytes) >> 20;

// An 8-bit RGB picture: `height` rows of `width` pixels, top row first, 3 bytes (R, G, B) per
// pixel, so rgb holds width * height * 3 bytes.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

// Reads the PNG file at `path`: any size from 1 x 1 to kMaxSide x kMaxSide, any bit depth and
// colour type (palette, grey, RGB, with or without alpha or a transparent colour, interlaced or
// not). 16-bit samples are rounded to 8 bits; pixels with alpha are composited over black.
// Returns "" and fills `*out` on success; otherwise a one-line message naming `path` (unreadable
// file, not a PNG, damaged PNG, size out of range) and leaves `*out` empty.
std::string read_png(const std::string &path, RgbImage *out);
// The same for a file already in memory; `path` only names it in messages.
std::string decode_png_data(const std::string &path, const std::vector<std::uint8_t> &file,
                            RgbImage *out);

// Scales `src` so that its shorter side becomes `side` and crops the longer side around its
// centre ("cover"), by area averaging with integer weights: each output pixel is the rounded,
// area-weighted mean of the source pixels under it. `src` must be at least 1 x 1 with matching
// rgb data and side at least 1; returns a side x side image (an empty one on bad input).
RgbImage cover_square(const RgbImage &src, int side);

// The RGB565 word of an 8-bit colour, each channel rounded to the nearest level:
// r5 = (r * 31 + 127) / 255, g6 = (g * 63 + 127) / 255, b5 = (b * 31 + 127) / 255.
std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// The picture array (kArrayBytes bytes) of a kSide x kSide image; empty for any other size.
std::vector<std::uint8_t> picture_array(const RgbImage &square);

// True if `name` can name an array in C and C++: a letter or '_' then letters, digits or '_',
// and not a keyword of either language.
bool is_identifier(const std::string &name);

// One array of the generated source: its C name, the file it was made from (as given on the
// command line, recorded in the comments) and its kArrayBytes bytes.
struct Picture {
  std::string name;
  std::string source;
  std::vector<std::uint8_t> array;
};

// The C++ source defining each picture as `const unsigned char NAME[115208]` with external
// linkage, 16 bytes per line in hex, under a comment saying it is generated and from what.
std::string render_source(const std::vector<Picture> &pictures);

// The matching header: one `extern const unsigned char NAME[115208];` per picture.
std::string render_header(const std::vector<Picture> &pictures);

// What the command line asks for.
struct Options {
  std::string out;     // --out FILE.cpp; empty: the source goes to standard output
  std::string header;  // --header FILE.h; empty: no header
  std::vector<std::pair<std::string, std::string>> inputs;  // NAME, IN.png, in command order
  bool help = false;
};

// Parses the arguments (without the program name). Returns "" on success; otherwise a one-line
// message: unknown option, option without its file, an argument that is not NAME=IN.png, a NAME
// that is not an identifier, a NAME given twice, no pictures at all.
std::string parse_args(const std::vector<std::string> &args, Options *out);

// Writes each (path, text) so that a reader sees either the old file or the whole new one: all
// texts go to temporary files beside their targets first, and only when all are written are
// they renamed over the targets. Returns "" or a one-line message naming the path that failed;
// on failure no temporary file is left behind.
std::string write_files_atomically(const std::vector<std::pair<std::string, std::string>> &files);

// The whole tool: parses `args`, converts every picture, writes the outputs. The source goes to
// `out` when no --out is given; messages (one line, "img2array: ...") go to `err`. Returns the
// exit status: 0 on success, 2 on any refusal (nothing is written then).
int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err);

}  // namespace img2array
