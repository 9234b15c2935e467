#include "canvas.h"

#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace picgen {

Canvas::Canvas(int width, int height, Rgb fill)
    : width_(width), height_(height), pixels_(std::size_t(width) * height, fill) {}

void Canvas::blend(int x, int y, Rgb colour, double alpha) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || !(alpha > 0)) {
    return;
  }
  Rgb &p = at(x, y);
  p = mix(p, colour, alpha > 1 ? 1 : alpha);
}

Canvas Canvas::shrink(int factor) const {
  Canvas out(width_ / factor, height_ / factor);
  const double k = 1.0 / (factor * factor);
  for (int y = 0; y < out.height_; ++y) {
    for (int x = 0; x < out.width_; ++x) {
      Rgb sum;
      for (int j = 0; j < factor; ++j) {
        for (int i = 0; i < factor; ++i) {
          sum = sum + at(x * factor + i, y * factor + j);
        }
      }
      out.at(x, y) = sum * k;
    }
  }
  return out;
}

std::vector<std::uint8_t> Canvas::to_rgb8() const {
  std::vector<std::uint8_t> out;
  out.reserve(pixels_.size() * 3);
  for (const Rgb &p : pixels_) {
    for (double c : {p.r, p.g, p.b}) {
      out.push_back(static_cast<std::uint8_t>(clamp01(c) * 255 + 0.5));
    }
  }
  return out;
}

namespace {

// libpng reports errors by longjmp; this function holds only trivially destructible locals, so
// the jump skips no C++ object.
bool encode(FILE *file, int width, int height, const std::uint8_t *rgb) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 9);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, rgb + std::size_t(y) * width * 3);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string write_png(const std::string &path, int width, int height,
                      const std::vector<std::uint8_t> &rgb) {
  if (width < 1 || height < 1 || rgb.size() != std::size_t(width) * height * 3) {
    return "cannot write " + path + ": bad picture size";
  }
  std::string temp = path + ".tmpXXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    return "cannot write " + path + ": " + std::strerror(errno);
  }
  FILE *file = fdopen(fd, "wb");
  if (!file) {
    const std::string reason = std::strerror(errno);
    ::close(fd);
    std::remove(temp.c_str());
    return "cannot write " + path + ": " + reason;
  }
  const bool encoded = encode(file, width, height, rgb.data());
  const bool closed = std::fclose(file) == 0;
  if (!encoded || !closed) {
    std::remove(temp.c_str());
    return "cannot write " + path + ": write failed";
  }
  // mkstemp makes the file private; the picture is an ordinary project file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::chmod(temp.c_str(), 0666 & ~mask) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
    const std::string reason = std::strerror(errno);
    std::remove(temp.c_str());
    return "cannot write " + path + ": " + reason;
  }
  return "";
}

}  // namespace picgen
