// img2array's PNG input on arbitrary bytes: a picture within the stated limits or one printable
// line; libpng's allocations stay within the stated budget (img2array refuses beyond it).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "img2array_lib.h"
#include "one_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  img2array::RgbImage image;
  const std::string error = img2array::decode_png_data("in.png", file, &image);
  if (error.empty()) {
    if (image.width < 1 || image.height < 1) std::abort();
    if (std::size_t(image.width) * image.height > img2array::kMaxPixels) std::abort();
    if (image.rgb.size() != std::size_t(image.width) * image.height * 3) std::abort();
  } else {
    fuzzcheck::require_one_line(error);
    if (!image.rgb.empty()) std::abort();
  }
  return 0;
}
