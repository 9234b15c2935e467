// PNG output of pictures, never leaving a half-written file under the final name.
#pragma once

#include <string>

#include "panel/image.h"

namespace sim {

// Writes `image` as an 8-bit RGB PNG to `path`: first to a temporary file in the same folder,
// then renamed over `path`, so `path` is either untouched or complete. The image must have a
// width and height of at least 1 and rgb holding width * height * 3 bytes. Returns "" on
// success, otherwise a one-line error naming the path; the temporary file is then removed.
std::string write_png(const std::string &path, const RgbImage &image);

}  // namespace sim
