/*
 * Maps logical coordinates to stored ones and back. paint_geometry reduces rotation and mirroring
 * to a sign, an offset and a limit per stored axis; paint_logical_spans inverts one such axis to
 * cut a requested range down to the values that land inside the image. Because coordinates wrap at
 * 16 bits, one range can become several inclusive spans. No state is kept between calls.
 */
#include "GUI_Geometry.h"

#include <stddef.h>

namespace {

const int32_t kCoordinates = 0x10000;  // 16-bit coordinates wrap modulo this

// The 16-bit values of the integers lo .. hi, in at most two spans.
PaintSpans wrapped(int32_t lo, int32_t hi) {
  PaintSpans out{};
  if (lo > hi) return out;
  if (hi - lo >= kCoordinates - 1) {
    out.add(0, kCoordinates - 1);
    return out;
  }
  const int32_t start = paint_modulo_coordinates(lo);
  const int32_t end = start + (hi - lo);
  if (end < kCoordinates) {
    out.add(start, end);
  } else {
    // A range across the wrap point splits: -5 .. 10 has start 65531 and end 65546, giving 65531
    // .. 65535 and 0 .. 10.
    out.add(start, kCoordinates - 1);
    out.add(0, end - kCoordinates);
  }
  return out;
}

// Inputs of at most two spans each give at most four overlaps, as many as PaintSpans holds; add
// drops the empty ones.
PaintSpans intersect(const PaintSpans &a, const PaintSpans &b) {
  PaintSpans out{};
  for (int i = 0; i < a.n; i++) {
    for (int j = 0; j < b.n; j++) {
      out.add(a.s[i].lo > b.s[j].lo ? a.s[i].lo : b.s[j].lo,
              a.s[i].hi < b.s[j].hi ? a.s[i].hi : b.s[j].hi);
    }
  }
  return out;
}

// The logical values u whose stored value on axis is kept.
PaintSpans kept(const PaintStoredAxis &axis) {
  if (axis.limit <= 0) return PaintSpans{};
  // Solves 0 <= sign * u + offset < limit for u: sign -1, offset 239 and limit 200 keep 40 .. 239.
  return axis.sign > 0 ? wrapped(-axis.offset, -axis.offset + axis.limit - 1)
                       : wrapped(axis.offset - axis.limit + 1, axis.offset);
}

}  // namespace

PaintGeometry paint_geometry(const PAINT &image) {
  PaintGeometry g{};
  g.width = image.Width;
  g.height = image.Height;
  // This and the later early returns leave drawable false from the zero initialisation, so
  // paint_for_each_block yields no blocks.
  if (image.Image == NULL) return g;
  int32_t x_limit = paint_stored_columns(image);
  if (paint_bits_per_pixel(image.Scale) == 0) return g;
  const int32_t wm = image.WidthMemory;
  const int32_t hm = image.HeightMemory;
  if (x_limit > wm) x_limit = wm;
  const int32_t y_limit = hm < image.HeightByte ? hm : image.HeightByte;
  switch (image.Rotate) {
    case ROTATE_0:
      g.X = PaintStoredAxis{1, 0, x_limit};
      g.Y = PaintStoredAxis{1, 0, y_limit};
      break;
    case ROTATE_90:
      g.swap = true;
      g.X = PaintStoredAxis{-1, wm - 1, x_limit};
      g.Y = PaintStoredAxis{1, 0, y_limit};
      break;
    case ROTATE_180:
      g.X = PaintStoredAxis{-1, wm - 1, x_limit};
      g.Y = PaintStoredAxis{-1, hm - 1, y_limit};
      break;
    case ROTATE_270:
      g.swap = true;
      g.X = PaintStoredAxis{1, 0, x_limit};
      g.Y = PaintStoredAxis{-1, hm - 1, y_limit};
      break;
    default:
      return g;
  }
  if (image.Mirror > MIRROR_ORIGIN) return g;
  const bool mirror_x = image.Mirror == MIRROR_HORIZONTAL || image.Mirror == MIRROR_ORIGIN;
  const bool mirror_y = image.Mirror == MIRROR_VERTICAL || image.Mirror == MIRROR_ORIGIN;
  // Mirroring turns stored into wm - 1 - stored, which negates the sign and reflects the offset:
  // {-1, wm - 1} of ROTATE_90 becomes {1, 0}.
  if (mirror_x) g.X = PaintStoredAxis{-g.X.sign, wm - 1 - g.X.offset, x_limit};
  if (mirror_y) g.Y = PaintStoredAxis{-g.Y.sign, hm - 1 - g.Y.offset, y_limit};
  g.drawable = true;
  return g;
}

PaintSpans paint_logical_spans(int32_t lo, int32_t hi, int32_t limit, const PaintStoredAxis &axis) {
  if (lo >= 0 && hi < kCoordinates && axis.limit > 0) {
    // Nothing wraps on the way in: one span, when the kept values do not wrap either.
    const int32_t kept_lo =
        paint_modulo_coordinates(axis.sign > 0 ? -axis.offset : axis.offset - axis.limit + 1);
    const int32_t kept_hi = kept_lo + axis.limit - 1;
    if (kept_hi < kCoordinates) {
      PaintSpans out;
      out.n = 0;
      const int32_t a = lo > kept_lo ? lo : kept_lo;
      int32_t b = hi < kept_hi ? hi : kept_hi;
      if (b > limit - 1) b = limit - 1;
      out.add(a, b);
      return out;
    }
  }
  // General path: with limit 240, a request of -5 .. 10 loses its wrapped part 65531 .. 65535 here
  // and keeps 0 .. 10.
  PaintSpans range{};
  range.add(0, limit - 1);
  return intersect(intersect(wrapped(lo, hi), range), kept(axis));
}
