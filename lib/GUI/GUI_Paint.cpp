#include "GUI_Paint.h"

#include <math.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

PAINT Paint;

namespace {

// Coordinates are unsigned 16-bit: sums and differences wrap, and a value that wrapped below 0
// becomes a large coordinate that the range tests refuse.
inline uint16_t wrap_u16(int32_t v) {
  return static_cast<uint16_t>(v);
}

// The circle's work values are signed 16-bit and wrap; written out so no signed overflow occurs.
inline int16_t wrap_s16(int32_t v) {
  const uint16_t u = static_cast<uint16_t>(v);
  return u >= 0x8000u ? static_cast<int16_t>(static_cast<int32_t>(u) - 0x10000)
                      : static_cast<int16_t>(u);
}

uint16_t row_bytes_for(uint16_t width, uint16_t scale) {
  switch (scale) {
    case 2:
      return static_cast<uint16_t>(width / 8 + (width % 8 != 0 ? 1 : 0));
    case 4:
      return static_cast<uint16_t>(width / 4 + (width % 4 != 0 ? 1 : 0));
    case 16:
      return static_cast<uint16_t>(width / 2 + (width % 2 != 0 ? 1 : 0));
    case 65:
      // Wraps for rows over 32767 pixels; pixel writes and clears then stay inside this count.
      return wrap_u16(width * 2);
    default:
      return 0;
  }
}

const uint16_t kTransparent = 0xFFFF;  // background colour that leaves the cell unpainted

// The eight mirror images of one octant point, in the order whose diagnostics callers see.
void circle_points(int32_t cx, int32_t cy, int32_t x, int32_t y, uint16_t color, DOT_PIXEL size) {
  Paint_DrawPoint(wrap_u16(cx + x), wrap_u16(cy + y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx - x), wrap_u16(cy + y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx - y), wrap_u16(cy + x), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx - y), wrap_u16(cy - x), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx - x), wrap_u16(cy - y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx + x), wrap_u16(cy - y), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx + y), wrap_u16(cy - x), color, size, DOT_FILL_AROUND);
  Paint_DrawPoint(wrap_u16(cx + y), wrap_u16(cy + x), color, size, DOT_FILL_AROUND);
}

// --- Exact decimal digits of a double -------------------------------------------------------
//
// The number text is cut from the shortest decimal that reads back as the same double, so that
// 1.01 (stored as 1.00999...) draws 1.01. printf's float conversion is not exact on every C
// library this builds with, so the digits come from integer arithmetic: value = M / 2^P, and
// M * 10^k needs up to 83 bits.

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

uint64_t power_of_ten(unsigned k) {
  uint64_t p = 1;
  while (k-- > 0) p *= 10;
  return p;
}

// |value| * 10^digits as an integer, cut from the shortest decimal that reads back as value.
// 0 <= a < 2^31, digits <= 9.
uint64_t scaled_decimal(double a, unsigned digits) {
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
    const uint64_t p10 = power_of_ten(k);
    const U128 t = mul_u64_u32(M, static_cast<uint32_t>(p10));  // a * 10^k * 2^P
    const uint64_t q = shift_right(t, P);
    const U128 r = low_bits(t, P);
    // The k-place text nearest to a, ties to even as a correctly rounding formatter gives it.
    const int side = compare(r, half);
    const bool up = side > 0 || (side == 0 && (q & 1) != 0);
    const bool reads_back =
        up ? twice_within(subtract(power_of_two(P), r), p10) : twice_within(r, p10);
    if (reads_back) return (q + (up ? 1 : 0)) * power_of_ten(digits - k);
  }
  // The shortest text has more places than are drawn: cutting it equals cutting a itself.
  return shift_right(mul_u64_u32(M, static_cast<uint32_t>(power_of_ten(digits))), P);
}

// --- Whole blocks in stored coordinates -----------------------------------------------------
//
// The fast paths below write exactly the bytes that Paint_SetPixel would write for each of their
// pixels. Per axis, Paint_SetPixel's rotation and mirroring reduce to stored = (sign * u +
// offset) mod 2^16, where u is the logical x or y; a logical rectangle therefore lands on a
// stored rectangle, and the pixels Paint_SetPixel would drop are cut off each axis beforehand.

const int32_t kCoordinates = 0x10000;  // 16-bit coordinates wrap modulo this

inline int32_t wrap_to_u16(int32_t v) {
  return static_cast<int32_t>(static_cast<uint32_t>(v) & 0xFFFFu);
}

struct Span {  // lo .. hi inclusive; empty when lo > hi
  int32_t lo, hi;
};

// Up to four spans of 16-bit coordinates.
struct Spans {
  Span s[4];
  int n;
  void add(int32_t lo, int32_t hi) {
    if (lo <= hi && n < 4) s[n++] = Span{lo, hi};
  }
};

// The 16-bit values of the integers lo .. hi, in at most two spans.
Spans wrapped(int32_t lo, int32_t hi) {
  Spans out{};
  if (lo > hi) return out;
  if (hi - lo >= kCoordinates - 1) {
    out.add(0, kCoordinates - 1);
    return out;
  }
  const int32_t start = wrap_to_u16(lo);
  const int32_t end = start + (hi - lo);
  if (end < kCoordinates) {
    out.add(start, end);
  } else {
    out.add(start, kCoordinates - 1);
    out.add(0, end - kCoordinates);
  }
  return out;
}

Spans intersect(const Spans &a, const Spans &b) {
  Spans out{};
  for (int i = 0; i < a.n; i++) {
    for (int j = 0; j < b.n; j++) {
      out.add(a.s[i].lo > b.s[j].lo ? a.s[i].lo : b.s[j].lo,
              a.s[i].hi < b.s[j].hi ? a.s[i].hi : b.s[j].hi);
    }
  }
  return out;
}

// One stored axis: stored = (sign * u + offset) mod 2^16, kept when below limit.
struct StoredAxis {
  int32_t sign;
  int32_t offset;
  int32_t limit;

  int32_t at(int32_t u) const { return wrap_to_u16(sign * u + offset); }
  // The logical values u whose stored value is kept.
  Spans kept() const {
    if (limit <= 0) return Spans{};
    return sign > 0 ? wrapped(-offset, -offset + limit - 1) : wrapped(offset - limit + 1, offset);
  }
};

