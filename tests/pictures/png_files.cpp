/*
 * Makes PNG files for the picture tests and reads or writes raw bytes on disk. write_png checks
 * the sample count, lays the samples out as rows and passes them through encode to libpng; it
 * returns an empty string on success and a message otherwise. png_from_chunks joins chunks by hand
 * with their lengths and checksums, so a test can also build files libpng would refuse to write,
 * and rgb8_header gives it the data of a header chunk. The raw byte helpers throw on failure
 * instead.
 */
#include "png_files.h"

#include <png.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace pictures_test {
namespace {

// libpng reports errors by longjmp; this function holds only trivially destructible locals, so
// the jump skips no C++ object.
bool encode(FILE *file, const PngSpec &spec, png_bytepp rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Returns 0 when first called and nonzero when a libpng call below fails, so both structs are
  // freed on either path.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, png_uint_32(spec.width), png_uint_32(spec.height), spec.bit_depth,
               spec.colour_type, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color entries[256];
  if (spec.colour_type == PNG_COLOR_TYPE_PALETTE) {
    const int n = static_cast<int>(spec.palette.size() / 3);
    for (int i = 0; i < n; ++i) {
      entries[i] = {spec.palette[i * 3], spec.palette[i * 3 + 1], spec.palette[i * 3 + 2]};
    }
    png_set_PLTE(png, info, entries, n);
    if (!spec.palette_alpha.empty()) {
      // Entries beyond the end of the alpha list stay opaque: alphas {51, 0} on three colours
      // leave the third solid.
      png_set_tRNS(png, info, spec.palette_alpha.data(),
                   static_cast<int>(spec.palette_alpha.size()), nullptr);
    }
  }
  if (!spec.transparent.empty()) {
    png_color_16 colour{};
    // One value is a grey level, as in {7}; otherwise three are read as red, green and blue.
    if (spec.transparent.size() == 1) {
      colour.gray = static_cast<png_uint_16>(spec.transparent[0]);
    } else {
      colour.red = static_cast<png_uint_16>(spec.transparent[0]);
      colour.green = static_cast<png_uint_16>(spec.transparent[1]);
      colour.blue = static_cast<png_uint_16>(spec.transparent[2]);
    }
    png_set_tRNS(png, info, nullptr, 0, &colour);
  }
  png_write_info(png, info);
  // Four 2-bit samples 0, 1, 2, 3 are packed into the single byte 0x1B.
  if (spec.bit_depth < 8) {
    png_set_packing(png);  // rows are given one sample per byte
  }
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

int channels(int colour_type) {
  switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
      return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      return 2;
    case PNG_COLOR_TYPE_RGB:
      return 3;
    default:
      return 4;
  }
}

void put32(std::vector<std::uint8_t> *out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    out->push_back(static_cast<std::uint8_t>(v >> shift));
  }
}

}  // namespace

std::string write_png(const std::string &path, const PngSpec &spec) {
  // The check keeps every row pointer made below inside the data: three RGBA pixels in one row
  // need exactly 12 samples.
  const std::size_t per_row = std::size_t(spec.width) * channels(spec.colour_type);
  if (spec.samples.size() != per_row * spec.height) {
    return "sample count does not match the size";
  }
  // PNG stores 16-bit samples high byte first, so 0x01FE becomes 0x01, 0xFE; smaller depths take a
  // whole byte here.
  const int bytes = spec.bit_depth == 16 ? 2 : 1;
  std::vector<std::uint8_t> data(spec.samples.size() * bytes);
  for (std::size_t i = 0; i < spec.samples.size(); ++i) {
    if (bytes == 2) {
      data[i * 2] = static_cast<std::uint8_t>(spec.samples[i] >> 8);
      data[i * 2 + 1] = static_cast<std::uint8_t>(spec.samples[i]);
    } else {
      data[i] = static_cast<std::uint8_t>(spec.samples[i]);
    }
  }
  std::vector<png_bytep> rows(spec.height);
  for (int y = 0; y < spec.height; ++y) {
    rows[y] = data.data() + y * per_row * bytes;
  }
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) {
    return "cannot create " + path;
  }
  const bool ok = encode(file, spec, rows.data());
  // fclose comes first in the condition so that the file is closed even when encoding failed.
  return std::fclose(file) == 0 && ok ? "" : "libpng refused to write " + path;
}

std::vector<std::uint8_t> png_from_chunks(const std::vector<Chunk> &chunks) {
  std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const Chunk &c : chunks) {
    // The length counts the data alone, while the checksum covers type and data.
    put32(&out, static_cast<std::uint32_t>(c.data.size()));
    std::vector<std::uint8_t> body(c.type.begin(), c.type.end());
    body.insert(body.end(), c.data.begin(), c.data.end());
    out.insert(out.end(), body.begin(), body.end());
    put32(&out, static_cast<std::uint32_t>(crc32(0, body.data(), static_cast<uInt>(body.size()))));
  }
  return out;
}

std::vector<std::uint8_t> rgb8_header(std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> data;
  put32(&data, width);
  put32(&data, height);
  // Bit depth 8 and colour type 2 (RGB) land at indices 8 and 9, where a caller can overwrite
  // them.
  data.insert(data.end(), {8, 2, 0, 0, 0});
  return data;
}

std::vector<std::uint8_t> read_bytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string &path, const std::vector<std::uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
  // One test catches a failed open too, since writing to a failed stream leaves it failed.
  if (!out) {
    throw std::runtime_error("cannot write " + path);
  }
}

}  // namespace pictures_test
