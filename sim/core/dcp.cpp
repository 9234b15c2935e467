#include "core/dcp.h"

#include <utility>

namespace sim::core {

namespace {

__extension__ typedef unsigned __int128 U128;

using Operand = Dcp::Operand;
using Class = Dcp::Class;

constexpr std::uint64_t kOne = std::uint64_t{1} << 62;  // a normal mantissa's leading 1
constexpr std::uint64_t kFrac52 = (std::uint64_t{1} << 52) - 1;
constexpr std::uint32_t kFrac23 = (1u << 23) - 1;

struct Format {
  unsigned bits;  // significand bits, the leading 1 included
  std::int32_t emin, emax;
};
constexpr Format kDouble{53, -1022, 1023};
constexpr Format kFloat{24, -126, 127};

Operand special(Class cls, bool sign) {
  Operand o;
  o.cls = cls;
  o.sign = sign;
  o.mant = cls == Class::Zero ? 0 : kOne;
  return o;
}
Operand default_nan() {
  return special(Class::Nan, true);
}

Operand unpack_double(std::uint32_t lo, std::uint32_t hi) {
  const std::uint64_t v = std::uint64_t{hi} << 32 | lo;
  const bool sign = (v >> 63) != 0;
  const unsigned e = static_cast<unsigned>(v >> 52) & 0x7ff;
  const std::uint64_t frac = v & kFrac52;
  if (e == 0) return special(Class::Zero, sign);  // subnormals flush to zero
  Operand o = special(e == 0x7ff ? (frac == 0 ? Class::Inf : Class::Nan) : Class::Normal, sign);
  o.mant = kOne | frac << 10;
  o.exp = static_cast<std::int32_t>(e) - 1023;
  return o;
}

Operand unpack_float(std::uint32_t v) {
  const bool sign = (v >> 31) != 0;
  const unsigned e = (v >> 23) & 0xff;
  const std::uint32_t frac = v & kFrac23;
  if (e == 0) return special(Class::Zero, sign);
  Operand o = special(e == 0xff ? (frac == 0 ? Class::Inf : Class::Nan) : Class::Normal, sign);
  o.mant = kOne | std::uint64_t{frac} << 39;
  o.exp = static_cast<std::int32_t>(e) - 127;
  return o;
}

Operand from_integer(bool sign, std::uint64_t mag) {
  if (mag == 0) return special(Class::Zero, false);
  const int s = __builtin_clzll(mag) - 1;
  Operand o;
  o.sign = sign;
  o.cls = Class::Normal;
  o.mant = s >= 0 ? mag << s : mag >> 1 | (mag & 1);
  o.exp = 62 - s;
  return o;
}

// A 128-bit magnitude m x 2^(e - 126) as an operand: its leading 1 at bit 62 of the mantissa,
// what lies below the mantissa jammed into its bit 0 (far below any rounding point).
Operand from_wide(bool sign, U128 m, std::int32_t e) {
  if (m == 0) return special(Class::Zero, false);
  const std::uint64_t top = static_cast<std::uint64_t>(m >> 64);
  const int lz =
      top != 0 ? __builtin_clzll(top) : 64 + __builtin_clzll(static_cast<std::uint64_t>(m));
  // Leading 1 to bit 126.
  if (lz == 0) {
    m = m >> 1 | (m & 1);
  } else {
    m <<= lz - 1;
  }
  Operand o;
  o.sign = sign;
  o.cls = Class::Normal;
  o.mant = static_cast<std::uint64_t>(m >> 64) | (static_cast<std::uint64_t>(m) != 0 ? 1 : 0);
  o.exp = e - (lz - 1);
  return o;
}

// A normal operand with its leading 1 at bit 62 (a mantissa of 0 makes it a zero).
Operand normalised(Operand o) {
  if (o.cls != Class::Normal) return o;
  if (o.mant == 0) return special(Class::Zero, o.sign);
  return from_wide(o.sign, U128{o.mant} << 64, o.exp);
}

// Rounds to nearest even at f's precision with an unbounded exponent, then goes to infinity
// above f's range and to zero below its normal range.
Operand round(Operand o, const Format &f) {
  if (o.cls != Class::Normal) return o;
  if (o.mant == 0) return special(Class::Zero, o.sign);
  const int lz = __builtin_clzll(o.mant);
  const std::uint64_t m = o.mant << lz;  // leading 1 at bit 63
  std::int32_t e = o.exp + 1 - lz;       // its weight
  std::uint64_t q = m >> (64 - f.bits);
  const std::uint64_t rest = m << f.bits;
  const std::uint64_t half = std::uint64_t{1} << 63;
  if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  if (q >> f.bits != 0) {
    q >>= 1;
    ++e;
  }
  if (e > f.emax) return special(Class::Inf, o.sign);
  if (e < f.emin) return special(Class::Zero, o.sign);
  o.mant = q << (63 - f.bits);
  o.exp = e;
  return o;
}

std::uint64_t pack_double(const Operand &in) {
  const Operand o = round(in, kDouble);
  const std::uint64_t sign = std::uint64_t{o.sign} << 63;
  switch (o.cls) {
    case Class::Zero:
      return sign;
    case Class::Inf:
      return sign | std::uint64_t{0x7ff} << 52;
    case Class::Nan:
      return sign | std::uint64_t{0xfff} << 51 | ((o.mant >> 10) & kFrac52);
    case Class::Normal:
      break;
  }
  return sign | std::uint64_t(o.exp + 1023) << 52 | ((o.mant >> 10) & kFrac52);
}

std::uint32_t pack_float(const Operand &in) {
  const Operand o = round(in, kFloat);
  const std::uint32_t sign = std::uint32_t{o.sign} << 31;
  switch (o.cls) {
    case Class::Zero:
      return sign;
    case Class::Inf:
      return sign | 0x7f800000u;
    case Class::Nan:
      return sign | 0x7fc00000u | (static_cast<std::uint32_t>(o.mant >> 39) & kFrac23);
    case Class::Normal:
      break;
  }
  return sign | std::uint32_t(o.exp + 127) << 23 |
         (static_cast<std::uint32_t>(o.mant >> 39) & kFrac23);
}

// Magnitude order of two normal operands (leading 1s at bit 62).
int compare_magnitude(const Operand &a, const Operand &b) {
  if (a.exp != b.exp) return a.exp < b.exp ? -1 : 1;
  if (a.mant != b.mant) return a.mant < b.mant ? -1 : 1;
  return 0;
}

Operand add(Operand a, Operand b) {
  if (a.cls == Class::Nan) return a;
  if (b.cls == Class::Nan) return b;
  if (a.cls == Class::Inf) return b.cls == Class::Inf && b.sign != a.sign ? default_nan() : a;
  if (b.cls == Class::Inf) return b;
  a = normalised(a);
  b = normalised(b);
  if (a.cls == Class::Zero)
    return b.cls == Class::Zero ? special(Class::Zero, a.sign && b.sign) : b;
  if (b.cls == Class::Zero) return a;
  if (compare_magnitude(a, b) < 0) std::swap(a, b);
  const std::int32_t d = a.exp - b.exp;
  U128 wb = U128{b.mant} << 64;
  if (d >= 128) {
    wb = 1;
  } else if (d > 0) {
    const bool lost = (wb & ((U128{1} << d) - 1)) != 0;
    wb = wb >> d | (lost ? 1 : 0);
  }
  const U128 wa = U128{a.mant} << 64;
  const U128 sum = a.sign == b.sign ? wa + wb : wa - wb;
  // An exact cancellation is +0 when rounding to nearest.
  return from_wide(a.sign, sum, a.exp);
}

Operand multiply_special(const Operand &a, const Operand &b) {
  const bool sign = a.sign != b.sign;
  if (a.cls == Class::Nan) return a;
  if (b.cls == Class::Nan) return b;
  if (a.cls == Class::Inf || b.cls == Class::Inf) {
    return a.cls == Class::Zero || b.cls == Class::Zero ? default_nan() : special(Class::Inf, sign);
  }
  return special(Class::Zero, sign);
}

Operand divide(Operand a, Operand b) {
  const bool sign = a.sign != b.sign;
  if (a.cls == Class::Nan) return a;
  if (b.cls == Class::Nan) return b;
  a = normalised(a);
  b = normalised(b);
  if (a.cls == Class::Inf) return b.cls == Class::Inf ? default_nan() : special(Class::Inf, sign);
  if (b.cls == Class::Inf) return special(Class::Zero, sign);
  if (a.cls == Class::Zero)
    return b.cls == Class::Zero ? default_nan() : special(Class::Zero, sign);
  if (b.cls == Class::Zero) return special(Class::Inf, sign);
  // Both leading 1s at bit 62: the quotient of a.mant x 2^62 has 62 or 63 bits.
  const U128 n = U128{a.mant} << 62;
  const std::uint64_t q = static_cast<std::uint64_t>(n / b.mant);
  const bool inexact = n % b.mant != 0;
  Operand o;
  o.sign = sign;
  o.cls = Class::Normal;
  o.mant = q | (inexact ? 1 : 0);
  o.exp = a.exp - b.exp;
  return o;
}

// floor(sqrt(n)) for n < 2^127.
std::uint64_t isqrt(U128 n, bool &exact) {
  U128 rem = n;
  U128 root = 0;
  U128 bit = U128{1} << 126;
  while (bit > rem) bit >>= 2;
  while (bit != 0) {
    if (rem >= root + bit) {
      rem -= root + bit;
      root = (root >> 1) + bit;
    } else {
      root >>= 1;
    }
    bit >>= 2;
  }
  exact = rem == 0;
  return static_cast<std::uint64_t>(root);
}

Operand square_root(Operand a) {
  if (a.cls == Class::Nan) return a;
  a = normalised(a);
  if (a.cls == Class::Zero) return a;
  if (a.sign) return default_nan();
  if (a.cls == Class::Inf) return a;
  // a = mant x 2^t: scale the mantissa up by an amount that leaves the exponent even.
  const std::int32_t t = a.exp - 62;
  const int k = ((t - 64) % 2 == 0) ? 64 : 63;
  bool exact = false;
  const std::uint64_t r = isqrt(U128{a.mant} << k, exact);
  Operand o;
  o.cls = Class::Normal;
  o.mant = r | (exact ? 0 : 1);
  o.exp = 62 + (t - k) / 2;
  return o;
}

// X as an integer magnitude, truncated (nearest false) or rounded to nearest even; NaN and
// infinity saturate.
std::uint64_t to_integer(const Operand &in, bool nearest) {
  const Operand a = normalised(in);
  if (a.cls == Class::Zero) return 0;
  if (a.cls != Class::Normal || a.exp >= 64) return ~std::uint64_t{0};
  if (a.exp == 63) return a.mant << 1;
  const int shift = 62 - a.exp;  // 1 to ..., the bits below the binary point
  if (shift == 0) return a.mant;
  if (shift > 63) return 0;
  std::uint64_t q = a.mant >> shift;
  if (nearest) {
    const std::uint64_t rest = a.mant & ((std::uint64_t{1} << shift) - 1);
    const std::uint64_t half = std::uint64_t{1} << (shift - 1);
    if (rest > half || (rest == half && (q & 1) != 0)) ++q;
  }
  return q;
}

int compare(const Operand &in_a, const Operand &in_b) {
  const Operand a = normalised(in_a);
  const Operand b = normalised(in_b);
  if (a.cls == Class::Zero && b.cls == Class::Zero) return 0;
  const auto key = [](const Operand &o) {
    // Magnitude order: zero, normals by exponent and mantissa, infinity.
    return o.cls == Class::Zero ? 0 : o.cls == Class::Inf ? 2 : 1;
  };
  if (a.sign != b.sign) return a.sign ? -1 : 1;  // zeros are handled above
  int m =
      key(a) != key(b) ? (key(a) < key(b) ? -1 : 1) : (key(a) == 1 ? compare_magnitude(a, b) : 0);
  return a.sign ? -m : m;
}

std::uint32_t class_word(const Operand &o) {
  std::uint32_t w = o.sign ? 0x80000000u : 0;
  switch (o.cls) {
    case Class::Zero:
      w |= 0x40000000u;
      break;
    case Class::Inf:
      w |= 0x20000000u;
      break;
    case Class::Nan:
      w |= 0x10000000u;
      break;
    case Class::Normal:
      break;
  }
  return w | (static_cast<std::uint32_t>(o.exp) & 0xffff);
}

Operand from_class_word(std::uint32_t w, std::uint64_t mant) {
  Operand o;
  o.sign = (w & 0x80000000u) != 0;
  o.cls = (w & 0x40000000u) != 0   ? Class::Zero
          : (w & 0x20000000u) != 0 ? Class::Inf
          : (w & 0x10000000u) != 0 ? Class::Nan
                                   : Class::Normal;
  o.exp = static_cast<std::int16_t>(w & 0xffff);
  o.mant = mant;
  return o;
}

constexpr std::uint32_t kIntegerBit = 1u << 16;  // in X's word
constexpr std::uint32_t kStickyBit = 1u << 16;   // in Y's word

void set_rt(Cpu &cpu, unsigned rt, std::uint32_t v) {
  if (rt == Cpu::kPc) {
    const std::uint32_t xpsr = cpu.special(Special::Xpsr);
    cpu.set_special(Special::Xpsr, (xpsr & 0x0fffffffu) | (v & 0xf0000000u));
    return;
  }
  cpu.set_reg(rt, v);
}

}  // namespace

std::uint64_t Dcp::efd() const {
  const std::uint32_t xw = class_word(x_) | (integer_ ? kIntegerBit : 0);
  const std::uint32_t yw = class_word(y_) | (pending_sticky_ ? kStickyBit : 0);
  return std::uint64_t{yw} << 32 | xw;
}

void Dcp::set_efd(std::uint64_t v) {
  const std::uint32_t xw = static_cast<std::uint32_t>(v);
  const std::uint32_t yw = static_cast<std::uint32_t>(v >> 32);
  x_ = from_class_word(xw, x_.mant);
  y_ = from_class_word(yw, y_.mant);
  integer_ = (xw & kIntegerBit) != 0;
  pending_sticky_ = (yw & kStickyBit) != 0;
}

CoprocOutcome Dcp::operation(const CoprocInsn &c) {
  if (c.two || c.crd != 0 || c.crn != 0) return CoprocOutcome::unknown();
  const unsigned op = c.opc1 << 8 | c.crm << 4 | c.opc2;
  switch (op) {
    case 0x000:  // INIT
      *this = Dcp();
      return CoprocOutcome::done();
    case 0x010:  // ADD0: the alignment, done with ADD1/SUB1 here
    case 0x210:  // SQR0: the root's first step, done with WXDQ/WXFQ here
      break;
    case 0x110:  // ADD1
      x_ = add(x_, y_);
      integer_ = false;
      break;
    case 0x111: {  // SUB1
      // A NaN keeps its sign (as IEEE hosts give it back).
      Operand neg = y_;
      if (neg.cls != Class::Nan) neg.sign = !neg.sign;
      x_ = add(x_, neg);
      integer_ = false;
      break;
    }
    case 0x801:  // NRDD
      x_ = round(x_, kDouble);
      break;
    case 0x821:  // NRDF
      x_ = round(x_, kFloat);
      break;
    case 0x802:  // NTDC
    case 0x803:  // NRDC
      if (!integer_) {
        const bool sign = x_.sign;
        x_.mant = to_integer(x_, op == 0x803);
        x_.cls = Class::Normal;
        x_.sign = sign;
        integer_ = true;
      }
      break;
    default:
      return CoprocOutcome::unknown();
  }
  engaged_ = true;
  return CoprocOutcome::done();
}

CoprocOutcome Dcp::write(const CoprocInsn &c, std::uint32_t lo, std::uint32_t hi) {
  const std::uint64_t both = std::uint64_t{hi} << 32 | lo;
  const unsigned op = c.opc1 << 4 | c.crm;
  switch (op) {
    case 0x00:  // WXMD
      x_.mant = both;
      break;
    case 0x01:  // WYMD
      y_.mant = both;
      break;
    case 0x02:  // WEFD
      set_efd(both);
      break;
    case 0x10:  // WXUP
      x_ = unpack_double(lo, hi);
      integer_ = false;
      break;
    case 0x11:  // WYUP
      y_ = unpack_double(lo, hi);
      break;
    case 0x12:  // WXYU
      x_ = unpack_float(lo);
      y_ = unpack_float(hi);
      integer_ = false;
      break;
    case 0x20:  // WXMS: the product's low half, of which only "not zero" counts
      pending_sticky_ = both != 0;
      break;
    case 0x30:    // WXMO: the product's high half (the low one from WXMS in its bit 0)
    case 0xa0: {  // WXFM: a float product, whole
      const bool sticky = op == 0x30 && pending_sticky_;
      if (x_.cls != Class::Normal || y_.cls != Class::Normal) {
        x_ = multiply_special(x_, y_);
      } else {
        const Operand a = x_;
        x_.sign = a.sign != y_.sign;
        x_.exp = a.exp + y_.exp + 2;
        x_.mant = both | (sticky ? 1 : 0);
      }
      pending_sticky_ = false;
      integer_ = false;
      break;
    }
    case 0x40:  // WXDD
    case 0xb0:  // WXFD
      x_ = divide(x_, y_);
      integer_ = false;
      break;
    case 0x50:  // WXDQ
    case 0xc0:  // WXFQ
      x_ = square_root(x_);
      integer_ = false;
      break;
    case 0x60:  // WXUC
    case 0x70:  // WXIC
      if (op == 0x70) {
        const bool neg = (lo & 0x80000000u) != 0;
        x_ = from_integer(neg, neg ? 0x100000000ull - lo : lo);
      } else {
        x_ = from_integer(false, lo);
      }
      y_ = special(Class::Zero, false);
      integer_ = false;
      break;
    case 0x80:  // WXDC
      x_ = unpack_double(lo, hi);
      y_ = special(Class::Zero, false);
      integer_ = false;
      break;
    case 0x92:  // WXFC
      x_ = unpack_float(lo);
      y_ = special(Class::Zero, false);
      integer_ = false;
      break;
    default:
      return CoprocOutcome::unknown();
  }
  engaged_ = true;
  return CoprocOutcome::done();
}

bool Dcp::read_word(const CoprocInsn &c, std::uint32_t &v) {
  if (c.opc1 != 0 || c.crn != 0) return false;
  const unsigned op = c.crm << 4 | c.opc2;
  switch (op) {
    case 0x00:  // RXVD
      v = class_word(x_) & 0xf0000000u;
      return true;
    case 0x01: {  // RCMP
      v = engaged_ ? 0x80000000u : 0;
      if (x_.cls == Class::Nan || y_.cls == Class::Nan) {
        v |= 0x10000000u;
      } else {
        const int r = compare(x_, y_);
        if (r == 0) v |= 0x40000000u;
        if (r >= 0) v |= 0x20000000u;
      }
      return true;
    }
    case 0x20:  // RDFA, RDFS, RDFM, RDFD, RDFQ, RDFG
    case 0x21:
    case 0x22:
    case 0x23:
    case 0x24:
    case 0x25:
      v = pack_float(x_);
      return true;
    case 0x30:    // RDIC
    case 0x31: {  // RDUC
      const std::uint64_t mag = integer_ ? x_.mant : to_integer(x_, false);
      if (op == 0x30) {
        if (x_.sign) {
          v = mag >= 0x80000000u ? 0x80000000u : static_cast<std::uint32_t>(0 - mag);
        } else {
          v = mag >= 0x7fffffffu ? 0x7fffffffu : static_cast<std::uint32_t>(mag);
        }
      } else {
        v = x_.sign ? 0 : mag >= 0xffffffffu ? 0xffffffffu : static_cast<std::uint32_t>(mag);
      }
      return true;
    }
    default:
      return false;
  }
}

bool Dcp::read(const CoprocInsn &c, std::uint32_t &lo, std::uint32_t &hi) {
  std::uint64_t v = 0;
  bool result = false;  // a result read: the R-form releases the engaged state
  const unsigned op = c.opc1 << 4 | c.crm;
  if (c.crm == 4 || c.crm == 5) {
    // RXMS/RYMS: the mantissa shifted up by opc1 (0: the Q62 form the multiply takes).
    v = (c.crm == 4 ? x_.mant : y_.mant) << c.opc1;
  } else {
    switch (op) {
      case 0x08:  // RXMD
        v = x_.mant;
        break;
      case 0x09:  // RYMD
        v = y_.mant;
        break;
      case 0x0a:  // REFD
        v = efd();
        result = true;
        break;
      case 0x11:  // RXYH: both mantissas' high words (Q30), a float multiply's operands
        v = (y_.mant >> 32) << 32 | (x_.mant >> 32);
        break;
      case 0x21: {  // RYMR: a reciprocal estimate of Y's mantissa, and Y's high word
        const std::uint32_t ym = static_cast<std::uint32_t>(y_.mant >> 32);
        const std::uint32_t est =
            ym == 0 ? 0xffffffffu : static_cast<std::uint32_t>((std::uint64_t{1} << 62) / ym);
        v = std::uint64_t{ym} << 32 | est;
        break;
      }
      case 0x41:  // RXMQ: X's mantissa for the root's estimate
        v = x_.mant;
        break;
      case 0x10:  // RDDA, RDDS, RDDM, RDDD, RDDQ, RDDG
      case 0x30:
      case 0x50:
      case 0x70:
      case 0x90:
      case 0xb0:
        v = pack_double(x_);
        result = true;
        break;
      default:
        return false;
    }
  }
  if (result && !c.two) engaged_ = false;
  lo = static_cast<std::uint32_t>(v);
  hi = static_cast<std::uint32_t>(v >> 32);
  return true;
}

CoprocOutcome Dcp::execute(const CoprocInsn &c, Cpu &cpu) {
  switch (c.kind) {
    case CoprocInsn::Kind::Cdp:
      return operation(c);
    case CoprocInsn::Kind::Mcrr:
      if (c.two) return CoprocOutcome::unknown();
      return write(c, cpu.reg(c.rt), cpu.reg(c.rt2));
    case CoprocInsn::Kind::Mrc: {
      std::uint32_t v = 0;
      if (!read_word(c, v)) return CoprocOutcome::unknown();
      if (!c.two) engaged_ = false;
      set_rt(cpu, c.rt, v);
      return CoprocOutcome::done();
    }
    case CoprocInsn::Kind::Mrrc: {
      std::uint32_t lo = 0, hi = 0;
      if (!read(c, lo, hi)) return CoprocOutcome::unknown();
      cpu.set_reg(c.rt, lo);
      cpu.set_reg(c.rt2, hi);
      return CoprocOutcome::done();
    }
    case CoprocInsn::Kind::Mcr:
      break;
  }
  return CoprocOutcome::unknown();
}

}  // namespace sim::core