// Where Paint_SetPixel puts logical pixels right now; drawable is false when it would drop all.
struct Geometry {
  bool drawable;
  bool swap;  // stored X follows logical y, stored Y logical x (a quarter turn)
  StoredAxis X, Y;
};

Geometry current_geometry() {
  Geometry g{};
  if (Paint.Image == NULL) return g;
  int32_t x_limit;
  switch (Paint.Scale) {  // the byte tests of Paint_SetPixel, as a limit on X
    case 2:
      x_limit = 8 * static_cast<int32_t>(Paint.WidthByte);
      break;
    case 4:
      x_limit = 4 * static_cast<int32_t>(Paint.WidthByte);
      break;
    case 16:
      x_limit = 2 * static_cast<int32_t>(Paint.WidthByte);
      break;
    case 65:
      x_limit = Paint.WidthByte / 2;
      break;
    default:
      return g;
  }
  const int32_t wm = Paint.WidthMemory;
  const int32_t hm = Paint.HeightMemory;
  if (x_limit > wm) x_limit = wm;
  const int32_t y_limit = hm < Paint.HeightByte ? hm : Paint.HeightByte;
  switch (Paint.Rotate) {
    case ROTATE_0:
      g.X = StoredAxis{1, 0, x_limit};
      g.Y = StoredAxis{1, 0, y_limit};
      break;
    case ROTATE_90:
      g.swap = true;
      g.X = StoredAxis{-1, wm - 1, x_limit};
      g.Y = StoredAxis{1, 0, y_limit};
      break;
    case ROTATE_180:
      g.X = StoredAxis{-1, wm - 1, x_limit};
      g.Y = StoredAxis{-1, hm - 1, y_limit};
      break;
    case ROTATE_270:
      g.swap = true;
      g.X = StoredAxis{1, 0, x_limit};
      g.Y = StoredAxis{-1, hm - 1, y_limit};
      break;
    default:
      return g;
  }
  if (Paint.Mirror > MIRROR_ORIGIN) return g;
  const bool mirror_x = Paint.Mirror == MIRROR_HORIZONTAL || Paint.Mirror == MIRROR_ORIGIN;
  const bool mirror_y = Paint.Mirror == MIRROR_VERTICAL || Paint.Mirror == MIRROR_ORIGIN;
  if (mirror_x) g.X = StoredAxis{-g.X.sign, wm - 1 - g.X.offset, x_limit};
  if (mirror_y) g.Y = StoredAxis{-g.Y.sign, hm - 1 - g.Y.offset, y_limit};
  g.drawable = true;
  return g;
}

// The logical values of lo .. hi (as 16-bit values) below limit whose stored value is kept.
Spans logical_spans(int32_t lo, int32_t hi, int32_t limit, const StoredAxis &axis) {
  if (lo >= 0 && hi < kCoordinates && axis.limit > 0) {
    // Nothing wraps on the way in: one span, when the kept values do not wrap either.
    const int32_t kept_lo =
        wrap_to_u16(axis.sign > 0 ? -axis.offset : axis.offset - axis.limit + 1);
    const int32_t kept_hi = kept_lo + axis.limit - 1;
    if (kept_hi < kCoordinates) {
      Spans out;
      out.n = 0;
      const int32_t a = lo > kept_lo ? lo : kept_lo;
      int32_t b = hi < kept_hi ? hi : kept_hi;
      if (b > limit - 1) b = limit - 1;
      out.add(a, b);
      return out;
    }
  }
  Spans range{};
  range.add(0, limit - 1);
  return intersect(intersect(wrapped(lo, hi), range), axis.kept());
}

// A logical rectangle whose every pixel lands inside the stored image, and where it lands.
struct Block {
  int32_t x0, x1, y0, y1;  // logical, inclusive
  int32_t X0, Y0;          // stored pixel of (x0, y0)
  int32_t Xdx, Ydx;        // stored step for x + 1
  int32_t Xdy, Ydy;        // stored step for y + 1
};

// Calls f for each block of the logical pixels (u16(x), u16(y)), x0 <= x <= x1, y0 <= y <= y1,
// that Paint_SetPixel would store; the rest are the ones it would drop.
template <typename F>
void for_each_block(const Geometry &g, int32_t x0, int32_t x1, int32_t y0, int32_t y1, F f) {
  if (!g.drawable) return;
  const Spans xs = logical_spans(x0, x1, Paint.Width, g.swap ? g.Y : g.X);
  const Spans ys = logical_spans(y0, y1, Paint.Height, g.swap ? g.X : g.Y);
  for (int j = 0; j < ys.n; j++) {
    for (int i = 0; i < xs.n; i++) {
      Block b;
      b.x0 = xs.s[i].lo;
      b.x1 = xs.s[i].hi;
      b.y0 = ys.s[j].lo;
      b.y1 = ys.s[j].hi;
      if (g.swap) {
        b.X0 = g.X.at(b.y0);
        b.Y0 = g.Y.at(b.x0);
        b.Xdx = 0;
        b.Ydx = g.Y.sign;
        b.Xdy = g.X.sign;
        b.Ydy = 0;
      } else {
        b.X0 = g.X.at(b.x0);
        b.Y0 = g.Y.at(b.y0);
        b.Xdx = g.X.sign;
        b.Ydx = 0;
        b.Xdy = 0;
        b.Ydy = g.Y.sign;
      }
      f(b);
    }
  }
}

inline uint8_t *stored_row(int32_t Y) {
  return Paint.Image + static_cast<size_t>(Y) * Paint.WidthByte;
}

// The two bytes of a 16-bit pixel as one word in memory order, for single stores.
inline uint16_t memory_word(uint16_t color) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(color >> 8), static_cast<uint8_t>(color & 0xFF)};
  uint16_t word;
  memcpy(&word, bytes, 2);
  return word;
}

