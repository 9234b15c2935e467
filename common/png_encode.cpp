#include "png_encode.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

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

// A picture of at most 256 colours as a palette and an index a pixel (and the bits a pixel
// takes in the file).
struct Indexed {
  png_color palette[256];
  unsigned colours = 0;
  int depth = 8;
  std::unique_ptr<std::uint8_t[]> index;  // width * height, row by row
  std::unique_ptr<std::uint8_t[]> row;    // one row packed at `depth` bits a pixel
};

// Fills *out with the picture's palette (in the order its colours first appear) and indices;
// false when it has more than 256 colours or there is no memory for the indices.
bool index_colours(const RgbImage &image, Indexed *out) {
  const std::size_t pixels = std::size_t{image.width} * image.height;
  out->index.reset(new (std::nothrow) std::uint8_t[pixels]);
  if (!out->index) return false;
  // Open addressing over twice the most colours; a colour is its 24 bits, so ~0 marks a free slot.
  constexpr unsigned kSlots = 512;
  constexpr std::uint32_t kFree = ~std::uint32_t{0};
  std::uint32_t keys[kSlots];
  std::uint8_t slot_index[kSlots];
  std::fill_n(keys, kSlots, kFree);
  unsigned colours = 0;
  const std::uint8_t *p = image.rgb.data();
  const std::uint8_t *const end = p + pixels * 3;
  std::uint8_t *index = out->index.get();
  while (p < end) {
    const std::uint32_t key = std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
    unsigned slot = (key * 2654435761u) >> 23;
    while (keys[slot] != kFree && keys[slot] != key) slot = (slot + 1) % kSlots;
    if (keys[slot] == kFree) {
      if (colours == 256) return false;
      keys[slot] = key;
      slot_index[slot] = static_cast<std::uint8_t>(colours);
      out->palette[colours] = {p[0], p[1], p[2]};
      ++colours;
    }
    // Pictures of few colours are mostly runs of one: the pixels after p are p's colour as long
    // as each byte equals the one three before it, compared eight at a time.
    const std::uint8_t *q = p + 3;
    for (std::uint64_t a, b; end - q >= 8; q += 8) {
      std::memcpy(&a, q, 8);
      std::memcpy(&b, q - 3, 8);
      if (a != b) break;
    }
    while (q < end && *q == q[-3]) ++q;
    const auto run = static_cast<std::size_t>(q - p) / 3;
    std::memset(index, slot_index[slot], run);
    index += run;
    p += run * 3;
  }
  out->colours = colours;
  out->depth = colours <= 2 ? 1 : colours <= 4 ? 2 : colours <= 16 ? 4 : 8;
  if (out->depth < 8) {
    out->row.reset(new (std::nothrow)
                       std::uint8_t[(std::size_t{image.width} * out->depth + 7) / 8]);
    if (!out->row) return false;
  }
  return true;
}

// kPerByte indices at kDepth bits each as one byte, the first in its high bits.
template <unsigned kDepth, unsigned... K>
unsigned pack_byte(const std::uint8_t *index, std::integer_sequence<unsigned, K...>) {
  return ((unsigned{index[K]} << (8 - kDepth * (K + 1))) | ...);
}

// Indices of one row at kDepth (1, 2 or 4) bits each.
template <unsigned kDepth>
void pack_row(const std::uint8_t *index, unsigned width, std::uint8_t *out) {
  constexpr unsigned kPerByte = 8 / kDepth;
  const std::uint8_t *const whole_end = index + width / kPerByte * kPerByte;
  for (; index != whole_end; index += kPerByte) {
    *out++ = static_cast<std::uint8_t>(
        pack_byte<kDepth>(index, std::make_integer_sequence<unsigned, kPerByte>()));
  }
  if (const unsigned rest = width % kPerByte; rest != 0) {
    std::uint8_t last[kPerByte] = {};
    std::copy_n(index, rest, last);
    *out = static_cast<std::uint8_t>(
        pack_byte<kDepth>(last, std::make_integer_sequence<unsigned, kPerByte>()));
  }
}

void pack_row(const std::uint8_t *index, unsigned width, int depth, std::uint8_t *out) {
  switch (depth) {
    case 1:
      return pack_row<1>(index, width, out);
    case 2:
      return pack_row<2>(index, width, out);
    default:
      return pack_row<4>(index, width, out);
  }
}

// libpng reports errors by longjmp, so nothing with a destructor may live in this frame.
bool encode(const RgbImage &image, PngEncoding encoding, const Indexed *indexed, Sink *sink) {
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
  if (indexed) {
    png_set_IHDR(png, info, image.width, image.height, indexed->depth, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, indexed->palette, static_cast<int>(indexed->colours));
    // Every index is one of the palette's: libpng need not look at each again.
    png_set_check_for_invalid_index(png, 0);
  } else {
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  }
  if (encoding.compression != kDefaultCompression) {
    png_set_compression_level(png, encoding.compression);
  }
  if (encoding.filter == PngFilter::none) {
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  }
  png_write_info(png, info);
  if (indexed) {
    for (unsigned y = 0; y < image.height; ++y) {
      std::uint8_t *row = indexed->index.get() + std::size_t{y} * image.width;
      if (indexed->depth < 8) {
        pack_row(row, image.width, indexed->depth, indexed->row.get());
        row = indexed->row.get();
      }
      png_write_row(png, row);
    }
  } else {
    const std::size_t stride = std::size_t{image.width} * 3;
    for (unsigned y = 0; y < image.height; ++y) png_write_row(png, image.rgb.data() + y * stride);
  }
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
  Indexed indexed;
  const bool few_colours = encoding.indexed && index_colours(image, &indexed);
  Sink sink{png, ""};
  if (!encode(image, encoding, few_colours ? &indexed : nullptr, &sink)) {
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
