// The flower bed, painted back to front like a painter would: the grey clouded sky, the blurred
// bed far behind, rows of tulips (each cup built from shaded petals on a stem among its
// leaves), then the hyacinth spikes in front, each a column of small star-shaped florets.
#include <algorithm>
#include <cmath>
#include <vector>

#include "scenes.h"

namespace picgen {
namespace {

struct Vec {
  double x = 0, y = 0;
};
inline Vec operator+(Vec a, Vec b) {
  return {a.x + b.x, a.y + b.y};
}
inline Vec operator-(Vec a, Vec b) {
  return {a.x - b.x, a.y - b.y};
}
inline Vec operator*(Vec a, double k) {
  return {a.x * k, a.y * k};
}
inline double dot(Vec a, Vec b) {
  return a.x * b.x + a.y * b.y;
}
inline double length(Vec a) {
  return std::sqrt(dot(a, a));
}

// A unit vector pointing up the picture, leaning right by `lean` (a slope, not an angle: the
// sine and cosine are never needed, only the direction).
Vec up_leaning(double lean) {
  const double k = 1 / std::sqrt(1 + lean * lean);
  return {lean * k, -k};
}
// `v` turned by the small slope `t` (clockwise on the picture for positive t).
Vec turn(Vec v, double t) {
  const double c = 1 / std::sqrt(1 + t * t), s = t * c;
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}
// The right-hand side of an upward direction on the picture.
Vec right_of(Vec up) {
  return {-up.y, up.x};
}

struct Paint {
  double alpha;  // 0: leave the pixel alone
  Rgb colour;
};

// Visits every pixel whose centre lies in the box (in canvas pixels) and blends what `f` returns
// for that centre.
template <typename F>
void fill(Canvas &canvas, double x0, double y0, double x1, double y1, F f) {
  const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
  const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
  const int ix1 = std::min(canvas.width() - 1, static_cast<int>(std::ceil(x1)));
  const int iy1 = std::min(canvas.height() - 1, static_cast<int>(std::ceil(y1)));
  for (int y = iy0; y <= iy1; ++y) {
    for (int x = ix0; x <= ix1; ++x) {
      const Paint p = f(Vec{x + 0.5, y + 0.5});
      canvas.blend(x, y, p.colour, p.alpha);
    }
  }
}

// Coverage of a pixel whose centre is `d` pixels inside an edge (negative: outside).
inline double coverage(double d) {
  return clamp01(d + 0.5);
}

struct Palette {
  Rgb dark, base, light;
};
// Shade 0 gives the dark colour, 0.5 the base, 1 the light one.
Rgb shade(const Palette &p, double t) {
  return t < 0.5 ? mix(p.dark, p.base, clamp01(t / 0.5))
                 : mix(p.base, p.light, clamp01((t - 0.5) / 0.5));
}

// ---- Curves: stems and leaves ----------------------------------------------------------------

// A quadratic Bezier curve sampled as a polyline, with the distance of a point to it.
class Curve {
 public:
  Curve(Vec a, Vec control, Vec b) {
    constexpr int kSteps = 32;
    for (int i = 0; i <= kSteps; ++i) {
      const double t = double(i) / kSteps;
      points_.push_back(a * sq(1 - t) + control * (2 * t * (1 - t)) + b * (t * t));
    }
  }