// count 16-bit pixels from p, all in one colour: single pixels up to an 8-byte boundary, then
// aligned 8-byte stores for the bulk.
void fill_run16(uint8_t *p, uint32_t count, uint16_t color) {
  const uint16_t word = memory_word(color);
  if ((reinterpret_cast<uintptr_t>(p) & 1u) != 0) {
    // An odd address (an odd row size or buffer): no aligned words, pixel by pixel.
    for (; count > 0; count--, p += 2) memcpy(p, &word, 2);
    return;
  }
  for (; count > 0 && (reinterpret_cast<uintptr_t>(p) & 7u) != 0; count--, p += 2) {
    memcpy(p, &word, 2);
  }
  uint64_t quad;
  memcpy(&quad, &word, 2);
  memcpy(reinterpret_cast<uint8_t *>(&quad) + 2, &word, 2);
  memcpy(reinterpret_cast<uint8_t *>(&quad) + 4, &quad, 4);
  for (; count >= 32; count -= 32, p += 64) {
    uint8_t *q = static_cast<uint8_t *>(__builtin_assume_aligned(p, 8));
    memcpy(q, &quad, 8);
    memcpy(q + 8, &quad, 8);
    memcpy(q + 16, &quad, 8);
    memcpy(q + 24, &quad, 8);
    memcpy(q + 32, &quad, 8);
    memcpy(q + 40, &quad, 8);
    memcpy(q + 48, &quad, 8);
    memcpy(q + 56, &quad, 8);
  }
  for (; count >= 4; count -= 4, p += 8) memcpy(__builtin_assume_aligned(p, 8), &quad, 8);
  for (; count > 0; count--, p += 2) memcpy(p, &word, 2);
}

// One stored pixel X of a row in a format of fewer than 8 bits per pixel, from a byte holding
// the pixel value in every place.
inline void put_packed(uint8_t *row, int32_t X, unsigned bits, uint8_t pattern) {
  const unsigned per_byte = 8 / bits;
  const unsigned place = static_cast<unsigned>(X) % per_byte;
  const unsigned mask = ((1u << bits) - 1u) << (8 - bits - bits * place);
  uint8_t *p = row + static_cast<unsigned>(X) / per_byte;
  *p = static_cast<uint8_t>((*p & ~mask) | (pattern & mask));
}

// Stored pixels X0 .. X1 of a row, `bits` bits per pixel (1, 2 or 4), all of value `value`:
// partial bytes pixel by pixel, whole bytes at once.
void fill_run_packed(uint8_t *row, int32_t X0, int32_t X1, unsigned bits, unsigned value) {
  const int32_t per_byte = static_cast<int32_t>(8 / bits);
  uint8_t pattern = 0;
  for (int32_t i = 0; i < per_byte; i++) pattern = static_cast<uint8_t>(pattern << bits | value);
  int32_t X = X0;
  for (; X <= X1 && X % per_byte != 0; X++) put_packed(row, X, bits, pattern);
  const int32_t whole = X <= X1 ? (X1 - X + 1) / per_byte : 0;
  memset(row + X / per_byte, pattern, static_cast<size_t>(whole));
  X += whole * per_byte;
  for (; X <= X1; X++) put_packed(row, X, bits, pattern);
}

// Stored columns X0 .. X1 by rows Y0 .. Y1, all inside the image, in one colour.
void fill_stored(int32_t X0, int32_t X1, int32_t Y0, int32_t Y1, uint16_t color) {
  if (Paint.Scale == 65) {
    for (int32_t Y = Y0; Y <= Y1; Y++) {
      fill_run16(stored_row(Y) + 2 * X0, static_cast<uint32_t>(X1 - X0 + 1), color);
    }
    return;
  }
  const unsigned bits = Paint.Scale == 2 ? 1 : Paint.Scale == 4 ? 2 : 4;
  const unsigned value = color & ((1u << bits) - 1u);
  for (int32_t Y = Y0; Y <= Y1; Y++) fill_run_packed(stored_row(Y), X0, X1, bits, value);
}

// The stored rectangle a block covers.
void fill_block(const Block &b, uint16_t color) {
  const int32_t Xa = b.X0, Xb = b.X0 + b.Xdx * (b.x1 - b.x0) + b.Xdy * (b.y1 - b.y0);
  const int32_t Ya = b.Y0, Yb = b.Y0 + b.Ydx * (b.x1 - b.x0) + b.Ydy * (b.y1 - b.y0);
  fill_stored(Xa < Xb ? Xa : Xb, Xa < Xb ? Xb : Xa, Ya < Yb ? Ya : Yb, Ya < Yb ? Yb : Ya, color);
}

// Every pixel (u16(x), u16(y)) of x0 .. x1 by y0 .. y1 in Color, as Paint_SetPixel would set
// them one by one.
void fill_logical(const Geometry &g, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                  uint16_t color) {
  if (x0 > x1 || y0 > y1) return;
  for_each_block(g, x0, x1, y0, y1, [color](const Block &b) { fill_block(b, color); });
}

void fill_logical(int32_t x0, int32_t x1, int32_t y0, int32_t y1, uint16_t color) {
  fill_logical(current_geometry(), x0, x1, y0, y1, color);
}

// Pixels x0 .. x1 by y0 .. y1 of 1x1 dots whose coordinates all pass the dot's range test:
// those left of or above 0 are skipped, the others set.
void fill_pixels(const Geometry &g, int32_t x0, int32_t x1, int32_t y0, int32_t y1,
                 uint16_t color) {
  fill_logical(g, x0 < 0 ? 0 : x0, x1, y0 < 0 ? 0 : y0, y1, color);
}

// How a pixel is packed in each format: stored pixel (X, Y), inside the image. Paint_SetPixel
// stores through it; the runs of the fast paths pack the same way.
inline void put_stored(int32_t X, int32_t Y, uint16_t color) {
  uint8_t *row = stored_row(Y);
  switch (Paint.Scale) {
    case 2: {
      uint8_t *p = row + X / 8;
      const uint8_t mask = static_cast<uint8_t>(0x80u >> (X % 8));
      *p = (color & 1) ? static_cast<uint8_t>(*p | mask) : static_cast<uint8_t>(*p & ~mask);
      break;
    }
    case 4: {
      uint8_t *p = row + X / 4;
      const unsigned shift = 2 * static_cast<unsigned>(X % 4);
      *p = static_cast<uint8_t>((*p & ~(0xC0u >> shift)) | (((color & 3u) << 6) >> shift));
      break;
    }
    case 16: {
      uint8_t *p = row + X / 2;
      const unsigned shift = 4 * static_cast<unsigned>(X % 2);
      *p = static_cast<uint8_t>((*p & ~(0xF0u >> shift)) | (((color & 0xFu) << 4) >> shift));
      break;
    }
    default:
      row[2 * X] = static_cast<uint8_t>(color >> 8);
      row[2 * X + 1] = static_cast<uint8_t>(color & 0xFF);
      break;
  }
}

