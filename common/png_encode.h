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

// The filters libpng may put before each row: its own choice among all five, tried row by row,
// or none at all.
enum class PngFilter { adaptive, none };

// How an encoding trades size for work.
struct PngEncoding {
  // A level alone (0..9, or kDefaultCompression) reads as that level with libpng's filters.
  constexpr PngEncoding(int level = kDefaultCompression, PngFilter row_filter = PngFilter::adaptive,
                        bool few_colours_indexed = false)
      : compression(level), filter(row_filter), indexed(few_colours_indexed) {}
  int compression;
  PngFilter filter;
  // A picture of at most 256 colours is written as a palette and an index a pixel, at the fewest
  // bits a pixel that tell its colours apart (1, 2, 4 or 8), in the order they first appear:
  // the same pixels in a fraction of the bytes to deflate.
  bool indexed;
};

// The encoding that costs least and still compresses: zlib's fastest level on unfiltered rows,
// and few colours indexed. Trying the filters costs more than the deflating, and a panel's flat
// pictures (a few colours) deflate from a sixth of the bytes or less. Over the demo's pictures
// it takes an eighth of the instructions of libpng's defaults, and 3 % fewer bytes.
inline constexpr PngEncoding kFastPng{1, PngFilter::none, true};

// Encodes `image` as a non-interlaced 8-bit RGB PNG (or an indexed one, see PngEncoding) as
// `encoding` says. Returns "" and fills `*png` (its earlier content replaced, its capacity
// reused), or a one-line reason (an empty picture, pixel data not matching the size, a bad level,
// libpng's own message) and leaves `*png` empty.
std::string encode_png(const RgbImage &image, std::vector<std::uint8_t> *png,
                       PngEncoding encoding = {});

// Encodes `image` as above and writes it atomically to `path` (see Target). Returns "" or
// "cannot write PATH: reason"; on error `path` is untouched and no temporary is left.
std::string write_png(const std::string &path, const RgbImage &image, PngEncoding encoding = {},
                      Sync sync = Sync::none, Target target = Target::named);

}  // namespace hostio