  // Calls f(p, t, side) for every pixel centre p within `pad` pixels of the curve, with the
  // nearest point's parameter t (0..1) and the signed distance `side` (positive on the right of
  // the way from start to end). Only the segments that reach a row are searched on it: those
  // are the only ones that can be nearest to a pixel within `pad`.
  template <typename F>
  void paint(Canvas &canvas, double pad, F f) const {
    const int n = static_cast<int>(points_.size()) - 1;
    double y0 = 1e300, y1 = -1e300;
    for (const Vec &p : points_) {
      y0 = std::min(y0, p.y - pad);
      y1 = std::max(y1, p.y + pad);
    }
    const int iy0 = std::max(0, static_cast<int>(std::floor(y0)));
    const int iy1 = std::min(canvas.height() - 1, static_cast<int>(std::ceil(y1)));
    std::vector<int> near;
    for (int y = iy0; y <= iy1; ++y) {
      const double cy = y + 0.5;
      near.clear();
      double x0 = 1e300, x1 = -1e300;
      for (int i = 0; i < n; ++i) {
        const Vec a = points_[i], b = points_[i + 1];
        if (std::min(a.y, b.y) - pad <= cy && cy <= std::max(a.y, b.y) + pad) {
          near.push_back(i);
          x0 = std::min(x0, std::min(a.x, b.x) - pad);
          x1 = std::max(x1, std::max(a.x, b.x) + pad);
        }
      }
      if (near.empty()) {
        continue;
      }
      const int ix0 = std::max(0, static_cast<int>(std::floor(x0)));
      const int ix1 = std::min(canvas.width() - 1, static_cast<int>(std::ceil(x1)));
      for (int x = ix0; x <= ix1; ++x) {
        const Vec p{x + 0.5, cy};
        double best = 1e300, t = 0, side = 0;
        for (int i : near) {
          const Vec a = points_[i], d = points_[i + 1] - a;
          const double len2 = dot(d, d);
          const double s = len2 > 0 ? clamp01(dot(p - a, d) / len2) : 0;
          const Vec q = a + d * s;
          const double dist2 = dot(p - q, p - q);
          if (dist2 < best) {
            best = dist2;
            t = (i + s) / n;
            const double cross = d.x * (p.y - a.y) - d.y * (p.x - a.x);
            side = (cross >= 0 ? 1 : -1) * std::sqrt(dist2);
          }
        }
        if (best <= pad * pad) {
          const Paint paint = f(t, side);
          canvas.blend(x, y, paint.colour, paint.alpha);
        }
      }
    }
  }