// The points of a line, from (Xstart, Ystart): the integer line, both ends included.
struct LineWalk {
  int32_t x, y, x_end, y_end, dx, dy, x_step, y_step, err;

  LineWalk(int32_t x0, int32_t y0, int32_t x1, int32_t y1)
      : x(x0),
        y(y0),
        x_end(x1),
        y_end(y1),
        dx(x1 > x0 ? x1 - x0 : x0 - x1),
        dy(y1 > y0 ? y0 - y1 : y1 - y0),
        x_step(x0 < x1 ? 1 : -1),
        y_step(y0 < y1 ? 1 : -1),
        err(dx + dy) {}

  // To the next point; false after the last. Both decisions read the error from before this
  // step; reading it after the x step would end some steep-ish lines one point short.
  bool step() {
    const int32_t e2 = 2 * err;
    if (e2 >= dy) {
      if (x == x_end) return false;
      err += dy;
      x += x_step;
    }
    if (e2 <= dx) {
      if (y == y_end) return false;
      err += dx;
      y += y_step;
    }
    return true;
  }
};

// The dots of size n of a solid line, each pixel written once: row by row, the dots that reach
// a row are a stretch of the walk, and since the walk is monotone in x their columns are one
// span, from the stretch's first point to its last.
void solid_line_rows(const LineWalk &walk, int32_t n, uint16_t color) {
  const Geometry g = current_geometry();
  // Rows in walk order: w = y_step * y grows along the walk. The dot at w covers the rows whose
  // w lies in [w - n + 2, w + n] (going down) or [w - n, w + n - 2] (going up).
  const int32_t t = walk.y_step;
  const int32_t before = t > 0 ? n - 2 : n;  // window of row R: [R - before, R + after]
  const int32_t after = t > 0 ? n : n - 2;
  LineWalk head = walk, tail = walk;
  for (int32_t R = t * walk.y - after;; R++) {
    for (LineWalk next = head; next.step() && t * next.y <= R + after; next = head) head = next;
    bool more = true;
    while (more && t * tail.y < R - before) more = tail.step();
    if (!more) return;
    const int32_t row = t * R;
    if (row < 0) continue;  // dots skip the rows above 0
    const int32_t low = (tail.x < head.x ? tail.x : head.x) - n;
    const int32_t high = (tail.x < head.x ? head.x : tail.x) + n - 2;
    fill_logical(g, low < 0 ? 0 : low, high, row, row, color);
  }
}

// A dot's pixels, as Paint_DrawPoint's loops reach them, once the range test has passed.
void fill_dot(uint16_t Xpoint, uint16_t Ypoint, uint16_t color, DOT_PIXEL Dot_Pixel,
              DOT_STYLE Dot_Style) {
  const int32_t n = Dot_Pixel;
  if (n == 0) return;
  if (Dot_Style == DOT_FILL_AROUND) {
    // Columns and rows left of or above 0 are skipped, so the dot is clipped alike at every edge.
    const int32_t x0 = Xpoint - n, y0 = Ypoint - n;
    fill_logical(x0 < 0 ? 0 : x0, Xpoint + n - 2, y0 < 0 ? 0 : y0, Ypoint + n - 2, color);
  } else {
    fill_logical(Xpoint - 1, Xpoint + n - 2, Ypoint - 1, Ypoint + n - 2, color);
  }
}

// Steps through a block's stored pixels: the pixel of (x0, y0), then along x or to the next y.
struct Cursor {
  int32_t X, Y;
  uint8_t *p;        // 16-bit format: first byte of the pixel
  ptrdiff_t step_x;  // 16-bit format: bytes for x + 1
  ptrdiff_t step_y;  // 16-bit format: bytes for y + 1
};

Cursor cursor_at(const Block &b) {
  Cursor c;
  c.X = b.X0;
  c.Y = b.Y0;
  c.p = stored_row(b.Y0) + 2 * b.X0;
  c.step_x = 2 * b.Xdx + static_cast<ptrdiff_t>(Paint.WidthByte) * b.Ydx;
  c.step_y = 2 * b.Xdy + static_cast<ptrdiff_t>(Paint.WidthByte) * b.Ydy;
  return c;
}

inline void put_ink_word(uint8_t *p, uint32_t on, uint16_t ink, uint16_t cell) {
  const uint16_t word = on != 0 ? ink : cell;
  memcpy(p, &word, 2);
}

// For each nibble of ink bits (the first pixel in bit 3), four 16-bit pixels in memory order,
// all ones where the pixel is ink: glyph rows are drawn four pixels per store.
struct NibbleMasks {
  uint8_t bytes[16][8];
};

constexpr NibbleMasks make_nibble_masks() {
  NibbleMasks m{};
  for (unsigned nibble = 0; nibble < 16; nibble++) {
    for (unsigned k = 0; k < 4; k++) {
      const uint8_t on = (nibble & (8u >> k)) != 0 ? 0xFF : 0x00;
      m.bytes[nibble][2 * k] = on;
      m.bytes[nibble][2 * k + 1] = on;
    }
  }
  return m;
}

constexpr NibbleMasks kNibbleMasks = make_nibble_masks();

// Four pixels of an opaque glyph row in memory order: cell4 holds the cell colour four times,
// diff4 the ink colour four times xor cell4.
inline uint64_t nibble_pixels(uint32_t nibble, uint64_t cell4, uint64_t diff4) {
  uint64_t mask;
  memcpy(&mask, kNibbleMasks.bytes[nibble], 8);
  return cell4 ^ (diff4 & mask);
}

