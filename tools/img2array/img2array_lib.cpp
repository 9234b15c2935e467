#include "img2array_lib.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <set>

#include "atomic_file.h"
#include "png_read.h"

namespace img2array {
namespace {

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

}  // namespace

hostio::RgbImage cover_square(const hostio::RgbImage &src, int side) {
  if (src.width < 1 || src.height < 1 || side < 1 ||
      src.rgb.size() != std::size_t(src.width) * src.height * 3) {
    return {};
  }
  // The reader's sides stay far below INT_MAX.
  const int width = static_cast<int>(src.width), height = static_cast<int>(src.height);
  const int shorter = std::min(width, height);
  const auto xtaps = axis_taps(width, shorter, side);
  const auto ytaps = axis_taps(height, shorter, side);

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

  hostio::RgbImage dst(static_cast<unsigned>(side), static_cast<unsigned>(side));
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

std::vector<std::uint8_t> picture_array(const hostio::RgbImage &square) {
  if (square.width != unsigned{kSide} || square.height != unsigned{kSide} ||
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
        << "Limits: input files up to " << (hostio::kPngMaxFileBytes >> 20)
        << " MiB; pictures up to " << hostio::kPngMaxSide << " pixels on a side\nand "
        << hostio::kPngMaxPixels << " pixels in all (4096 x 4096); chunks up to "
        << (hostio::kPngMaxChunkBytes >> 20) << " MiB; libpng's own memory\nup to "
        << (hostio::kPngMaxLibpngBytes >> 20)
        << " MiB. Anything beyond is refused; one picture needs at most about "
        << hostio::kPngMaxMemoryMiB << " MiB.\n";
    return 0;
  }

  std::vector<Picture> pictures;
  for (const auto &[name, path] : options.inputs) {
    hostio::RgbImage image;
    const std::string error = hostio::read_png(path, &image, "img2array");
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
