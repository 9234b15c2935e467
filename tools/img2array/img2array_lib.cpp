#include "img2array_lib.h"

#include <png.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>
#include <ostream>
#include <set>

#include "atomic_file.h"

namespace img2array {
namespace {

// ---- PNG decoding ----------------------------------------------------------------------------

// libpng reports errors by longjmp. Everything it jumps over is its own code and the two
// callbacks below, and the functions that call setjmp hold only trivially destructible locals,
// so no C++ object is ever skipped by the jump.
struct ReadState {
  const std::uint8_t *data;
  std::size_t size;
  std::size_t pos;
  char message[160];
  std::size_t allocated;  // what libpng holds now, within kMaxLibpngBytes
  bool over_budget;
};

// libpng's allocations, counted against kMaxLibpngBytes. Each block carries its size in front.
constexpr std::size_t kBlockHeader = alignof(std::max_align_t);

png_voidp on_png_malloc(png_structp png, png_alloc_size_t size) {
  auto *state = static_cast<ReadState *>(png_get_mem_ptr(png));
  if (size > kMaxLibpngBytes - state->allocated) {
    state->over_budget = true;
    return nullptr;  // libpng then stops with its "out of memory" error
  }
  auto *block = static_cast<unsigned char *>(std::malloc(size + kBlockHeader));
  if (!block) return nullptr;
  std::memcpy(block, &size, sizeof size);
  state->allocated += size;
  return block + kBlockHeader;
}

void on_png_free(png_structp png, png_voidp ptr) {
  if (!ptr) return;
  auto *state = static_cast<ReadState *>(png_get_mem_ptr(png));
  unsigned char *block = static_cast<unsigned char *>(ptr) - kBlockHeader;
  std::size_t size;
  std::memcpy(&size, block, sizeof size);
  state->allocated -= size;
  std::free(block);
}

void on_png_error(png_structp png, png_const_charp message) {
  auto *state = static_cast<ReadState *>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message ? message : "error");
  png_longjmp(png, 1);
}

// How libpng words a limit of ours being reached (set below, or the memory budget).
bool is_limit_message(const char *message) {
  // "truncated": a compressed text or profile inflated past the chunk limit (a bomb).
  return std::strstr(message, "too large") != nullptr ||
         std::strstr(message, "exceeds") != nullptr || std::strstr(message, "memory") != nullptr ||
         std::strstr(message, "truncated") != nullptr;
}

// libpng drops an ancillary chunk over a limit with a warning; that is refused, so the message
// says which limit. Other warnings (odd colour profiles, stray chunks) do not stop a picture
// from being usable.
void on_png_warning(png_structp png, png_const_charp message) {
  if (message != nullptr && is_limit_message(message)) png_error(png, message);
}

void on_png_read(png_structp png, png_bytep dest, png_size_t length) {
  auto *state = static_cast<ReadState *>(png_get_io_ptr(png));
  if (length > state->size - state->pos) {
    png_error(png, "file ends early");
  }
  std::memcpy(dest, state->data + state->pos, length);
  state->pos += length;
}

// Reads the header and sets up the transforms that turn every kind of PNG into 8-bit RGBA.
bool read_info(png_structp png, png_infop info) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_read_info(png, info);
  png_set_expand(png);  // palette to RGB, grey below 8 bits to 8, a transparent colour to alpha
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return true;
}

bool read_rows(png_structp png, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_read_image(png, rows);
  return true;
}