// count opaque glyph pixels from column on, along a stored row from p.
void glyph_row_along(uint8_t *p, const uint8_t *bits, uint32_t column, uint32_t count,
                     uint64_t cell4, uint64_t diff4, uint16_t ink, uint16_t cell) {
  for (; count > 0 && (column & 7) != 0; count--, column++, p += 2) {
    put_ink_word(p, (bits[column >> 3] << (column & 7)) & 0x80u, ink, cell);
  }
  const uint8_t *byte = bits + (column >> 3);
  for (; count >= 8; count -= 8, p += 16, byte++) {
    const uint64_t high = nibble_pixels(*byte >> 4, cell4, diff4);
    const uint64_t low = nibble_pixels(*byte & 0xFu, cell4, diff4);
    memcpy(p, &high, 8);
    memcpy(p + 8, &low, 8);
  }
  if (count == 0) return;
  uint32_t rest = *byte;
  if (count >= 4) {
    const uint64_t high = nibble_pixels(rest >> 4, cell4, diff4);
    memcpy(p, &high, 8);
    p += 8;
    count -= 4;
    rest = (rest << 4) & 0xF0u;
  }
  const uint64_t last = nibble_pixels(rest >> 4, cell4, diff4);
  switch (count) {  // the first one to three pixels of the last nibble
    case 3:
      memcpy(p, &last, 6);
      break;
    case 2:
      memcpy(p, &last, 4);
      break;
    case 1:
      memcpy(p, &last, 2);
      break;
    default:
      break;
  }
}

// A 16-bit pixel four times, as eight bytes in memory order.
inline uint64_t four_words(uint16_t word) {
  uint8_t bytes[8];
  for (int k = 0; k < 4; k++) memcpy(bytes + 2 * k, &word, 2);
  uint64_t four;
  memcpy(&four, bytes, 8);
  return four;
}

// The glyph rows row0 .. of a block, ink in fg and the rest in bg (or left alone).
void draw_glyph_block(const Block &b, const uint8_t *glyph, size_t row_bytes, int32_t column0,
                      int32_t row0, uint16_t fg, uint16_t bg, bool opaque) {
  const uint32_t columns = static_cast<uint32_t>(b.x1 - b.x0 + 1);
  const uint8_t *bits = glyph + static_cast<size_t>(row0) * row_bytes;
  if (Paint.Scale == 65) {
    const uint16_t ink = memory_word(fg), cell = memory_word(bg);
    const Cursor c = cursor_at(b);
    const uint64_t cell4 = four_words(cell), diff4 = four_words(ink) ^ cell4;
    uint8_t *line = c.p;
    for (int32_t y = b.y0; y <= b.y1; y++, bits += row_bytes, line += c.step_y) {
      uint8_t *p = line;
      uint32_t column = static_cast<uint32_t>(column0);
      if (opaque && c.step_x == 2) {
        glyph_row_along(p, bits, column, columns, cell4, diff4, ink, cell);
      } else if (opaque) {
        for (uint32_t n = columns; n > 0; n--, column++, p += c.step_x) {
          put_ink_word(p, (bits[column >> 3] << (column & 7)) & 0x80u, ink, cell);
        }
      } else {
        for (uint32_t n = columns; n > 0; n--, column++, p += c.step_x) {
          if (((bits[column >> 3] << (column & 7)) & 0x80) != 0) memcpy(p, &ink, 2);
        }
      }
    }
    return;
  }
  for (int32_t y = b.y0; y <= b.y1; y++, bits += row_bytes) {
    int32_t X = b.X0 + b.Xdy * (y - b.y0), Y = b.Y0 + b.Ydy * (y - b.y0);
    uint32_t column = static_cast<uint32_t>(column0);
    for (uint32_t n = columns; n > 0; n--, column++, X += b.Xdx, Y += b.Ydx) {
      if (((bits[column >> 3] << (column & 7)) & 0x80) != 0) {
        put_stored(X, Y, fg);
      } else if (opaque) {
        put_stored(X, Y, bg);
      }
    }
  }
}

// Word-wide picture copies need to know the byte order; PAINT_PORTABLE_BYTE_ORDER takes the
// byte-at-a-time path on any machine, so the tests build that path on a little-endian host too.
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ && \
    !defined(PAINT_PORTABLE_BYTE_ORDER)
#define PAINT_LITTLE_ENDIAN_WORDS 1
#endif

// A picture pixel, low byte first, as the colour word Paint_SetPixel is given.
inline uint16_t picture_word(const unsigned char *s) {
#ifdef PAINT_LITTLE_ENDIAN_WORDS
  uint16_t word;
  memcpy(&word, s, 2);
  return word;
#else
  return static_cast<uint16_t>(s[0] | (s[1] << 8));
#endif
}

// Two picture pixels, first and second, as two neighbouring stored 16-bit pixels.
inline void put_picture_pair(uint8_t *p, const unsigned char *first, const unsigned char *second) {
#ifdef PAINT_LITTLE_ENDIAN_WORDS
  const uint32_t both =
      __builtin_bswap32(static_cast<uint32_t>(picture_word(first)) << 16 | picture_word(second));
  memcpy(p, &both, 4);
#else
  p[0] = first[1];
  p[1] = first[0];
  p[2] = second[1];
  p[3] = second[0];
#endif
}

// A machine word of picture bytes; swapping the bytes of each pair turns picture pixels (low
// byte first) into stored ones (high byte first), whatever the byte order of the machine. Its
// size follows the machine's pointers unless PAINT_PIXEL_PAIRS_BITS (32 or 64) sets it, so the
// board's 32-bit word is built and tested on a 64-bit host as well.
#ifndef PAINT_PIXEL_PAIRS_BITS
#if UINTPTR_MAX > 0xFFFFFFFFu
#define PAINT_PIXEL_PAIRS_BITS 64
#else
#define PAINT_PIXEL_PAIRS_BITS 32
#endif
#endif
#if PAINT_PIXEL_PAIRS_BITS == 64
typedef uint64_t PixelPairs;
inline PixelPairs swap_pairs(PixelPairs v) {
  return ((v & 0x00FF00FF00FF00FFull) << 8) | ((v >> 8) & 0x00FF00FF00FF00FFull);
}
#elif PAINT_PIXEL_PAIRS_BITS == 32
typedef uint32_t PixelPairs;
inline PixelPairs swap_pairs(PixelPairs v) {
  return ((v & 0x00FF00FFu) << 8) | ((v >> 8) & 0x00FF00FFu);
}
#else
#error "PAINT_PIXEL_PAIRS_BITS is 32 or 64"
#endif

