#include "host_printf.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <utility>

#include "board/run_end.h"

namespace sim::sdk {

namespace {

// Widths up to this are formatted with their conversion; a wider one is padded here.
constexpr int kHeldWidth = 4096;
// Precisions up to this are formatted with their conversion. It lies past every digit a binary
// floating-point value has (a long double's exact expansion ends within 16,445 places after the
// point), so a larger one only adds zeros, all in one place, which are added here.
constexpr int kHeldPrecision = 17000;

// The text as it is formatted, handed on a piece at a time.
class Pieces {
 public:
  Pieces(const std::function<void(std::string_view)> &sink, std::size_t piece)
      : sink_(sink), piece_(std::clamp<std::size_t>(piece, 1, kPrintPiece)) {}

  // False, with errno EOVERFLOW and nothing taken, once the count would pass INT_MAX.
  bool put(const char *p, std::size_t n) {
    if (!counts(n)) return false;
    while (n > 0) {
      const std::size_t take = std::min(n, piece_ - used_);
      std::memcpy(buffer_ + used_, p, take);
      used_ += take;
      p += take;
      n -= take;
      if (used_ == piece_) flush();
    }
    return true;
  }
  bool put(std::string_view s) { return put(s.data(), s.size()); }
  bool fill(char c, std::uint64_t n) {
    if (!counts(n)) return false;
    while (n > 0) {
      const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, piece_ - used_));
      std::memset(buffer_ + used_, c, take);
      used_ += take;
      n -= take;
      if (used_ == piece_) flush();
    }
    return true;
  }
  void flush() {
    if (used_ == 0) return;
    const std::size_t n = used_;
    used_ = 0;
    sink_(std::string_view(buffer_, n));
  }
  std::uint64_t count() const { return count_; }

 private:
  bool counts(std::uint64_t n) {
    if (n > static_cast<std::uint64_t>(INT_MAX) - count_) {
      errno = EOVERFLOW;
      return false;
    }
    count_ += n;
    return true;
  }

  const std::function<void(std::string_view)> &sink_;
  std::size_t piece_;
  char buffer_[kPrintPiece];
  std::size_t used_ = 0;
  std::uint64_t count_ = 0;
};

enum class Length { none, hh, h, l, ll, L, j, z, t };

// What a conversion takes from the arguments, widened: integers are passed on as long long.
enum class Kind {
  signed_int,
  unsigned_int,
  floating,
  long_floating,
  character,
  wide_character,
  pointer,
  none
};

struct Value {
  long long i = 0;
  unsigned long long u = 0;
  double d = 0;
  long double ld = 0;
  const void *p = nullptr;
};

struct Spec {
  std::string flags;  // as written, in order ("-", "+", " ", "#", "0", "'", "I")
  bool left = false;  // '-', or a negative '*' width
  int width = 0;
  int precision = -1;  // -1: none
  Length length = Length::none;
  char conversion = 0;
};

// Where `longer` is `shorter` with one byte put in: the first place it can go, and the byte.
std::optional<std::pair<std::size_t, char>> insertion(std::string_view shorter,
                                                      std::string_view longer) {
  if (longer.size() != shorter.size() + 1) return std::nullopt;
  std::size_t at = 0;
  while (at < shorter.size() && shorter[at] == longer[at]) ++at;
  if (longer.substr(at + 1) != shorter.substr(at)) return std::nullopt;
  return std::make_pair(at, longer[at]);
}

// A run of one byte put into a conversion's text at a place.
struct Run {
  std::size_t at = 0;
  char c = ' ';
  std::uint64_t n = 0;
};

class Formatter {
 public:
  Formatter(const std::function<void(std::string_view)> &sink, std::size_t piece, va_list args)
      : out_(sink, piece) {
    va_copy(args_, args);
  }
  ~Formatter() { va_end(args_); }
  Formatter(const Formatter &) = delete;
  Formatter &operator=(const Formatter &) = delete;

  int run(const char *format) {
    const bool done = walk(format);
    out_.flush();
    return done ? static_cast<int>(out_.count()) : -1;
  }

