// PNG output of 8-bit RGB pictures through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "atomic_file.h"

namespace hostio {

// zlib's own default level (6), which libpng uses unless told otherwise.
inline constexpr int kDefaultCompression = -1;

// A picture to encode: `height` rows of `width` pixels, top row first, 3 bytes (R, G, B) per
// pixel, so `size` must be width * height * 3.
struct RgbPixels {
  const std::uint8_t *data = nullptr;
  std::size_t size = 0;
  unsigned width = 0;
  unsigned height = 0;
};

// Encodes `pixels` as a non-interlaced 8-bit RGB PNG with libpng's default filters, at zlib level
// `compression` (0..9, or kDefaultCompression). Returns "" and fills `*png`, or a one-line reason
// (an empty picture, pixel data not matching the size, a bad level, libpng's own message) and
// leaves `*png` empty.
std::string encode_png(const RgbPixels &pixels, std::vector<std::uint8_t> *png,
                       int compression = kDefaultCompression);

// Encodes `pixels` as above and writes them atomically to `path`. Returns "" or
// "cannot write PATH: reason"; on error `path` is untouched and no temporary is left.
std::string write_png(const std::string &path, const RgbPixels &pixels,
                      int compression = kDefaultCompression, Sync sync = Sync::none);

}  // namespace hostio