// The picture pixels of a block; source is the pixel of (x0, y0), rows stride bytes apart.
void draw_picture_block(const Block &b, const unsigned char *source, size_t stride) {
  const uint32_t columns = static_cast<uint32_t>(b.x1 - b.x0 + 1);
  const uint32_t rows = static_cast<uint32_t>(b.y1 - b.y0 + 1);
  if (Paint.Scale != 65) {
    for (uint32_t j = 0; j < rows; j++, source += stride) {
      int32_t X = b.X0 + b.Xdy * static_cast<int32_t>(j),
              Y = b.Y0 + b.Ydy * static_cast<int32_t>(j);
      for (uint32_t i = 0; i < columns; i++, X += b.Xdx, Y += b.Ydx) {
        put_stored(X, Y, picture_word(source + 2 * i));
      }
    }
    return;
  }
  const Cursor c = cursor_at(b);
  if (c.step_y == 2) {
    // Picture columns run along stored rows (a quarter turn): walk the stored rows, two picture
    // rows at a time, so each store writes two pixels.
    uint8_t *line = c.p;
    for (uint32_t i = 0; i < columns; i++, line += c.step_x) {
      const unsigned char *s = source + 2 * i;
      uint8_t *p = line;
      uint32_t left = rows;
      for (; left >= 8; left -= 8, s += 8 * stride, p += 16) {
        put_picture_pair(p, s, s + stride);
        put_picture_pair(p + 4, s + 2 * stride, s + 3 * stride);
        put_picture_pair(p + 8, s + 4 * stride, s + 5 * stride);
        put_picture_pair(p + 12, s + 6 * stride, s + 7 * stride);
      }
      for (; left >= 2; left -= 2, s += 2 * stride, p += 4) put_picture_pair(p, s, s + stride);
      if (left != 0) {
        p[0] = s[1];
        p[1] = s[0];
      }
    }
    return;
  }
  if (c.step_x == 2) {
    // Picture rows along stored rows: copied a machine word at a time, swapping each pair.
    uint8_t *line = c.p;
    for (uint32_t j = 0; j < rows; j++, source += stride, line += c.step_y) {
      uint32_t i = 0;
      for (; i + sizeof(PixelPairs) / 2 <= columns; i += sizeof(PixelPairs) / 2) {
        PixelPairs word;
        memcpy(&word, source + 2 * i, sizeof word);
        word = swap_pairs(word);
        memcpy(line + 2 * i, &word, sizeof word);
      }
      for (; i < columns; i++) {
        line[2 * i] = source[2 * i + 1];
        line[2 * i + 1] = source[2 * i];
      }
    }
    return;
  }
  uint8_t *line = c.p;
  for (uint32_t j = 0; j < rows; j++, source += stride, line += c.step_y) {
    uint8_t *p = line;
    for (uint32_t i = 0; i < columns; i++, p += c.step_x) {
      p[0] = source[2 * i + 1];
      p[1] = source[2 * i];
    }
  }
}

}  // namespace

void Paint_NewImage(uint8_t *image, uint16_t Width, uint16_t Height, uint16_t Rotate,
                    uint16_t Color) {
  Paint.Image = image;
  Paint.WidthMemory = Width;
  Paint.HeightMemory = Height;
  Paint.HeightByte = Height;
  Paint.Color = Color;
  Paint.Scale = 2;
  Paint.WidthByte = row_bytes_for(Width, 2);
  Paint.Rotate = Rotate;
  Paint.Mirror = MIRROR_NONE;
  if (Rotate == ROTATE_0 || Rotate == ROTATE_180) {
    Paint.Width = Width;
    Paint.Height = Height;
  } else {
    Paint.Width = Height;
    Paint.Height = Width;
  }
}

void Paint_SetRotate(uint16_t Rotate) {
  if (Rotate == ROTATE_0 || Rotate == ROTATE_90 || Rotate == ROTATE_180 || Rotate == ROTATE_270) {
    Paint.Rotate = Rotate;
  }
}

void Paint_SetScale(uint8_t scale) {
  if (scale == 2 || scale == 4 || scale == 16 || scale == 65) {
    Paint.Scale = scale;
    Paint.WidthByte = row_bytes_for(Paint.WidthMemory, scale);
  }
}

void Paint_SetPixel(uint16_t Xpoint, uint16_t Ypoint, uint16_t Color) {
  if (Xpoint >= Paint.Width || Ypoint >= Paint.Height) return;

  const int32_t wm = Paint.WidthMemory;
  const int32_t hm = Paint.HeightMemory;
  uint16_t X, Y;
  switch (Paint.Rotate) {
    case ROTATE_0:
      X = Xpoint;
      Y = Ypoint;
      break;
    case ROTATE_90:
      X = wrap_u16(wm - Ypoint - 1);
      Y = Xpoint;
      break;
    case ROTATE_180:
      X = wrap_u16(wm - Xpoint - 1);
      Y = wrap_u16(hm - Ypoint - 1);
      break;
    case ROTATE_270:
      X = Ypoint;
      Y = wrap_u16(hm - Xpoint - 1);
      break;
    default:
      return;
  }
  switch (Paint.Mirror) {
    case MIRROR_NONE:
      break;
    case MIRROR_HORIZONTAL:
      X = wrap_u16(wm - X - 1);
      break;
    case MIRROR_VERTICAL:
      Y = wrap_u16(hm - Y - 1);
      break;
    case MIRROR_ORIGIN:
      X = wrap_u16(wm - X - 1);
      Y = wrap_u16(hm - Y - 1);
      break;
    default:
      return;
  }
  // Coordinates that wrapped below 0 land here as large values.
  if (X >= Paint.WidthMemory || Y >= Paint.HeightMemory) return;
  // The byte tests keep every write inside WidthByte x HeightByte even when the record's fields
  // were set by hand or a wide 16-bit row overflowed WidthByte.
  if (Paint.Image == NULL || Y >= Paint.HeightByte) return;
  switch (Paint.Scale) {
    case 2:
      if (X / 8u >= Paint.WidthByte) return;
      break;
    case 4:
      if (X / 4u >= Paint.WidthByte) return;
      break;
    case 16:
      if (X / 2u >= Paint.WidthByte) return;
      break;
    case 65:
      if (2u * X + 1 >= Paint.WidthByte) return;
      break;
    default:
      return;
  }
  put_stored(X, Y, Color);
}