 private:
  std::vector<Vec> points_;
};

// A stem: a round green tube of `width` pixels along the curve, lit from the left.
void draw_stem(Canvas &canvas, const Curve &curve, double width, const Palette &green) {
  curve.paint(canvas, width, [&](double t, double side) {
    const double half = width * 0.5 * (1 - 0.25 * t);
    const double across = side / half;  // -1..1 over the stem
    if (std::fabs(across) >= 1.3) {
      return Paint{0, {}};
    }
    const double round = std::sqrt(clamp01(1 - across * across));
    return Paint{coverage(half - std::fabs(side)), shade(green, 0.2 + 0.6 * round + 0.2 * -across)};
  });
}

// A long leaf along the curve from its base (t = 0) to its tip, `width` pixels at its widest,
// folded along the midrib so that one half catches more light than the other.
void draw_leaf(Canvas &canvas, const Curve &curve, double width, const Palette &green,
               double light_side, std::uint32_t seed) {
  curve.paint(canvas, width, [&](double t, double side) {
    // Broad low down, tapering to a point.
    const double half = width * 0.5 * std::sqrt(clamp01(t * 4)) * (1 - t) * 1.35;
    if (half <= 0 || std::fabs(side) > half + 1) {
      return Paint{0, {}};
    }
    const double across = side / half;
    const double fold = across * light_side > 0 ? 0.68 : 0.38;
    const double veins = 0.05 * noise2(across * 3, t * 60, seed);
    double tone = fold + 0.18 * (1 - std::fabs(across)) + veins - 0.15 * (1 - t);
    tone += 0.12 * smoothstep(0.08, 0, std::fabs(across));  // the pale midrib
    return Paint{coverage(half - std::fabs(side)), shade(green, tone)};
  });
}

// ---- Tulips ------------------------------------------------------------------------------------

struct Petal {
  Vec centre;
  Vec up;             // towards the tip
  double half_w;      // pixels
  double half_h;      // pixels
  double brightness;  // 1 for the front petal, less for those behind
};

// One cupped petal: an egg shape narrowing to a rounded point, shaded as a curved surface lit
// from the upper left, darker at its base, with faint veins.
void draw_petal(Canvas &canvas, const Petal &pt, const Palette &colour, Rgb base_tint,
                std::uint32_t seed) {
  const Vec right = right_of(pt.up);
  const double r = std::max(pt.half_w, pt.half_h) + 2;
  fill(canvas, pt.centre.x - r, pt.centre.y - r, pt.centre.x + r, pt.centre.y + r, [&](Vec p) {
    const Vec d = p - pt.centre;
    const double ly = dot(d, pt.up) / pt.half_h;  // -1 at the base, 1 at the tip
    if (ly <= -1 || ly >= 1) {
      return Paint{0, {}};
    }
    // Round below, narrowing to a blunt point at the tip.
    const double hw = pt.half_w * (ly < 0 ? std::sqrt(1 - ly * ly) : 1 + 0.2 * ly - 1.2 * ly * ly);
    const double lx = dot(d, right);
    if (std::fabs(lx) > hw + 1) {
      return Paint{0, {}};
    }
    const double across = clamp01(std::fabs(lx) / std::max(hw, 1e-9)) * (lx < 0 ? -1 : 1);
    const double bulge = std::sqrt(clamp01(1 - across * across));
    double t = 0.22 + 0.5 * bulge - 0.2 * across + 0.12 * ly;
    t += 0.05 * (noise2(across * 7, ly * 1.5, seed) - 0.5);
    // The thin edge glows where the sky shines through it.
    t += 0.15 * smoothstep(0.75, 1.0, std::fabs(across)) * smoothstep(-0.2, 0.8, ly);
    Rgb c = shade(colour, t * pt.brightness);
    c = mix(c, base_tint, smoothstep(-0.45, -0.95, ly) * 0.6);
    // Petals behind are seen through the gap at the top: a darker line parts them.
    const double edge = smoothstep(0.88, 1.0, std::fabs(across)) * 0.25;
    c = c * (1 - edge);
    return Paint{coverage(hw - std::fabs(lx)), c};
  });
}

struct Tulip {
  Vec head;     // centre of the cup, pixels
  double size;  // cup height, pixels
  double lean;  // slope of the flower's axis
  int colour;   // index into the tulip palettes
};

const Palette kTulipColours[] = {
    {hex(0xA8A8A0), hex(0xE8E6DC), hex(0xFFFFFA)},  // white
    {hex(0x7A0E2C), hex(0xD42A52), hex(0xFF7A96)},  // pink-red
    {hex(0x9A3206), hex(0xEC6E16), hex(0xFFB858)},  // orange
    {hex(0xA87A08), hex(0xF2C81C), hex(0xFFF07A)},  // yellow
};
const Rgb kTulipBase[] = {hex(0xB8C48C), hex(0x5A1020), hex(0xB84A08), hex(0xC8A010)};
const Palette kStemGreen = {hex(0x2E4A1E), hex(0x5C8A36), hex(0x9CC468)};
const Palette kLeafGreen = {hex(0x2C4430), hex(0x5E8460), hex(0xA8C4A0)};

void draw_tulip_cup(Canvas &canvas, const Tulip &tl, std::uint32_t seed) {
  const Vec up = up_leaning(tl.lean);
  const Vec right = right_of(up);
  const double h = tl.size, w = tl.size * 0.82;
  const Palette &colour = kTulipColours[tl.colour];
  const Rgb tint = kTulipBase[tl.colour];
  const auto at = [&](double dx, double dy) { return tl.head + right * (dx * w) + up * (dy * h); };
  const Petal petals[] = {
      {at(-0.17, 0.07), turn(up, -0.16), w * 0.3, h * 0.46, 0.72},  // behind, left
      {at(0.17, 0.07), turn(up, 0.16), w * 0.3, h * 0.46, 0.72},    // behind, right
      {at(-0.24, 0.0), turn(up, -0.1), w * 0.3, h * 0.47, 0.86},    // side, left
      {at(0.24, 0.0), turn(up, 0.1), w * 0.3, h * 0.47, 0.86},      // side, right
      {at(0.0, -0.02), up, w * 0.34, h * 0.5, 1.0},                 // front
  };
  std::uint32_t s = seed;
  for (const Petal &p : petals) {
    draw_petal(canvas, p, colour, tint, s++);
  }
}

// ---- Hyacinths ---------------------------------------------------------------------------------

struct Hyacinth {
  Vec base;       // bottom of the flower spike, pixels
  double height;  // spike height, pixels
  double radius;  // spike radius at the bottom, pixels
  double lean;
  bool blue;  // blue, or cream
};

// One floret, seen from the side of the spike at `facing` (1: straight at the viewer, 0: edge
// on): a six-pointed star with a dark throat, foreshortened across. With `shadow` set, only its
// shadow on the florets behind: the same star, a little larger, dark and see-through.
void draw_floret(Canvas &canvas, Vec c, double r, Vec spin, double facing, double light,
                 const Palette &colour, bool shadow) {
  const double squash = 0.45 + 0.55 * facing;
  if (shadow) {
    c = c + Vec{r * 0.15, r * 0.2};
    r *= 1.12;
  }
  fill(canvas, c.x - r - 1, c.y - r - 1, c.x + r + 1, c.y + r + 1, [&](Vec p) {
    const double x = (p.x - c.x) / squash, y = p.y - c.y;
    const double rr = std::sqrt(x * x + y * y);
    if (rr > r + 1) {
      return Paint{0, {}};
    }
    // cos(6 theta) from the sixth power of the turned point as a complex number.
    const double zx = x * spin.x - y * spin.y, zy = x * spin.y + y * spin.x;
    const double x2 = zx * zx - zy * zy, y2 = 2 * zx * zy;  // z^2
    const double x6 = x2 * (x2 * x2 - 3 * y2 * y2);         // Re(z^6) = Re((z^2)^3)
    const double r6 = rr * rr * rr * rr * rr * rr;
    const double c6 = r6 > 0 ? x6 / r6 : 1;
    const double edge = r * (0.5 + 0.5 * sq((1 + c6) * 0.5));
    if (shadow) {
      return Paint{coverage(edge - rr) * 0.45, colour.dark * 0.6};
    }
    const double k = rr / edge;
    double t = light * (0.95 - 0.45 * k * k);
    t *= 0.45 + 0.55 * smoothstep(0.08, 0.3, rr / r);  // the throat
    return Paint{coverage(edge - rr), shade(colour, t)};
  });
}

const Palette kHyacinthBlue = {hex(0x16207A), hex(0x3F56D0), hex(0x9AA8F4)};
const Palette kHyacinthCream = {hex(0x9A8C62), hex(0xEADCB2), hex(0xFFFAEA)};

void draw_hyacinth(Canvas &canvas, const Hyacinth &hy, std::uint64_t seed) {
  const Vec up = up_leaning(hy.lean);
  const Vec right = right_of(up);
  const Palette &colour = hy.blue ? kHyacinthBlue : kHyacinthCream;
  Random random(seed);
  struct Floret {
    Vec c;
    double r, facing, light;
    Vec spin;
  };
  std::vector<Floret> florets;
  const double floret_r = hy.radius * 0.48;
  const int rows = static_cast<int>(hy.height / (floret_r * 0.9));
  for (int row = 0; row < rows; ++row) {
    const double t = (row + 0.5) / rows;  // 0 at the bottom, 1 at the top
    const double radius =
        hy.radius * (1 - 0.5 * t * t) * (t > 0.88 ? std::sqrt((1 - t) / 0.12) : 1);
    const int around = 7;
    for (int k = 0; k < around; ++k) {
      // Across the visible half of the spike: q = -1 (left edge) .. 1 (right edge).
      const double q = -1 + 2 * (k + random.uniform(0.1, 0.9)) / around;
      const double facing = std::sqrt(clamp01(1 - q * q));
      const double r = floret_r * random.uniform(0.85, 1.15) * (1 - 0.25 * t);
      const Vec c = hy.base + up * (t * hy.height + random.uniform(-0.3, 0.3) * floret_r) +
                    right * (q * radius);
      // Round spike lit from the upper left; the lower florets sit in the shade of the leaves.
      const double light = clamp01(0.6 + 0.3 * facing - 0.3 * q + 0.2 * t);
      const double a = random.uniform(-1, 1);
      const double n = std::sqrt(1 + a * a);
      florets.push_back({c, r, facing, light, {1 / n, a / n}});
    }
  }
  // The ones facing away go first, so that the nearer florets cover them.
  std::stable_sort(florets.begin(), florets.end(),
                   [](const Floret &a, const Floret &b) { return a.facing < b.facing; });
  for (const Floret &f : florets) {
    draw_floret(canvas, f.c, f.r, f.spin, f.facing, f.light, colour, true);
    draw_floret(canvas, f.c, f.r, f.spin, f.facing, f.light, colour, false);
  }
}

// ---- The sky and the blurred bed behind ---------------------------------------------------------

Rgb cloudy_sky(double u, double v) {
  const double n = fbm2(u * 3.2, v * 5.0, 301, 6, 0.55);
  const double m = fbm2(u * 7 + n, v * 9, 302, 4);
  Rgb c = mix(hex(0xB4B8BE), hex(0xD8DADA), clamp01(v * 1.6));
  c = mix(c, hex(0x8C9096), smoothstep(0.0, 0.5, n) * 0.7);             // heavier cloud
  c = mix(c, hex(0xECECEA), smoothstep(0.1, 0.6, -n + m * 0.4) * 0.6);  // thinner, brighter
  return c;
}

}  // namespace

Canvas paint_flowers(int size) {
  // Painted at twice the size and shrunk: smoother edges on every small floret and petal tip.
  const int n = size * 2;
  const double s = n;  // picture units (0..1) to canvas pixels
  Canvas canvas(n, n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      canvas.at(x, y) = cloudy_sky((x + 0.5) / n, (y + 0.5) / n);
    }
  }