std::uint32_t big_endian32(const std::uint8_t *p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

std::string damaged(const std::string &path, const char *message) {
  // libpng quotes chunk names and bytes from the file: keep the message one printable line.
  const bool limit = is_limit_message(message);
  std::string line =
      path + (limit ? " is beyond img2array's limits (" : " is a damaged PNG file (");
  for (const char *p = message; *p; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    line += c < 0x20 || c >= 0x7F ? '?' : static_cast<char>(c);
  }
  return line + ")";
}

std::string over_budget(const std::string &path) {
  return path + " needs more than " + std::to_string(kMaxLibpngBytes >> 20) +
         " MiB to decode (img2array's limit)";
}

std::string decode_png(const std::string &path, const std::vector<std::uint8_t> &file,
                       RgbImage *out) {
  static constexpr std::size_t kSignature = 8;
  if (file.size() < kSignature || png_sig_cmp(file.data(), 0, kSignature) != 0) {
    return path + " is not a PNG file";
  }
  // The size is checked from the first chunk's bytes, before libpng sees the file, so that an
  // empty or huge picture gets its own message and nothing is allocated for it.
  static constexpr std::size_t kIhdrEnd = kSignature + 8 + 8;
  if (file.size() < kIhdrEnd || std::memcmp(file.data() + kSignature + 4, "IHDR", 4) != 0) {
    return path + " is a damaged PNG file (no image header)";
  }
  const std::uint32_t width = big_endian32(file.data() + kSignature + 8);
  const std::uint32_t height = big_endian32(file.data() + kSignature + 12);
  if (width < 1 || height < 1 || width > std::uint32_t{kMaxSide} ||
      height > std::uint32_t{kMaxSide}) {
    return path + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; pictures must be 1 to " + std::to_string(kMaxSide) + " pixels on a side";
  }
  if (std::size_t{width} * height > kMaxPixels) {
    return path + " is " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; pictures may have at most " + std::to_string(kMaxPixels) +
           " pixels (4096 x 4096)";
  }

  ReadState state{file.data(), file.size(), 0, {0}, 0, false};
  png_structp png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &state, on_png_error,
                                             on_png_warning, &state, on_png_malloc, on_png_free);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return path + ": out of memory";
  }
  png_set_read_fn(png, &state, on_png_read);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_chunk_malloc_max(png, kMaxChunkBytes);
  png_set_chunk_cache_max(png, 1000);  // text, sPLT and unknown chunks kept

  std::string error;
  std::vector<std::uint8_t> rgba;
  std::vector<png_bytep> rows;
  if (!read_info(png, info)) {
    error = state.over_budget ? over_budget(path) : damaged(path, state.message);
  } else if (png_get_image_width(png, info) != width || png_get_image_height(png, info) != height ||
             png_get_channels(png, info) != 4 || png_get_bit_depth(png, info) != 8 ||
             png_get_rowbytes(png, info) != std::size_t{width} * 4) {
    error = path + ": unexpected pixel layout after decoding";
  } else {
    try {
      rgba.resize(std::size_t{width} * height * 4);
      rows.resize(height);
    } catch (const std::bad_alloc &) {
      error = path + ": out of memory";
    }
    if (error.empty()) {
      for (std::uint32_t y = 0; y < height; ++y) {
        rows[y] = rgba.data() + std::size_t{y} * width * 4;
      }
      if (!read_rows(png, rows.data())) {
        error = state.over_budget ? over_budget(path) : damaged(path, state.message);
      }
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!error.empty()) {
    return error;
  }

  // Over black: a transparent pixel shows the unlit panel.
  out->width = static_cast<int>(width);
  out->height = static_cast<int>(height);
  out->rgb.resize(std::size_t{width} * height * 3);
  for (std::size_t i = 0, n = std::size_t{width} * height; i < n; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    for (int c = 0; c < 3; ++c) {
      out->rgb[i * 3 + c] = static_cast<std::uint8_t>((rgba[i * 4 + c] * a + 127) / 255);
    }
  }
  return "";
}

// ---- Scaling ---------------------------------------------------------------------------------

struct Tap {
  int source;
  std::uint64_t weight;
};

// The source pixels under each of `side` output pixels along one axis of length `length`,
// cropped around the centre to the middle `shorter` source pixels. In units where a source pixel
// is 2 * side long and an output pixel 2 * shorter long, every boundary is an integer, including
// the centred crop's start of (length - shorter) * side, so the weights are exact.
std::vector<std::vector<Tap>> axis_taps(int length, int shorter, int side) {
  const std::uint64_t source_unit = 2ull * side;
  const std::uint64_t output_unit = 2ull * shorter;
  const std::uint64_t start = std::uint64_t(length - shorter) * side;
  std::vector<std::vector<Tap>> taps(side);
  for (int i = 0; i < side; ++i) {
    const std::uint64_t lo = start + i * output_unit;
    const std::uint64_t hi = lo + output_unit;
    for (std::uint64_t k = lo / source_unit; k * source_unit < hi; ++k) {
      const std::uint64_t a = std::max(lo, k * source_unit);
      const std::uint64_t b = std::min(hi, (k + 1) * source_unit);
      taps[i].push_back({static_cast<int>(k), b - a});
    }
  }
  return taps;
}

