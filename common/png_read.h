// PNG input through libpng: any PNG file to an RGB picture, within limits that keep any input,
// however crafted, within a known amount of memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "rgb_image.h"

namespace hostio {

// Pictures up to kPngMaxSide pixels on a side and kPngMaxPixels pixels in all (4096 x 4096, or
// 16384 x 1024), from files of at most kPngMaxFileBytes; libpng's own allocations (row buffers,
// zlib, text and profile chunks) within kPngMaxLibpngBytes in all, no chunk above
// kPngMaxChunkBytes. Decoded pixels take 7 bytes each, so one picture needs at most
// kPngMaxMemoryMiB at a time.
inline constexpr unsigned kPngMaxSide = 16384;
inline constexpr std::size_t kPngMaxPixels = std::size_t{1} << 24;
inline constexpr std::size_t kPngMaxFileBytes = std::size_t{64} << 20;
inline constexpr std::size_t kPngMaxLibpngBytes = std::size_t{16} << 20;
inline constexpr std::size_t kPngMaxChunkBytes = std::size_t{1} << 20;
inline constexpr std::size_t kPngMaxMemoryMiB =
    (kPngMaxFileBytes + 7 * kPngMaxPixels + kPngMaxLibpngBytes) >> 20;

// Decodes the PNG file held in `file`: any bit depth and colour type (palette, grey, RGB, with
// or without alpha or a transparent colour, interlaced or not). 16-bit samples are rounded to
// 8 bits; pixels with alpha are composited over black. Returns "" and fills `*out`; otherwise a
// one-line message naming `path` (not a PNG, damaged, size out of range, beyond the limits,
// which it calls `owner`'s, e.g. "img2array") and leaves `*out` empty.
std::string decode_png(const std::string &path, const std::vector<std::uint8_t> &file,
                       RgbImage *out, std::string_view owner);

// Reads the file at `path` and decodes it as above; an unreadable file, a folder or a file over
// kPngMaxFileBytes is refused the same way. A FIFO (or another file that is not a regular one) is
// read until its writer closes it, waiting for one as long as it takes, or until stop (may be
// empty) is true: then the message starts "stopped reading".
std::string read_png(const std::string &path, RgbImage *out, std::string_view owner,
                     const std::function<bool()> &stop = {});

}  // namespace hostio