  // The far side of the bed, out of focus: a dark band of foliage with soft blots of colour.
  fill(canvas, 0, 0.4 * s, n, n, [&](Vec p) {
    const double u = p.x / s, v = p.y / s;
    const double top = 0.5 + 0.03 * fbm1(u * 6, 311, 3);
    const double a = smoothstep(top - 0.02, top + 0.03, v);
    const Rgb c = mix(hex(0x3E5236), hex(0x24341E), clamp01((v - top) * 5));
    return Paint{a, mix(c, hex(0x5E7248), 0.3 * (fbm2(u * 12, v * 12, 312, 3) + 0.5))};
  });
  Random random(20240611);
  for (int i = 0; i < 70; ++i) {
    const Vec c{random.uniform(-0.02, 1.02) * s, random.uniform(0.47, 0.62) * s};
    const double r = random.uniform(0.012, 0.028) * s;
    const Rgb colour = kTulipColours[i % 4].base;
    fill(canvas, c.x - 2 * r, c.y - 2 * r, c.x + 2 * r, c.y + 2 * r, [&](Vec p) {
      return Paint{0.75 * bell(length(p - c) / r * 1.4), colour};
    });
  }

  // Three rows of tulips, from the back to the front of the bed. Each row's stems and leaves go
  // first, then its cups.
  struct Row {
    int count;
    double top, bottom;  // where the cups' centres are
    double size;         // cup height
    double stem;         // stem width
  };
  const Row rows[] = {
      {16, 0.40, 0.47, 0.052, 0.007},
      {12, 0.28, 0.38, 0.080, 0.010},
      {8, 0.15, 0.29, 0.120, 0.015},
  };
  // White, pink-red, orange and yellow in a mixed but even planting.
  static const int kPlanting[] = {1, 0, 2, 3, 0, 1, 3, 2, 0, 3, 1, 2, 0, 2, 1, 3, 2, 0, 3, 1};
  std::uint32_t seed = 400;
  int planted = 0;
  for (const Row &row : rows) {
    std::vector<Tulip> tulips;
    for (int i = 0; i < row.count; ++i) {
      const double u = (i + random.uniform(0.2, 0.8)) / row.count;
      const double v = random.uniform(row.top, row.bottom);
      const int colour = kPlanting[planted++ % 20];
      tulips.push_back({Vec{u * s, v * s}, row.size * s * random.uniform(0.9, 1.1),
                        random.uniform(-0.12, 0.12), colour});
    }
    for (const Tulip &tl : tulips) {
      // Broad leaves from the ground, then the stem up to the cup.
      for (int k = 0; k < 2; ++k) {
        const double side = k == 0 ? -1 : 1;
        const Vec base{tl.head.x + side * random.uniform(0.005, 0.03) * s, 1.05 * s};
        const Vec tip{tl.head.x + side * random.uniform(0.06, 0.12) * s,
                      tl.head.y + random.uniform(0.22, 0.4) * s};
        const Vec control{base.x + side * random.uniform(-0.01, 0.03) * s, (base.y + tip.y) * 0.5};
        draw_leaf(canvas, Curve(base, control, tip), row.size * s * random.uniform(0.8, 1.0),
                  kLeafGreen, side, seed++);
      }
      const Vec up = up_leaning(tl.lean);
      const Vec cup_base = tl.head - up * (tl.size * 0.45);
      const Vec ground{cup_base.x - tl.lean * 0.2 * s, 1.05 * s};
      const Vec bend{(cup_base.x + ground.x) * 0.5 + random.uniform(-0.015, 0.015) * s,
                     (cup_base.y + ground.y) * 0.5};
      draw_stem(canvas, Curve(cup_base, bend, ground), row.stem * s, kStemGreen);
    }
    for (const Tulip &tl : tulips) {
      draw_tulip_cup(canvas, tl, seed);
      seed += 8;
    }
  }