void Paint_Clear(uint16_t Color) {
  if (Paint.Image == NULL) return;
  const size_t total = static_cast<size_t>(Paint.WidthByte) * Paint.HeightByte;
  switch (Paint.Scale) {
    case 2:
    case 4:
      memset(Paint.Image, Color & 0xFF, total);
      break;
    case 16:
      memset(Paint.Image, (Color & 0xF) * 0x11, total);
      break;
    case 65: {
      const uint8_t high = static_cast<uint8_t>(Color >> 8);
      const uint8_t low = static_cast<uint8_t>(Color & 0xFF);
      uint32_t pixels = Paint.WidthMemory;
      if (pixels > Paint.WidthByte / 2u) pixels = Paint.WidthByte / 2u;
      if (high == low) {
        for (uint32_t y = 0; y < Paint.HeightByte; y++) memset(stored_row(y), high, 2 * pixels);
      } else if (2 * pixels == Paint.WidthByte) {
        // Rows follow each other without a gap: one run over all of them.
        fill_run16(Paint.Image, pixels * Paint.HeightByte, Color);
      } else {
        for (uint32_t y = 0; y < Paint.HeightByte; y++) fill_run16(stored_row(y), pixels, Color);
      }
      break;
    }
    default:
      break;
  }
}

void Paint_DrawPoint(uint16_t Xpoint, uint16_t Ypoint, uint16_t Color, DOT_PIXEL Dot_Pixel,
                     DOT_STYLE Dot_Style) {
  if (Xpoint > Paint.Width || Ypoint > Paint.Height) {
    printf("Xpoint = %d , Paint.Width = %d  \r\n ", Xpoint, Paint.Width);
    printf("Ypoint = %d , Paint.Height = %d  \r\n ", Ypoint, Paint.Height);
    return;
  }
  fill_dot(Xpoint, Ypoint, Color, Dot_Pixel, Dot_Style);
}

void Paint_DrawLine(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend, uint16_t Color,
                    DOT_PIXEL Line_width, LINE_STYLE Line_Style) {
  if (Xstart > Paint.Width || Ystart > Paint.Height || Xend > Paint.Width || Yend > Paint.Height) {
    return;
  }
  const int32_t n = Line_width;
  if (n == 0) return;
  if (Line_Style != LINE_STYLE_DOTTED && (Xstart == Xend || Ystart == Yend)) {
    // The walk visits every point between the ends; their dots make one rectangle.
    const int32_t x0 = (Xstart < Xend ? Xstart : Xend) - n;
    const int32_t y0 = (Ystart < Yend ? Ystart : Yend) - n;
    fill_logical(x0 < 0 ? 0 : x0, (Xstart < Xend ? Xend : Xstart) + n - 2, y0 < 0 ? 0 : y0,
                 (Ystart < Yend ? Yend : Ystart) + n - 2, Color);
    return;
  }
  const LineWalk walk(Xstart, Ystart, Xend, Yend);
  if (Line_Style != LINE_STYLE_DOTTED) {
    solid_line_rows(walk, n, Color);
    return;
  }
  const uint16_t gap = Color == 0x0000 ? 0xFFFF : 0x0000;
  LineWalk at = walk;
  uint8_t dotted_len = 0;
  do {
    dotted_len++;
    if (dotted_len % 3 == 0) {
      Paint_DrawPoint(wrap_u16(at.x), wrap_u16(at.y), gap, Line_width, DOT_FILL_AROUND);
      dotted_len = 0;
    } else {
      Paint_DrawPoint(wrap_u16(at.x), wrap_u16(at.y), Color, Line_width, DOT_FILL_AROUND);
    }
  } while (at.step());
}

void Paint_DrawRectangle(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend,
                         uint16_t Color, DOT_PIXEL Line_width, DRAW_FILL Draw_Fill) {
  if (Xstart > Paint.Width || Ystart > Paint.Height || Xend > Paint.Width || Yend > Paint.Height) {
    return;
  }
  if (Draw_Fill == DRAW_FILL_EMPTY) {
    Paint_DrawLine(Xstart, Ystart, Xend, Ystart, Color, Line_width, LINE_STYLE_SOLID);
    Paint_DrawLine(Xstart, Ystart, Xstart, Yend, Color, Line_width, LINE_STYLE_SOLID);
    Paint_DrawLine(Xend, Yend, Xend, Ystart, Color, Line_width, LINE_STYLE_SOLID);
    Paint_DrawLine(Xend, Yend, Xstart, Yend, Color, Line_width, LINE_STYLE_SOLID);
  } else if (Ystart < Yend && Line_width != 0) {
    // One solid line per row from Ystart to Yend - 1; together their dots make one rectangle,
    // so each pixel is written once.
    const int32_t n = Line_width;
    const int32_t x0 = (Xstart < Xend ? Xstart : Xend) - n;
    const int32_t y0 = Ystart - n;
    fill_logical(x0 < 0 ? 0 : x0, (Xstart < Xend ? Xend : Xstart) + n - 2, y0 < 0 ? 0 : y0,
                 Yend - 1 + n - 2, Color);
  }
}