// ---- Source text -----------------------------------------------------------------------------

constexpr const char *kKeywords[] = {"alignas",
                                     "alignof",
                                     "and",
                                     "and_eq",
                                     "asm",
                                     "auto",
                                     "bitand",
                                     "bitor",
                                     "bool",
                                     "break",
                                     "case",
                                     "catch",
                                     "char",
                                     "char8_t",
                                     "char16_t",
                                     "char32_t",
                                     "class",
                                     "compl",
                                     "concept",
                                     "const",
                                     "consteval",
                                     "constexpr",
                                     "constinit",
                                     "const_cast",
                                     "continue",
                                     "co_await",
                                     "co_return",
                                     "co_yield",
                                     "decltype",
                                     "default",
                                     "delete",
                                     "do",
                                     "double",
                                     "dynamic_cast",
                                     "else",
                                     "enum",
                                     "explicit",
                                     "export",
                                     "extern",
                                     "false",
                                     "float",
                                     "for",
                                     "friend",
                                     "goto",
                                     "if",
                                     "inline",
                                     "int",
                                     "long",
                                     "mutable",
                                     "namespace",
                                     "new",
                                     "noexcept",
                                     "not",
                                     "not_eq",
                                     "nullptr",
                                     "operator",
                                     "or",
                                     "or_eq",
                                     "private",
                                     "protected",
                                     "public",
                                     "register",
                                     "reinterpret_cast",
                                     "requires",
                                     "restrict",
                                     "return",
                                     "short",
                                     "signed",
                                     "sizeof",
                                     "static",
                                     "static_assert",
                                     "static_cast",
                                     "struct",
                                     "switch",
                                     "template",
                                     "this",
                                     "thread_local",
                                     "throw",
                                     "true",
                                     "try",
                                     "typedef",
                                     "typeid",
                                     "typename",
                                     "union",
                                     "unsigned",
                                     "using",
                                     "virtual",
                                     "void",
                                     "volatile",
                                     "wchar_t",
                                     "while",
                                     "xor",
                                     "xor_eq",
                                     "_Alignas",
                                     "_Alignof",
                                     "_Atomic",
                                     "_Bool",
                                     "_Complex",
                                     "_Generic",
                                     "_Imaginary",
                                     "_Noreturn",
                                     "_Static_assert",
                                     "_Thread_local"};

std::string sources_line(const std::vector<Picture> &pictures) {
  std::string line;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    line += i == 0 ? "" : (i + 1 == pictures.size() ? " and " : ", ");
    line += pictures[i].source;
  }
  return line;
}

const char kUsage[] =
    "usage: img2array [--out FILE.cpp] [--header FILE.h] NAME=IN.png [NAME=IN.png ...]";

bool read_file(const std::string &path, std::vector<std::uint8_t> *data, std::string *error) {
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot open " + path + ": " + std::strerror(errno);
    return false;
  }
  // A folder opens like a file but cannot be read as one.
  struct stat st {};
  if (::fstat(::fileno(file), &st) != 0 || S_ISDIR(st.st_mode)) {
    *error = "cannot read " + path + ": " + std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno);
    std::fclose(file);
    return false;
  }
  std::uint8_t buffer[65536];
  std::size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    if (n > kMaxFileBytes - data->size()) {
      *error = path + " is larger than " + std::to_string(kMaxFileBytes >> 20) +
               " MiB (img2array's limit)";
      std::fclose(file);
      return false;
    }
    data->insert(data->end(), buffer, buffer + n);
  }
  const bool failed = std::ferror(file) != 0;
  const int reason = errno;
  std::fclose(file);
  if (failed) {
    *error = "cannot read " + path + ": " + std::strerror(reason);
    return false;
  }
  return true;
}

}  // namespace

std::string decode_png_data(const std::string &path, const std::vector<std::uint8_t> &file,
                            RgbImage *out) {
  *out = RgbImage{};
  std::string error = decode_png(path, file, out);
  if (!error.empty()) *out = RgbImage{};
  return error;
}

std::string read_png(const std::string &path, RgbImage *out) {
  *out = RgbImage{};
  std::vector<std::uint8_t> file;
  std::string error;
  if (!read_file(path, &file, &error)) {
    return error;
  }
  error = decode_png(path, file, out);
  if (!error.empty()) {
    *out = RgbImage{};
  }
  return error;
}

