// The PNG reader (img2array's and lcdsim's) on arbitrary bytes: a picture within the stated
// limits or one printable line; libpng's allocations stay within the stated budget (the reader
// refuses beyond it).
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "png_read.h"
#include "one_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<std::uint8_t> file(data, data + size);
  hostio::RgbImage image;
  const std::string error = hostio::decode_png("in.png", file, &image, "the fuzzer");
  if (error.empty()) {
    if (image.width < 1 || image.height < 1) std::abort();
    if (std::size_t(image.width) * image.height > hostio::kPngMaxPixels) std::abort();
    if (image.rgb.size() != std::size_t(image.width) * image.height * 3) std::abort();
  } else {
    fuzzcheck::require_one_line(error);
    if (!image.rgb.empty()) std::abort();
  }
  return 0;
}