void Paint_DrawCircle(uint16_t X_Center, uint16_t Y_Center, uint16_t Radius, uint16_t Color,
                      DOT_PIXEL Line_width, DRAW_FILL Draw_Fill) {
  if (X_Center > Paint.Width || Y_Center >= Paint.Height) return;

  // x never passes 32768: the walk ends once x exceeds y, which is at most 32767. Keeping it
  // wider than 16 bits spares the one wrap that would never end the walk.
  int32_t x = 0;
  int16_t y = wrap_s16(Radius);
  int16_t esp = wrap_s16(3 - 2 * static_cast<int32_t>(Radius));
  while (x <= y) {
    if (Draw_Fill == DRAW_FILL_FULL) {
      const int32_t cx = X_Center, cy = Y_Center;
      if (x <= y && cx - y >= 0 && cx + y <= Paint.Width && cy - y >= 0 && cy + y <= Paint.Height) {
        // No dot of this step is refused, so nothing is printed and the order of the dots does
        // not matter: the step's eight runs of 1x1 dots, each at (x - 1, y - 1).
        const Geometry g = current_geometry();
        fill_pixels(g, cx + x - 1, cx + x - 1, cy - y - 1, cy + y - 1, Color);
        fill_pixels(g, cx - x - 1, cx - x - 1, cy - y - 1, cy + y - 1, Color);
        fill_pixels(g, cx - y - 1, cx + y - 1, cy + x - 1, cy + x - 1, Color);
        fill_pixels(g, cx - y - 1, cx + y - 1, cy - x - 1, cy - x - 1, Color);
      } else {
        for (int32_t s = x; s <= y; s++) {
          circle_points(X_Center, Y_Center, x, s, Color, DOT_PIXEL_1X1);
        }
      }
    } else {
      circle_points(X_Center, Y_Center, x, y, Color, Line_width);
    }
    if (esp < 0) {
      esp = wrap_s16(esp + 4 * x + 6);
    } else {
      esp = wrap_s16(esp + 10 + 4 * (x - y));
      y = wrap_s16(y - 1);
    }
    x++;
  }
}

void Paint_DrawChar(uint16_t Xpoint, uint16_t Ypoint, const char Acsii_Char, sFONT *Font,
                    uint16_t Color_Foreground, uint16_t Color_Background) {
  if (Xpoint > Paint.Width || Ypoint > Paint.Height) return;
  if (Font == NULL || Font->table == NULL) return;
  // The tables hold glyphs for printable ASCII only; any other code would address past them.
  const uint8_t code = static_cast<uint8_t>(Acsii_Char);
  if (code < FONT_FIRST_CHAR || code > FONT_LAST_CHAR) return;

  const size_t row_bytes = Font->Width / 8u + (Font->Width % 8u != 0 ? 1 : 0);
  const uint8_t *glyph =
      Font->table + static_cast<size_t>(code - FONT_FIRST_CHAR) * Font->Height * row_bytes;
  const bool opaque = Color_Background != kTransparent;
  const Geometry g = current_geometry();
  for_each_block(
      g, Xpoint, Xpoint + Font->Width - 1, Ypoint, Ypoint + Font->Height - 1, [&](const Block &b) {
        draw_glyph_block(b, glyph, row_bytes, wrap_to_u16(b.x0 - Xpoint),
                         wrap_to_u16(b.y0 - Ypoint), Color_Foreground, Color_Background, opaque);
      });
}

void Paint_DrawString_EN(uint16_t Xstart, uint16_t Ystart, const char *pString, sFONT *Font,
                         uint16_t Color_Foreground, uint16_t Color_Background) {
  if (Xstart > Paint.Width || Ystart > Paint.Height) return;
  if (pString == NULL || Font == NULL) return;
  uint16_t x = Xstart;
  uint16_t y = Ystart;
  for (const char *p = pString; *p != '\0'; p++) {
    if (static_cast<int32_t>(x) + Font->Width > Paint.Width) {
      x = Xstart;
      y = wrap_u16(y + Font->Height);
    }
    if (static_cast<int32_t>(y) + Font->Height > Paint.Height) {
      x = Xstart;
      y = Ystart;
    }
    Paint_DrawChar(x, y, *p, Font, Color_Background, Color_Foreground);
    x = wrap_u16(x + Font->Width);
  }
}

void Paint_DrawNum(uint16_t Xpoint, uint16_t Ypoint, double Nummber, sFONT *Font, uint16_t Digit,
                   uint16_t Color_Foreground, uint16_t Color_Background) {
  if (Xpoint > Paint.Width || Ypoint > Paint.Height) return;
  // NaN fails this test too.
  if (!(fabs(Nummber) < 2147483648.0)) return;
  const unsigned digits = Digit > 9 ? 9 : Digit;

  const uint64_t scaled = scaled_decimal(fabs(Nummber), digits);
  const uint64_t unit = power_of_ten(digits);
  uint64_t integer = scaled / unit;
  uint64_t fraction = scaled % unit;

  char text[24];  // sign, 10 integer digits, point, 9 decimals, terminator
  size_t len = 0;
  if (Nummber < 0 && scaled != 0) text[len++] = '-';
  char reversed[12];
  size_t count = 0;
  do {
    reversed[count++] = static_cast<char>('0' + integer % 10);
    integer /= 10;
  } while (integer != 0);
  while (count > 0) text[len++] = reversed[--count];
  if (digits > 0) {
    text[len++] = '.';
    for (size_t i = digits; i-- > 0;) {
      text[len + i] = static_cast<char>('0' + fraction % 10);
      fraction /= 10;
    }
    len += digits;
  }
  text[len] = '\0';
  // Exchanged once more, cancelling the exchange inside Paint_DrawString_EN.
  Paint_DrawString_EN(Xpoint, Ypoint, text, Font, Color_Background, Color_Foreground);
}

void Paint_DrawImage(const unsigned char *image, uint16_t xStart, uint16_t yStart, uint16_t W_Image,
                     uint16_t H_Image) {
  if (image == NULL || W_Image == 0 || H_Image == 0) return;
  // Only pixels below the memory width and height are drawn; the sums are taken in full width.
  if (xStart >= Paint.WidthMemory || yStart >= Paint.HeightMemory) return;
  const int32_t x1 = static_cast<int32_t>(xStart) + W_Image - 1;
  const int32_t y1 = static_cast<int32_t>(yStart) + H_Image - 1;
  const Geometry g = current_geometry();
  for_each_block(g, xStart, x1 < Paint.WidthMemory ? x1 : Paint.WidthMemory - 1, yStart,
                 y1 < Paint.HeightMemory ? y1 : Paint.HeightMemory - 1, [&](const Block &b) {
                   const size_t stride = 2u * W_Image;
                   const unsigned char *source = image +
                                                 static_cast<size_t>(b.y0 - yStart) * stride +
                                                 2u * static_cast<size_t>(b.x0 - xStart);
                   draw_picture_block(b, source, stride);
                 });
}