RgbImage cover_square(const RgbImage &src, int side) {
  if (src.width < 1 || src.height < 1 || side < 1 ||
      src.rgb.size() != std::size_t(src.width) * src.height * 3) {
    return {};
  }
  const int shorter = std::min(src.width, src.height);
  const auto xtaps = axis_taps(src.width, shorter, side);
  const auto ytaps = axis_taps(src.height, shorter, side);

  // Rows first: each source row under the crop, summed across into `side` columns.
  const int row_lo = ytaps.front().front().source;
  const int row_hi = ytaps.back().back().source;
  std::vector<std::uint64_t> across(std::size_t(row_hi - row_lo + 1) * side * 3, 0);
  for (int y = row_lo; y <= row_hi; ++y) {
    const std::uint8_t *row = src.rgb.data() + std::size_t(y) * src.width * 3;
    std::uint64_t *sums = across.data() + std::size_t(y - row_lo) * side * 3;
    for (int i = 0; i < side; ++i) {
      for (const Tap &t : xtaps[i]) {
        for (int c = 0; c < 3; ++c) {
          sums[i * 3 + c] += t.weight * row[t.source * 3 + c];
        }
      }
    }
  }

  RgbImage dst;
  dst.width = side;
  dst.height = side;
  dst.rgb.resize(std::size_t(side) * side * 3);
  const std::uint64_t total = 4ull * shorter * shorter;  // (2 * shorter)^2: the weights' sum
  for (int j = 0; j < side; ++j) {
    for (int i = 0; i < side; ++i) {
      for (int c = 0; c < 3; ++c) {
        std::uint64_t sum = 0;
        for (const Tap &t : ytaps[j]) {
          sum += t.weight * across[(std::size_t(t.source - row_lo) * side + i) * 3 + c];
        }
        dst.rgb[(std::size_t(j) * side + i) * 3 + c] =
            static_cast<std::uint8_t>((sum + total / 2) / total);
      }
    }
  }
  return dst;
}

std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const unsigned r5 = (r * 31u + 127) / 255;
  const unsigned g6 = (g * 63u + 127) / 255;
  const unsigned b5 = (b * 31u + 127) / 255;
  return static_cast<std::uint16_t>(r5 << 11 | g6 << 5 | b5);
}

std::vector<std::uint8_t> picture_array(const RgbImage &square) {
  if (square.width != kSide || square.height != kSide ||
      square.rgb.size() != std::size_t(kSide) * kSide * 3) {
    return {};
  }
  std::vector<std::uint8_t> array(std::begin(kHeader), std::end(kHeader));
  array.reserve(kArrayBytes);
  for (std::size_t i = 0; i < std::size_t(kSide) * kSide; ++i) {
    const std::uint16_t word =
        rgb565(square.rgb[i * 3], square.rgb[i * 3 + 1], square.rgb[i * 3 + 2]);
    array.push_back(static_cast<std::uint8_t>(word & 0xFF));
    array.push_back(static_cast<std::uint8_t>(word >> 8));
  }
  return array;
}

bool is_identifier(const std::string &name) {
  const auto letter = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
  };
  if (name.empty() || !letter(name[0])) {
    return false;
  }
  for (char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) {
      return false;
    }
  }
  for (const char *keyword : kKeywords) {
    if (name == keyword) {
      return false;
    }
  }
  return true;
}

std::string render_source(const std::vector<Picture> &pictures) {
  std::string text;
  text += "// Generated by tools/img2array from " + sources_line(pictures) + ".\n";
  text += "// Do not edit: change the source picture and run tools/img2array again.\n";
  text += "//\n";
  text += "// Each array is a picture array: the header 01 10 F0 00 F0 00 01 1B, then 240 x 240\n";
  text += "// RGB565 pixels, the top row first, each pixel's low byte first.\n";
  text += "// clang-format off\n";
  static const char kHex[] = "0123456789ABCDEF";
  for (const Picture &p : pictures) {
    const std::string size = std::to_string(p.array.size());
    text += "\n// " + p.name + ": " + p.source + "\n";
    text += "extern const unsigned char " + p.name + "[" + size + "];\n";
    text += "const unsigned char " + p.name + "[" + size + "] = {\n";
    for (std::size_t i = 0; i < p.array.size(); ++i) {
      text += i % 16 == 0 ? "  " : " ";
      text += "0x";
      text += kHex[p.array[i] >> 4];
      text += kHex[p.array[i] & 0xF];
      text += ',';
      if (i % 16 == 15 || i + 1 == p.array.size()) {
        text += '\n';
      }
    }
    text += "};\n";
  }
  text += "// clang-format on\n";
  return text;
}