  // The hyacinths in front, each among its own strap-shaped leaves.
  const Hyacinth hyacinths[] = {
      {Vec{0.10 * s, 1.04 * s}, 0.36 * s, 0.07 * s, 0.05, true},
      {Vec{0.32 * s, 1.08 * s}, 0.33 * s, 0.066 * s, -0.04, false},
      {Vec{0.55 * s, 1.02 * s}, 0.38 * s, 0.072 * s, 0.02, true},
      {Vec{0.78 * s, 1.07 * s}, 0.32 * s, 0.066 * s, -0.06, false},
      {Vec{0.98 * s, 1.03 * s}, 0.35 * s, 0.07 * s, -0.03, true},
  };
  for (const Hyacinth &hy : hyacinths) {
    for (int k = 0; k < 3; ++k) {
      const double side = k - 1.0;
      const Vec base{hy.base.x + side * 0.02 * s, 1.06 * s};
      const Vec tip{hy.base.x + side * random.uniform(0.05, 0.1) * s,
                    hy.base.y - random.uniform(0.12, 0.22) * s};
      draw_leaf(canvas, Curve(base, Vec{base.x, (base.y + tip.y) * 0.5}, tip), 0.07 * s, kStemGreen,
                side >= 0 ? 1 : -1, seed++);
    }
    draw_hyacinth(canvas, hy, seed++);
  }
  return canvas.shrink(2);
}

}  // namespace picgen
