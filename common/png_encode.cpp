#include "png_encode.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>

namespace hostio {
namespace {

// Everything libpng hands back: its error message and the bytes it writes.
struct Sink {
  std::vector<std::uint8_t> *bytes;
  char error[256];
};

void on_error(png_structp png, png_const_charp message) {
  auto *sink = static_cast<Sink *>(png_get_error_ptr(png));
  std::snprintf(sink->error, sizeof sink->error, "%s", message);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t size) {
  auto *sink = static_cast<Sink *>(png_get_io_ptr(png));
  // An allocation failure must not throw through libpng's C frames; the jump is made only once
  // the exception is over.
  bool stored = true;
  try {
    sink->bytes->insert(sink->bytes->end(), data, data + size);
  } catch (...) {
    stored = false;
  }
  if (!stored) png_error(png, "out of memory");
}

void on_flush(png_structp) {}

// libpng reports errors by longjmp, so nothing with a destructor may live in this frame.
bool encode(const RgbImage &image, PngEncoding encoding, Sink *sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(sink->error, sizeof sink->error, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, on_write, on_flush);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (encoding.compression != kDefaultCompression) {
    png_set_compression_level(png, encoding.compression);
  }
  if (encoding.filter == PngFilter::none) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_write_info(png, info);
  const std::size_t stride = std::size_t{image.width} * 3;
  for (unsigned y = 0; y < image.height; ++y) png_write_row(png, image.rgb.data() + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string encode_png(const RgbImage &image, std::vector<std::uint8_t> *png,
                       PngEncoding encoding) {
  const int compression = encoding.compression;
  png->clear();
  const std::size_t stride = std::size_t{image.width} * 3;
  // Divided rather than multiplied, so that no size overflows.
  if (image.width == 0 || image.height == 0 || image.rgb.size() % stride != 0 ||
      image.rgb.size() / stride != image.height) {
    return "the picture is empty or its pixel data does not match its size";
  }
  // PNG limits each side to 2^31 - 1.
  if (image.width > 0x7fffffffu || image.height > 0x7fffffffu) {
    return "the picture is too large for a PNG";
  }
  if (compression != kDefaultCompression && (compression < 0 || compression > 9)) {
    return "compression level " + std::to_string(compression) + " is not 0 to 9";
  }
  Sink sink{png, ""};
  if (!encode(image, encoding, &sink)) {
    png->clear();
    return sink.error[0] ? sink.error : "the PNG encoder failed";
  }
  return "";
}

std::string write_png(const std::string &path, const RgbImage &image, PngEncoding encoding,
                      Sync sync, Target target) {
  std::vector<std::uint8_t> png;
  const std::string error = encode_png(image, &png, encoding);
  if (!error.empty()) return "cannot write " + path + ": " + error;
  return write_file_atomic(
      path, std::string_view(reinterpret_cast<const char *>(png.data()), png.size()), sync, target);
}

}  // namespace hostio
