// Small PNG files for the converter's tests: written through libpng in any colour type and bit
// depth, or put together chunk by chunk for headers libpng would refuse to write.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "temp_dir.h"

namespace pictures_test {

struct PngSpec {
  PngSpec(int width_, int height_, int colour_type_, int bit_depth_, std::vector<unsigned> samples_,
          std::vector<std::uint8_t> palette_ = {}, std::vector<std::uint8_t> palette_alpha_ = {},
          std::vector<unsigned> transparent_ = {})
      : width(width_),
        height(height_),
        colour_type(colour_type_),
        bit_depth(bit_depth_),
        samples(std::move(samples_)),
        palette(std::move(palette_)),
        palette_alpha(std::move(palette_alpha_)),
        transparent(std::move(transparent_)) {}

  int width;
  int height;
  int colour_type;  // PNG_COLOR_TYPE_*
  int bit_depth;
  // Sample values, row by row, each pixel's channels in PNG order (grey | grey, alpha | R, G, B |
  // R, G, B, A | palette index), each at most 2^bit_depth - 1.
  std::vector<unsigned> samples;
  std::vector<std::uint8_t> palette;        // R, G, B per entry (palette images)
  std::vector<std::uint8_t> palette_alpha;  // tRNS alpha per palette entry, may be shorter
  std::vector<unsigned> transparent;        // tRNS colour: one grey or three RGB samples
  bool interlaced = false;
};

// Writes `spec` as a PNG file; returns "" or what went wrong.
std::string write_png(const std::string &path, const PngSpec &spec);

// A PNG file made of the signature and the given chunks (type, data), with correct CRCs.
struct Chunk {
  std::string type;
  std::vector<std::uint8_t> data;
};
std::vector<std::uint8_t> png_from_chunks(const std::vector<Chunk> &chunks);

// The data of an IHDR chunk: 8-bit RGB of the given size.
std::vector<std::uint8_t> rgb8_header(std::uint32_t width, std::uint32_t height);

// Whole-file helpers.
std::vector<std::uint8_t> read_bytes(const std::string &path);
void write_bytes(const std::string &path, const std::vector<std::uint8_t> &bytes);

using testsupport::TempDir;

}  // namespace pictures_test
