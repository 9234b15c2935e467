#include "GUI_Decimal.h"

#include <math.h>

// The digits come from integer arithmetic: value = M / 2^P, and M * 10^k needs up to 83 bits.

namespace {

struct U128 {
  uint64_t hi, lo;
};

U128 mul_u64_u32(uint64_t a, uint32_t b) {
  const uint64_t low = (a & 0xFFFFFFFFu) * b;
  const uint64_t high = (a >> 32) * b;
  U128 r;
  r.lo = low + (high << 32);
  r.hi = (high >> 32) + (r.lo < low ? 1 : 0);
  return r;
}

// v >> p for 1 <= p <= 127, when the result fits 64 bits.
uint64_t shift_right(U128 v, unsigned p) {
  if (p >= 64) return v.hi >> (p - 64);
  return (v.lo >> p) | (v.hi << (64 - p));
}

// v mod 2^p, 1 <= p <= 127.
U128 low_bits(U128 v, unsigned p) {
  if (p >= 64) {
    v.hi &= p == 64 ? 0 : (~0ull >> (128 - p));
    return v;
  }
  return U128{0, v.lo & ((1ull << p) - 1)};
}

U128 power_of_two(unsigned p) {  // p <= 127
  return p >= 64 ? U128{1ull << (p - 64), 0} : U128{0, 1ull << p};
}

U128 subtract(U128 a, U128 b) {  // a >= b
  U128 r;
  r.lo = a.lo - b.lo;
  r.hi = a.hi - b.hi - (a.lo < b.lo ? 1 : 0);
  return r;
}

int compare(U128 a, U128 b) {
  if (a.hi != b.hi) return a.hi < b.hi ? -1 : 1;
  if (a.lo != b.lo) return a.lo < b.lo ? -1 : 1;
  return 0;
}

// Whether 2 * d <= limit.
bool twice_within(U128 d, uint64_t limit) {
  return d.hi == 0 && d.lo <= limit / 2;
}

}  // namespace

uint64_t paint_power_of_ten(unsigned k) {
  uint64_t p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

uint64_t paint_scaled_decimal(double a, unsigned digits) {
  // Below 2^-40 no decimal with up to 9 places reads back as a, and every place drawn is 0.
  if (a < 0x1p-40) return 0;
  int e = 0;
  const double fraction = frexp(a, &e);  // a = fraction * 2^e, fraction in [0.5, 1)
  const uint64_t M = static_cast<uint64_t>(ldexp(fraction, 53));
  const unsigned P = static_cast<unsigned>(53 - e);  // a = M / 2^P, 22 <= P <= 92
  // A text reads back as a when it lies within half the gap to the neighbouring doubles. Two
  // refinements of that rule cannot matter here, so they are left out: a decimal of at most 9
  // places is never exactly halfway between two doubles of this range (that needs 23 or more
  // places), and the narrower gap below a power of two only matters for powers of two that are
  // not integers, whose shorter texts all lie far outside either gap.
  const U128 half = power_of_two(P - 1);

  for (unsigned k = 0; k <= digits; k++) {
    const uint64_t p10 = paint_power_of_ten(k);
    const U128 t = mul_u64_u32(M, static_cast<uint32_t>(p10));  // a * 10^k * 2^P
    const uint64_t q = shift_right(t, P);
    const U128 r = low_bits(t, P);
    // The k-place text nearest to a, ties to even as a correctly rounding formatter gives it.
    const int side = compare(r, half);
    const bool up = side > 0 || (side == 0 && (q & 1) != 0);
    const bool reads_back =
        up ? twice_within(subtract(power_of_two(P), r), p10) : twice_within(r, p10);
    if (reads_back) return (q + (up ? 1 : 0)) * paint_power_of_ten(digits - k);
  }
  // The shortest text has more places than are drawn: cutting it equals cutting a itself.
  return shift_right(mul_u64_u32(M, static_cast<uint32_t>(paint_power_of_ten(digits))), P);
}
