#include "panel/png.h"

#include "png_encode.h"

namespace sim {

std::string write_png(const std::string &path, const RgbImage &image) {
  return hostio::write_png(path, {image.rgb.data(), image.rgb.size(), image.width, image.height});
}

}  // namespace sim