 private:
  bool walk(const char *p) {
    while (*p != '\0') {
      const char *percent = std::strchr(p, '%');
      if (percent == nullptr) return out_.put(p, std::strlen(p));
      if (!out_.put(p, static_cast<std::size_t>(percent - p))) return false;
      p = percent + 1;
      Spec s;
      if (!parse(p, s)) return false;
      if (s.conversion == '\0') {
        // The format ends inside a conversion: as the C library, what came before it stands.
        errno = EINVAL;
        return false;
      }
      ++p;
      if (!convert(s, percent, p)) return false;
    }
    return true;
  }

  static void refuse_positional(const char *p) {
    const char *q = p;
    while (*q >= '0' && *q <= '9') ++q;
    if (q > p && *q == '$') {
      end_run(
          Panic{"printf: positional arguments (%1$d) are not supported: the board's printf "
                "has none"});
    }
  }

  // A number written in the format, or none (errno EOVERFLOW) past INT_MAX.
  static bool digits(const char *&p, int &value) {
    long long v = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
      v = v * 10 + (*p - '0');
      if (v > INT_MAX) {
        errno = EOVERFLOW;
        return false;
      }
    }
    value = static_cast<int>(v);
    return true;
  }

  // Reads flags, width, precision and length from p, up to the conversion (left at *p).
  bool parse(const char *&p, Spec &s) {
    refuse_positional(p);
    for (; *p != '\0' && std::strchr("-+ #0'I", *p) != nullptr; ++p) {
      if (s.flags.find(*p) == std::string::npos) s.flags += *p;
      if (*p == '-') s.left = true;
    }
    if (*p == '*') {
      refuse_positional(++p);
      const int w = va_arg(args_, int);
      if (w == INT_MIN) {
        errno = EOVERFLOW;
        return false;
      }
      s.left = s.left || w < 0;
      s.width = w < 0 ? -w : w;
    } else if (!digits(p, s.width)) {
      return false;
    }
    if (*p == '.') {
      ++p;
      if (*p == '*') {
        refuse_positional(++p);
        const int pr = va_arg(args_, int);
        s.precision = pr < 0 ? -1 : pr;
      } else if (!digits(p, s.precision)) {
        return false;
      }
    }
    switch (*p) {
      case 'h':
        s.length = p[1] == 'h' ? Length::hh : Length::h;
        p += p[1] == 'h' ? 2 : 1;
        break;
      case 'l':
        s.length = p[1] == 'l' ? Length::ll : Length::l;
        p += p[1] == 'l' ? 2 : 1;
        break;
      case 'q':
        s.length = Length::ll;
        ++p;
        break;
      case 'L':
        s.length = Length::L;
        ++p;
        break;
      case 'j':
        s.length = Length::j;
        ++p;
        break;
      case 'z':
      case 'Z':
        s.length = Length::z;
        ++p;
        break;
      case 't':
        s.length = Length::t;
        ++p;
        break;
      default:
        break;
    }
    s.conversion = *p;
    return true;
  }

  long long signed_argument(Length length) {
    switch (length) {
      case Length::hh:
        return static_cast<signed char>(va_arg(args_, int));
      case Length::h:
        return static_cast<short>(va_arg(args_, int));
      case Length::l:
        return va_arg(args_, long);
      case Length::ll:
      case Length::L:
        return va_arg(args_, long long);
      case Length::j:
        return va_arg(args_, std::intmax_t);
      case Length::z:
        return static_cast<long long>(va_arg(args_, std::size_t));
      case Length::t:
        return va_arg(args_, std::ptrdiff_t);
      case Length::none:
        break;
    }
    return va_arg(args_, int);
  }

  unsigned long long unsigned_argument(Length length) {
    switch (length) {
      case Length::hh:
        return static_cast<unsigned char>(va_arg(args_, unsigned));
      case Length::h:
        return static_cast<unsigned short>(va_arg(args_, unsigned));
      case Length::l:
        return va_arg(args_, unsigned long);
      case Length::ll:
      case Length::L:
        return va_arg(args_, unsigned long long);
      case Length::j:
        return va_arg(args_, std::uintmax_t);
      case Length::z:
        return va_arg(args_, std::size_t);
      case Length::t:
        return static_cast<unsigned long long>(va_arg(args_, std::ptrdiff_t));
      case Length::none:
        break;
    }
    return va_arg(args_, unsigned);
  }

  void store_count(Length length) {
    const std::uint64_t n = out_.count();
    switch (length) {
      case Length::hh:
        *va_arg(args_, signed char *) = static_cast<signed char>(n);
        return;
      case Length::h:
        *va_arg(args_, short *) = static_cast<short>(n);
        return;
      case Length::l:
        *va_arg(args_, long *) = static_cast<long>(n);
        return;
      case Length::ll:
      case Length::L:
        *va_arg(args_, long long *) = static_cast<long long>(n);
        return;
      case Length::j:
        *va_arg(args_, std::intmax_t *) = static_cast<std::intmax_t>(n);
        return;
      case Length::z:
        *va_arg(args_, std::size_t *) = static_cast<std::size_t>(n);
        return;
      case Length::t:
        *va_arg(args_, std::ptrdiff_t *) = static_cast<std::ptrdiff_t>(n);
        return;
      case Length::none:
        break;
    }
    *va_arg(args_, int *) = static_cast<int>(n);
  }

  // One conversion; `from` is its '%', `to` just past it.
  bool convert(const Spec &s, const char *from, const char *to) {
    Value v;
    switch (s.conversion) {
      case '%':
        return out_.put("%", 1);
      case 'n':
        store_count(s.length);
        return true;
      case 'd':
      case 'i':
        v.i = signed_argument(s.length);
        return value(s, Kind::signed_int, v);
      case 'u':
      case 'o':
      case 'x':
      case 'X':
      case 'b':
      case 'B':
        v.u = unsigned_argument(s.length);
        return value(s, Kind::unsigned_int, v);
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (s.length == Length::L) {
          v.ld = va_arg(args_, long double);
          return value(s, Kind::long_floating, v);
        }
        v.d = va_arg(args_, double);
        return value(s, Kind::floating, v);
      case 'c':
      case 'C':
        if (s.conversion == 'C' || s.length == Length::l) {
          v.u = static_cast<std::wint_t>(va_arg(args_, std::wint_t));
          return value(s, Kind::wide_character, v);
        }
        v.i = va_arg(args_, int);
        return value(s, Kind::character, v);
      case 's':
      case 'S':
        if (s.conversion == 'S' || s.length == Length::l) {
          return wide_string(s, va_arg(args_, const wchar_t *));
        }
        return string(s, va_arg(args_, const char *));
      case 'p':
        v.p = va_arg(args_, const void *);
        return value(s, Kind::pointer, v);
      case 'm':
        return value(s, Kind::none, v);
      default:
        // Not a conversion: the C library prints it as it stands.
        return out_.put(from, static_cast<std::size_t>(to - from));
    }
  }

  // The conversion alone, formatted by the C library with the given width and precision (both
  // small enough to hold).
  bool format_one(std::string &into, const Spec &s, Kind kind, const Value &v, int width,
                  int precision) {
    std::string spec = "%" + s.flags;
    if (width > 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    if (kind == Kind::signed_int || kind == Kind::unsigned_int) spec += "ll";
    if (kind == Kind::long_floating) spec += "L";
    if (kind == Kind::wide_character) spec += "l";
    spec += s.conversion;
    const auto format = [&](char *buffer, std::size_t size) {
      switch (kind) {
        case Kind::signed_int:
          return std::snprintf(buffer, size, spec.c_str(), v.i);
        case Kind::unsigned_int:
          return std::snprintf(buffer, size, spec.c_str(), v.u);
        case Kind::floating:
          return std::snprintf(buffer, size, spec.c_str(), v.d);
        case Kind::long_floating:
          return std::snprintf(buffer, size, spec.c_str(), v.ld);
        case Kind::character:
          return std::snprintf(buffer, size, spec.c_str(), static_cast<int>(v.i));
        case Kind::wide_character:
          return std::snprintf(buffer, size, spec.c_str(), static_cast<std::wint_t>(v.u));
        case Kind::pointer:
          return std::snprintf(buffer, size, spec.c_str(), v.p);
        case Kind::none:
          break;
      }
      return std::snprintf(buffer, size, spec.c_str(), 0);
    };
    into.resize(std::max<std::size_t>(into.capacity(), 256));
    int n = format(into.data(), into.size() + 1);
    if (n < 0) return false;
    if (static_cast<std::size_t>(n) > into.size()) {
      into.resize(static_cast<std::size_t>(n));
      n = format(into.data(), into.size() + 1);
      if (n < 0) return false;
    }
    into.resize(static_cast<std::size_t>(n));
    return true;
  }

  [[noreturn]] static void cannot(const Spec &s) {
    end_run(Panic{std::string("printf: lcdsim cannot format %") + s.conversion +
                  " with a width of " + std::to_string(s.width) + " and a precision of " +
                  std::to_string(s.precision) + " in pieces"});
  }

  // A numeric or character conversion: formatted with its width and precision held to what fits,
  // the rest added as the runs of zeros and padding it stands for.
  bool value(const Spec &s, Kind kind, const Value &v) {
    const bool wide = s.width > kHeldWidth;
    const bool long_precision = s.precision > kHeldPrecision;
    const int width = wide ? 0 : s.width;
    const int precision = long_precision ? kHeldPrecision : s.precision;
    if (!format_one(body_, s, kind, v, width, precision)) return false;
    Run zeros;
    if (long_precision) {
      // One more place of precision shows where the zeros go (none, for a %g or an infinity).
      if (!format_one(other_, s, kind, v, width, kHeldPrecision + 1)) return false;
      if (other_ != body_) {
        const auto at = insertion(body_, other_);
        if (!at) cannot(s);
        zeros = {at->first, at->second, static_cast<std::uint64_t>(s.precision - kHeldPrecision)};
      }
    }
    Run pad;
    const std::uint64_t length = body_.size() + zeros.n;
    if (wide && static_cast<std::uint64_t>(s.width) > length) {
      // One byte of padding shows what pads and where: spaces in front, zeros after the sign
      // and prefix, spaces behind.
      if (!format_one(other_, s, kind, v, static_cast<int>(body_.size() + 1), precision)) {
        return false;
      }
      const auto at = insertion(body_, other_);
      if (!at) cannot(s);
      pad = {s.left ? body_.size() : at->first, at->second, s.width - length};
    }
    // At one place, padding comes before the zeros unless it pads on the right.
    const bool pad_first = pad.at < zeros.at || (pad.at == zeros.at && !s.left);
    const Run &first = pad_first ? pad : zeros;
    const Run &second = pad_first ? zeros : pad;
    const std::string_view text = body_;
    return out_.put(text.substr(0, first.at)) && out_.fill(first.c, first.n) &&
           out_.put(text.substr(first.at, second.at - first.at)) && out_.fill(second.c, second.n) &&
           out_.put(text.substr(second.at));
  }

  bool padded(const Spec &s, std::uint64_t length, bool before) {
    const std::uint64_t width = static_cast<std::uint64_t>(s.width);
    if (s.left == before || width <= length) return true;
    return out_.fill(' ', width - length);
  }

  // Straight from the firmware's memory, however long.
  bool string(const Spec &s, const char *text) {
    if (text == nullptr) text = s.precision < 0 || s.precision >= 6 ? "(null)" : "";
    const std::size_t length =
        s.precision >= 0 ? strnlen(text, static_cast<std::size_t>(s.precision)) : std::strlen(text);
    return padded(s, length, true) && out_.put(text, length) && padded(s, length, false);
  }

  // Converted a character at a time, the precision counting bytes of the multibyte form.
  bool wide_string(const Spec &s, const wchar_t *text) {
    if (text == nullptr) return string(s, nullptr);
    const auto each = [&](auto &&take) {
      std::mbstate_t state{};
      char bytes[MB_LEN_MAX];
      std::uint64_t length = 0;
      for (const wchar_t *w = text; *w != L'\0'; ++w) {
        const std::size_t n = std::wcrtomb(bytes, *w, &state);
        if (n == static_cast<std::size_t>(-1)) return std::optional<std::uint64_t>();
        if (s.precision >= 0 && length + n > static_cast<std::uint64_t>(s.precision)) break;
        length += n;
        if (!take(bytes, n)) return std::optional<std::uint64_t>();
      }
      return std::optional<std::uint64_t>(length);
    };
    const std::optional<std::uint64_t> length =
        each([](const char *, std::size_t) { return true; });
    if (!length) {
      errno = EILSEQ;
      return false;
    }
    return padded(s, *length, true) &&
           each([&](const char *bytes, std::size_t n) { return out_.put(bytes, n); }) &&
           padded(s, *length, false);
  }

  Pieces out_;
  va_list args_;
  std::string body_;
  std::string other_;
};

}  // namespace

int format_in_pieces(const std::function<void(std::string_view)> &sink, std::size_t piece,
                     const char *format, va_list args) {
  Formatter formatter(sink, piece, args);
  return formatter.run(format);
}

}  // namespace sim::sdk
