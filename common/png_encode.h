// PNG output of RGB pictures through libpng.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "rgb_image.h"

namespace hostio {

// zlib's own default level (6), which libpng uses unless told otherwise.
inline constexpr int kDefaultCompression = -1;

// Encodes `image` as a non-interlaced 8-bit RGB PNG with libpng's default filters, at zlib level
// `compression` (0..9, or kDefaultCompression). Returns "" and fills `*png`, or a one-line reason
// (an empty picture, pixel data not matching the size, a bad level, libpng's own message) and
// leaves `*png` empty.
std::string encode_png(const RgbImage &image, std::vector<std::uint8_t> *png,
                       int compression = kDefaultCompression);

// Encodes `image` as above and writes it atomically to `path` (see Target). Returns "" or
// "cannot write PATH: reason"; on error `path` is untouched and no temporary is left.
std::string write_png(const std::string &path, const RgbImage &image,
                      int compression = kDefaultCompression, Sync sync = Sync::none,
                      Target target = Target::named);

}  // namespace hostio
