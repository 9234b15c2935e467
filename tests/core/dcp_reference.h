// What the RP2350's double coprocessor gives, worked out with the host's IEEE-754 doubles and
// floats: subnormal inputs read as zeros of their sign, results rounded to nearest even with an
// unbounded exponent and flushed to zero of their sign below the normal range, a NaN input comes
// out quieted (the first operand's when both are NaN), an invalid operation gives the default NaN
// 0xfff8000000000000 (float 0xffc00000). The host's own rounding does the arithmetic; operands
// are scaled by powers of two (exactly) where the host would otherwise round a tiny result
// gradually.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace dcpref {

inline double d(std::uint64_t u) {
  double v;
  std::memcpy(&v, &u, sizeof v);
  return v;
}
inline std::uint64_t u(double v) {
  std::uint64_t r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}
inline float f(std::uint32_t x) {
  float v;
  std::memcpy(&v, &x, sizeof v);
  return v;
}
inline std::uint32_t uf(float v) {
  std::uint32_t r;
  std::memcpy(&r, &v, sizeof r);
  return r;
}

constexpr std::uint64_t kDefaultNan = 0xfff8000000000000ull;
constexpr std::uint32_t kDefaultNanF = 0xffc00000u;

inline bool is_nan(std::uint64_t x) {
  return (x & 0x7fffffffffffffffull) > 0x7ff0000000000000ull;
}
inline bool is_nan_f(std::uint32_t x) {
  return (x & 0x7fffffffu) > 0x7f800000u;
}
inline std::uint64_t quiet(std::uint64_t x) {
  return x | 0x0008000000000000ull;
}
// Subnormals read as zeros of their sign.
inline double daz(std::uint64_t x) {
  if ((x & 0x7ff0000000000000ull) == 0) return d(x & 0x8000000000000000ull);
  return d(x);
}
inline float daz_f(std::uint32_t x) {
  if ((x & 0x7f800000u) == 0) return f(x & 0x80000000u);
  return f(x);
}

// r = s x 2^-k with s the host's correctly rounded result of the scaled operation (normal):
// zero of its sign when below the normal range after rounding, r otherwise.
inline std::uint64_t unscale(double s, int k) {
  if (s == 0 || std::isinf(s) || std::isnan(s)) return u(s);
  int e = 0;
  std::frexp(s, &e);  // s = m x 2^e, 0.5 <= |m| < 1
  if (e - 1 - k < -1022) return u(std::copysign(0.0, s));
  if (e - 1 - k > 1023) return u(std::copysign(std::numeric_limits<double>::infinity(), s));
  return u(std::ldexp(s, -k));
}

// The NaN rules before the arithmetic: a NaN operand (x first), else nothing.
inline bool nan_in(std::uint64_t x, std::uint64_t y, std::uint64_t &r) {
  if (is_nan(x)) {
    r = quiet(x);
    return true;
  }
  if (is_nan(y)) {
    r = quiet(y);
    return true;
  }
  return false;
}
inline std::uint64_t nan_out(double r) {
  return std::isnan(r) ? kDefaultNan : u(r);
}

inline std::uint64_t add(std::uint64_t x, std::uint64_t y) {
  std::uint64_t r;
  if (nan_in(x, y, r)) return r;
  const double s = daz(x) + daz(y);
  // A sum of normals below the normal range is exact: only the flush applies.
  if (s != 0 && std::fabs(s) < std::numeric_limits<double>::min()) {
    return u(std::copysign(0.0, s));
  }
  return nan_out(s);
}
inline std::uint64_t sub(std::uint64_t x, std::uint64_t y) {
  std::uint64_t r;
  if (nan_in(x, y, r)) return r;
  return add(x, y ^ 0x8000000000000000ull);
}

// A scale that brings |v| near 1, for scaling an operand before a product or a quotient.
inline int scale_of(double v) {
  int e = 0;
  std::frexp(v, &e);
  return -e;
}

inline std::uint64_t mul(std::uint64_t x, std::uint64_t y) {
  std::uint64_t r;
  if (nan_in(x, y, r)) return r;
  const double a = daz(x), b = daz(y);
  if (a == 0 || b == 0 || std::isinf(a) || std::isinf(b)) return nan_out(a * b);
  const int ka = scale_of(a), kb = scale_of(b);
  return unscale(std::ldexp(a, ka) * std::ldexp(b, kb), ka + kb);
}