std::string render_header(const std::vector<Picture> &pictures) {
  std::string text;
  text += "// Generated by tools/img2array from " + sources_line(pictures) + ".\n";
  text += "// Do not edit: change the source picture and run tools/img2array again.\n";
  text += "#pragma once\n";
  text += "\n";
  text += "// Picture arrays for Paint_DrawImage: the header 01 10 F0 00 F0 00 01 1B, then\n";
  text += "// 240 x 240 RGB565 pixels, the top row first, each pixel's low byte first.\n";
  for (const Picture &p : pictures) {
    text += "extern const unsigned char " + p.name + "[" + std::to_string(p.array.size()) +
            "];  // " + p.source + "\n";
  }
  return text;
}

std::string parse_args(const std::vector<std::string> &args, Options *out) {
  *out = Options{};
  std::set<std::string> names;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      return "";
    }
    if (arg == "--out" || arg == "--header") {
      if (i + 1 == args.size() || args[i + 1].empty()) {
        return arg + " needs a file name";
      }
      (arg == "--out" ? out->out : out->header) = args[++i];
      continue;
    }
    if (arg.size() > 1 && arg[0] == '-') {
      return "unknown option '" + arg + "'";
    }
    const std::size_t eq = arg.find('=');
    if (eq == std::string::npos || eq + 1 == arg.size()) {
      return "expected NAME=IN.png, got '" + arg + "'";
    }
    const std::string name = arg.substr(0, eq);
    if (!is_identifier(name)) {
      return "picture name '" + name + "' is not a C identifier";
    }
    if (!names.insert(name).second) {
      return "picture name '" + name + "' is given twice";
    }
    out->inputs.emplace_back(name, arg.substr(eq + 1));
  }
  if (out->inputs.empty()) {
    return std::string("no pictures given; ") + kUsage;
  }
  if (!out->out.empty() && out->out == out->header) {
    return "--out and --header name the same file '" + out->out + "'";
  }
  return "";
}

std::string write_files_atomically(const std::vector<std::pair<std::string, std::string>> &files) {
  return hostio::write_files_atomic(files);
}

int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  Options options;
  const std::string bad = parse_args(args, &options);
  if (!bad.empty()) {
    err << "img2array: " << bad << "\n";
    return 2;
  }
  if (options.help) {
    out << kUsage << "\n"
        << "Scales and centre-crops each PNG to 240 x 240 and writes it as a picture array\n"
        << "`const unsigned char NAME[" << kArrayBytes << "]` (RGB565, low byte first) in a C++\n"
        << "source; transparent pixels are composited over black.\n"
        << "Limits: input files up to " << (kMaxFileBytes >> 20) << " MiB; pictures up to "
        << kMaxSide << " pixels on a side\nand " << kMaxPixels
        << " pixels in all (4096 x 4096); chunks up to " << (kMaxChunkBytes >> 20)
        << " MiB; libpng's own memory\nup to " << (kMaxLibpngBytes >> 20)
        << " MiB. Anything beyond is refused; one picture needs at most about " << kMaxMemoryMiB
        << " MiB.\n";
    return 0;
  }

  std::vector<Picture> pictures;
  for (const auto &[name, path] : options.inputs) {
    RgbImage image;
    const std::string error = read_png(path, &image);
    if (!error.empty()) {
      err << "img2array: " << error << "\n";
      return 2;
    }
    pictures.push_back({name, path, picture_array(cover_square(image, kSide))});
  }

  const std::string source = render_source(pictures);
  std::vector<std::pair<std::string, std::string>> files;
  if (!options.out.empty()) {
    files.emplace_back(options.out, source);
  }
  if (!options.header.empty()) {
    files.emplace_back(options.header, render_header(pictures));
  }
  const std::string error = write_files_atomically(files);
  if (!error.empty()) {
    err << "img2array: " << error << "\n";
    return 2;
  }
  if (options.out.empty()) {
    out << source;
  }
  return 0;
}

}  // namespace img2array
