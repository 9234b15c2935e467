#include "panel/png.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace sim {
namespace {

struct PngError {
  char text[256] = "";
};

void on_png_error(png_structp png, png_const_charp message) {
  auto *error = static_cast<PngError *>(png_get_error_ptr(png));
  std::snprintf(error->text, sizeof error->text, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

// libpng reports errors by longjmp, so nothing with a destructor may live in this frame.
bool encode(std::FILE *file, unsigned width, unsigned height, png_bytep *rows, PngError *error) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, error, on_png_error, on_png_warning);
  if (!png) {
    std::snprintf(error->text, sizeof error->text, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(error->text, sizeof error->text, "out of memory");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

std::string failure(const std::string &path, const char *what) {
  return "cannot write " + path + ": " + what;
}

}  // namespace

std::string write_png(const std::string &path, const RgbImage &image) {
  if (image.width == 0 || image.height == 0 ||
      image.rgb.size() != std::size_t{image.width} * image.height * 3) {
    return failure(path, "the picture is empty or its pixel data does not match its size");
  }
  std::vector<png_bytep> rows(image.height);
  for (unsigned y = 0; y < image.height; ++y) {
    // libpng only reads through these pointers when writing.
    rows[y] = const_cast<png_bytep>(&image.rgb[std::size_t{y} * image.width * 3]);
  }

  std::vector<char> temp(path.begin(), path.end());
  static const char kSuffix[] = ".tmp-XXXXXX";
  temp.insert(temp.end(), kSuffix, kSuffix + sizeof kSuffix);  // with the terminating NUL
  const int fd = mkstemp(temp.data());
  if (fd < 0) return failure(path, std::strerror(errno));
  // mkstemp makes the file private; a picture gets the usual permissions.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);

  std::FILE *file = fdopen(fd, "wb");
  if (!file) {
    const int err = errno;
    close(fd);
    unlink(temp.data());
    return failure(path, std::strerror(err));
  }
  PngError error;
  const bool encoded = encode(file, image.width, image.height, rows.data(), &error);
  int err = 0;
  if (encoded && (std::fflush(file) != 0 || std::ferror(file))) err = errno ? errno : EIO;
  if (std::fclose(file) != 0 && err == 0) err = errno ? errno : EIO;
  if (!encoded || err != 0) {
    unlink(temp.data());
    return failure(path, encoded ? std::strerror(err) : error.text);
  }
  if (std::rename(temp.data(), path.c_str()) != 0) {
    err = errno;
    unlink(temp.data());
    return failure(path, std::strerror(err));
  }
  return "";
}

}  // namespace sim
