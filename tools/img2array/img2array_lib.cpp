#include "img2array_lib.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <optional>
#include <set>

#include <sys/stat.h>

#include "atomic_file.h"
#include "png_read.h"
#include "quoting.h"

namespace img2array {
namespace {

// ---- Scaling ---------------------------------------------------------------------------------

struct Tap {
  int source;
  std::uint64_t weight;
};

// The source pixels under each of `count` output pixels along one axis of length `length`, at
// a scale of `scale_out` output pixels to `scale_in` source pixels, cropped around the centre.
// In units where a source pixel is 2 * scale_out long and an output pixel 2 * scale_in long,
// every boundary is an integer, including the centred crop's start of
// length * scale_out - count * scale_in, so the weights are exact.
std::vector<std::vector<Tap>> axis_taps(int length, int count, int scale_out, int scale_in) {
  const std::uint64_t source_unit = 2ull * scale_out;
  const std::uint64_t output_unit = 2ull * scale_in;
  const std::uint64_t start = std::uint64_t(length) * scale_out - std::uint64_t(count) * scale_in;
  std::vector<std::vector<Tap>> taps(count);
  for (int i = 0; i < count; ++i) {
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
    "usage: img2array [--out FILE.cpp] [--header FILE.h] [--size WxH] NAME=IN.png "
    "[NAME=IN.png ...]";

// "W x H" from "WxH", each 1 to kMaxSide.
bool parse_size(const std::string &text, int *width, int *height) {
  const std::size_t x = text.find('x');
  if (x == std::string::npos) return false;
  const auto number = [](const std::string &digits, int *value) {
    if (digits.empty() || digits.size() > 4 ||
        digits.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    *value = std::stoi(digits);
    return *value >= 1 && *value <= kMaxSide;
  };
  return number(text.substr(0, x), width) && number(text.substr(x + 1), height);
}

struct FileId {
  dev_t dev;
  ino_t ino;
};

std::optional<FileId> file_id(const std::string &path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileId{info.st_dev, info.st_ino};
}

}  // namespace

hostio::RgbImage cover(const hostio::RgbImage &src, int out_width, int out_height) {
  if (src.width < 1 || src.height < 1 || out_width < 1 || out_height < 1 ||
      src.rgb.size() != std::size_t(src.width) * src.height * 3) {
    return {};
  }
  // The reader's sides stay far below INT_MAX.
  const int width = static_cast<int>(src.width), height = static_cast<int>(src.height);
  // The larger of the two scales covers the output: out_width / width or out_height / height.
  const bool by_width = std::uint64_t(out_width) * height >= std::uint64_t(out_height) * width;
  const int scale_out = by_width ? out_width : out_height;
  const int scale_in = by_width ? width : height;
  const auto xtaps = axis_taps(width, out_width, scale_out, scale_in);
  const auto ytaps = axis_taps(height, out_height, scale_out, scale_in);

  // Rows first: each source row under the crop, summed across into `out_width` columns.
  const int row_lo = ytaps.front().front().source;
  const int row_hi = ytaps.back().back().source;
  const std::size_t stride = std::size_t(out_width) * 3;
  std::vector<std::uint64_t> across(std::size_t(row_hi - row_lo + 1) * stride, 0);
  for (int y = row_lo; y <= row_hi; ++y) {
    const std::uint8_t *row = src.rgb.data() + std::size_t(y) * src.width * 3;
    std::uint64_t *sums = across.data() + std::size_t(y - row_lo) * stride;
    for (int i = 0; i < out_width; ++i) {
      for (const Tap &t : xtaps[i]) {
        for (int c = 0; c < 3; ++c) {
          sums[i * 3 + c] += t.weight * row[t.source * 3 + c];
        }
      }
    }
  }

  hostio::RgbImage dst(static_cast<unsigned>(out_width), static_cast<unsigned>(out_height));
  // (2 * scale_in)^2: the weights' sum
  const std::uint64_t total = 4ull * scale_in * scale_in;
  for (int j = 0; j < out_height; ++j) {
    for (int i = 0; i < out_width; ++i) {
      for (int c = 0; c < 3; ++c) {
        std::uint64_t sum = 0;
        for (const Tap &t : ytaps[j]) {
          sum += t.weight * across[std::size_t(t.source - row_lo) * stride + i * 3 + c];
        }
        dst.rgb[(std::size_t(j) * out_width + i) * 3 + c] =
            static_cast<std::uint8_t>((sum + total / 2) / total);
      }
    }
  }
  return dst;
}

hostio::RgbImage cover_square(const hostio::RgbImage &src, int side) {
  return cover(src, side, side);
}

std::uint16_t rgb565(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  const unsigned r5 = (r * 31u + 127) / 255;
  const unsigned g6 = (g * 63u + 127) / 255;
  const unsigned b5 = (b * 31u + 127) / 255;
  return static_cast<std::uint16_t>(r5 << 11 | g6 << 5 | b5);
}

std::vector<std::uint8_t> array_header(int width, int height) {
  return {0x01,
          0x10,
          static_cast<std::uint8_t>(width & 0xFF),
          static_cast<std::uint8_t>(width >> 8 & 0xFF),
          static_cast<std::uint8_t>(height & 0xFF),
          static_cast<std::uint8_t>(height >> 8 & 0xFF),
          0x01,
          0x1B};
}

std::vector<std::uint8_t> picture_array(const hostio::RgbImage &picture) {
  if (picture.width < 1 || picture.height < 1 || picture.width > unsigned{kMaxSide} ||
      picture.height > unsigned{kMaxSide} ||
      picture.rgb.size() != std::size_t(picture.width) * picture.height * 3) {
    return {};
  }
  const int width = static_cast<int>(picture.width), height = static_cast<int>(picture.height);
  std::vector<std::uint8_t> array = array_header(width, height);
  array.reserve(array_bytes(width, height));
  for (std::size_t i = 0; i < std::size_t(width) * height; ++i) {
    const std::uint16_t word =
        rgb565(picture.rgb[i * 3], picture.rgb[i * 3 + 1], picture.rgb[i * 3 + 2]);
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
  text += "// Each array is a picture array: an 8-byte header (01 10, the width and the height\n";
  text +=
      "// low byte first, 01 1B), then the RGB565 pixels, the top row first, each pixel's low\n";
  text += "// byte first. Paint_DrawImage takes the pixels: pass NAME + 8 with the size.\n";
  text += "// clang-format off\n";
  static const char kHex[] = "0123456789ABCDEF";
  for (const Picture &p : pictures) {
    const std::string size = std::to_string(p.array.size());
    text += "\n// " + p.name + ": " + p.source + ", " + std::to_string(p.width) + " x " +
            std::to_string(p.height) + "\n";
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
  text += "// Picture arrays for Paint_DrawImage: an 8-byte header (01 10, the width and the\n";
  text += "// height low byte first, 01 1B), then the RGB565 pixels, the top row first, each\n";
  text += "// pixel's low byte first. Paint_DrawImage takes the pixels: pass NAME + 8.\n";
  for (const Picture &p : pictures) {
    text += "extern const unsigned char " + p.name + "[" + std::to_string(p.array.size()) +
            "];  // " + p.source + ", " + std::to_string(p.width) + " x " +
            std::to_string(p.height) + "\n";
  }
  return text;
}

std::string parse_args(const std::vector<std::string> &args, Options *out) {
  *out = Options{};
  std::set<std::string> names;
  std::set<std::string> given;  // options that take a value: each at most once
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out->help = true;
      return "";
    }
    if (arg == "--out" || arg == "--header" || arg == "--size") {
      if (i + 1 == args.size() || args[i + 1].empty()) {
        return arg + (arg == "--size" ? " needs a size, WxH" : " needs a file name");
      }
      // A second one would silently win over the first.
      if (!given.insert(arg).second) {
        return arg + " is given twice";
      }
      const std::string &value = args[++i];
      if (arg == "--size") {
        if (!parse_size(value, &out->width, &out->height)) {
          return "--size '" + value + "' is not WxH with each 1 to " + std::to_string(kMaxSide);
        }
      } else {
        (arg == "--out" ? out->out : out->header) = value;
      }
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

std::string output_is_input(const Options &options) {
  for (const std::string *output : {&options.out, &options.header}) {
    if (output->empty()) continue;
    const std::optional<FileId> target = file_id(*output);
    for (const auto &input : options.inputs) {
      const std::optional<FileId> source = file_id(input.second);
      const bool same =
          input.second == *output ||
          (target && source && target->dev == source->dev && target->ino == source->ino);
      if (same) {
        return std::string(output == &options.out ? "--out" : "--header") +
               " names the input picture '" + input.second + "'";
      }
    }
  }
  return "";
}

std::string write_files_atomically(const std::vector<std::pair<std::string, std::string>> &files) {
  return hostio::write_files_atomic(files);
}

int run(const std::vector<std::string> &args, std::ostream &out, std::ostream &err) {
  // Paths and arguments come from the user: a message stays one printable line.
  const auto refuse = [&err](const std::string &message) {
    err << "img2array: " << hostio::escaped(message) << "\n";
    return 2;
  };
  Options options;
  const std::string bad = parse_args(args, &options);
  if (!bad.empty()) {
    return refuse(bad);
  }
  if (options.help) {
    out << kUsage << "\n"
        << "Scales and centre-crops each PNG to 240 x 240 (or --size WxH, each 1 to " << kMaxSide
        << ")\nand writes it as a picture array `const unsigned char NAME[" << kArrayBytes
        << "]` (for 240 x 240)\nin a C++ source: an 8-byte header, then the RGB565 pixels, low "
           "byte first, which\nPaint_DrawImage takes (pass NAME + 8 and the size). Transparent "
           "pixels are\ncomposited over black.\n"
        << "Limits: input files up to " << (hostio::kPngMaxFileBytes >> 20)
        << " MiB; pictures up to " << hostio::kPngMaxSide << " pixels on a side\nand "
        << hostio::kPngMaxPixels << " pixels in all (4096 x 4096); chunks up to "
        << (hostio::kPngMaxChunkBytes >> 20) << " MiB; libpng's own memory\nup to "
        << (hostio::kPngMaxLibpngBytes >> 20)
        << " MiB. Anything beyond is refused; img2array needs at most about "
        << hostio::kPngMaxMemoryMiB << " MiB\nhowever many pictures it converts.\n";
    return 0;
  }
  if (const std::string clash = output_is_input(options); !clash.empty()) {
    return refuse(clash);
  }

  std::vector<Picture> pictures;
  for (const auto &[name, path] : options.inputs) {
    // Only the array outlives this step: the decoded picture goes before the next is read.
    std::vector<std::uint8_t> array;
    {
      hostio::RgbImage image;
      const std::string error = hostio::read_png(path, &image, "img2array");
      if (!error.empty()) {
        return refuse(error);
      }
      array = picture_array(cover(image, options.width, options.height));
    }
    pictures.push_back({name, path, std::move(array), options.width, options.height});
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
    return refuse(error);
  }
  if (options.out.empty()) {
    out << source;
  }
  return 0;
}

}  // namespace img2array