inline std::uint64_t div(std::uint64_t x, std::uint64_t y) {
  std::uint64_t r;
  if (nan_in(x, y, r)) return r;
  const double a = daz(x), b = daz(y);
  if (a == 0 || b == 0 || std::isinf(a) || std::isinf(b)) return nan_out(a / b);
  const int ka = scale_of(a), kb = scale_of(b);
  return unscale(std::ldexp(a, ka) / std::ldexp(b, kb), ka - kb);
}

inline std::uint64_t sqrt(std::uint64_t x) {
  if (is_nan(x)) return quiet(x);
  return nan_out(std::sqrt(daz(x)));
}

// -1, 0, 1, or 2 for unordered.
inline int cmp(std::uint64_t x, std::uint64_t y) {
  if (is_nan(x) || is_nan(y)) return 2;
  const double a = daz(x), b = daz(y);
  return a < b ? -1 : a > b ? 1 : 0;
}

// Truncating conversions: saturating, a NaN as an infinity of its sign.
inline std::int32_t d2iz(std::uint64_t x) {
  const double a = is_nan(x) ? std::copysign(INFINITY, d(x)) : daz(x);
  if (a >= 2147483647.0) return 2147483647;
  if (a <= -2147483648.0) return -2147483647 - 1;
  return static_cast<std::int32_t>(a);
}
inline std::uint32_t d2uiz(std::uint64_t x) {
  const double a = is_nan(x) ? std::copysign(INFINITY, d(x)) : daz(x);
  if (a >= 4294967295.0) return 4294967295u;
  if (a <= 0) return 0;
  return static_cast<std::uint32_t>(a);
}

inline std::uint32_t d2f(std::uint64_t x) {
  if (is_nan(x))
    return static_cast<std::uint32_t>(x >> 63) << 31 | 0x7fc00000u |
           static_cast<std::uint32_t>((x >> 29) & 0x7fffff);
  const double a = daz(x);
  if (a == 0 || std::isinf(a)) return uf(static_cast<float>(a));
  // Scale near 1 so that the host's float rounding is the unbounded one, then check the range.
  const int k = scale_of(a);
  const float s = static_cast<float>(std::ldexp(a, k));
  int e = 0;
  std::frexp(s, &e);
  if (e - 1 - k < -126) return uf(std::copysign(0.0f, s));
  if (e - 1 - k > 127) return uf(std::copysign(INFINITY, s));
  return uf(std::ldexp(s, -k));
}

inline std::uint64_t f2d(std::uint32_t x) {
  if (is_nan_f(x)) {
    return quiet(std::uint64_t{x >> 31} << 63 | 0x7ff0000000000000ull |
                 std::uint64_t{x & 0x7fffff} << 29);
  }
  return u(static_cast<double>(daz_f(x)));
}

// Single precision: the operation in double (exact for sums and products of floats that fit,
// correctly rounded otherwise, which rounds to float as the single operation would), then to
// float under the chip's rules.
inline std::uint32_t fresult(std::uint32_t x, std::uint32_t y, double r) {
  if (is_nan_f(x)) return x | 0x00400000u;
  if (is_nan_f(y)) return y | 0x00400000u;
  if (std::isnan(r)) return kDefaultNanF;
  return d2f(u(r));
}
inline std::uint32_t fadd(std::uint32_t x, std::uint32_t y) {
  // Far-apart operands: the double sum is rounded once; the float rounding of it is still right.
  return fresult(x, y, static_cast<double>(daz_f(x)) + daz_f(y));
}
inline std::uint32_t fsub(std::uint32_t x, std::uint32_t y) {
  return fresult(x, y, static_cast<double>(daz_f(x)) - daz_f(y));
}
inline std::uint32_t fmul(std::uint32_t x, std::uint32_t y) {
  return fresult(x, y, static_cast<double>(daz_f(x)) * daz_f(y));
}
inline std::uint32_t fdiv(std::uint32_t x, std::uint32_t y) {
  return fresult(x, y, static_cast<double>(daz_f(x)) / daz_f(y));
}
inline std::uint32_t fsqrt(std::uint32_t x) {
  return fresult(x, 0, std::sqrt(static_cast<double>(daz_f(x))));
}
inline std::int32_t f2iz(std::uint32_t x) {
  return d2iz(f2d(x));
}

}  // namespace dcpref
