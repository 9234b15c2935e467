// Deterministic building blocks of the picture generator: integer hashing, value noise, colour
// mixing. Only +, -, *, / and sqrt on doubles are used (all exactly rounded by IEEE 754), never a
// libm function whose last bit may differ between library versions, so the pictures come out
// the same on every x86-64 machine built with the same flags.
#pragma once

#include <cmath>
#include <cstdint>

namespace picgen {

struct Rgb {
  double r = 0, g = 0, b = 0;
};

inline Rgb operator+(Rgb a, Rgb b) {
  return {a.r + b.r, a.g + b.g, a.b + b.b};
}
inline Rgb operator-(Rgb a, Rgb b) {
  return {a.r - b.r, a.g - b.g, a.b - b.b};
}
inline Rgb operator*(Rgb a, double k) {
  return {a.r * k, a.g * k, a.b * k};
}
inline Rgb operator*(Rgb a, Rgb b) {
  return {a.r * b.r, a.g * b.g, a.b * b.b};
}

// A colour from its 0xRRGGBB value.
constexpr Rgb hex(std::uint32_t v) {
  return {((v >> 16) & 0xFF) / 255.0, ((v >> 8) & 0xFF) / 255.0, (v & 0xFF) / 255.0};
}

inline double clamp01(double t) {
  return t < 0 ? 0 : (t > 1 ? 1 : t);
}
inline double mix(double a, double b, double t) {
  return a + (b - a) * t;
}
inline Rgb mix(Rgb a, Rgb b, double t) {
  return a + (b - a) * t;
}
inline double smoothstep(double e0, double e1, double x) {
  const double t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}
inline double sq(double x) {
  return x * x;
}
// A smooth bump: 1 at 0, falling to 0 at |t| = 1 and beyond.
inline double bump(double t) {
  const double a = 1 - t * t;
  return a > 0 ? a * a : 0;
}
// A bell-shaped falloff without exp: 1 at 0, about 0.06 at |t| = 2.
inline double bell(double t) {
  return 1 / (1 + t * t * (1 + t * t * 0.5));
}

// Integer hash of a lattice point (from the well-mixed "lowbias32" finaliser).
inline std::uint32_t hash3(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  std::uint32_t h = static_cast<std::uint32_t>(x) * 0x8DA6B343u ^
                    static_cast<std::uint32_t>(y) * 0xD8163841u ^ seed * 0xCB1AB31Fu;
  h ^= h >> 16;
  h *= 0x7FEB352Du;
  h ^= h >> 15;
  h *= 0x846CA68Bu;
  h ^= h >> 16;
  return h;
}
// A lattice value in [0, 1).
inline double lattice(std::int32_t x, std::int32_t y, std::uint32_t seed) {
  return (hash3(x, y, seed) >> 8) * (1.0 / 16777216.0);
}

inline double quintic(double t) {
  return t * t * t * (t * (t * 6 - 15) + 10);
}

// Value noise in [0, 1), smooth, with features about one unit apart.
inline double noise2(double x, double y, std::uint32_t seed) {
  const double fx = std::floor(x), fy = std::floor(y);
  const auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
  const double tx = quintic(x - fx), ty = quintic(y - fy);
  const double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
  const double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
  return mix(mix(a, b, tx), mix(c, d, tx), ty);
}
inline double noise1(double x, std::uint32_t seed) {
  return noise2(x, 0.5, seed);
}

// Fractal sums in about [-1, 1]. Each octave is turned by a fixed angle (a 3-4-5 rotation) so
// that the lattice's axes do not show.
inline double fbm2(double x, double y, std::uint32_t seed, int octaves, double gain = 0.5) {
  double sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * (noise2(x, y, seed + 101u * i) * 2 - 1);
    norm += amp;
    const double nx = 0.8 * x - 0.6 * y, ny = 0.6 * x + 0.8 * y;
    x = nx * 2.03 + 17.1;
    y = ny * 2.03 - 9.7;
    amp *= gain;
  }
  return sum / norm;
}
inline double fbm1(double x, std::uint32_t seed, int octaves, double gain = 0.5) {
  double sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    sum += amp * (noise1(x, seed + 101u * i) * 2 - 1);
    norm += amp;
    x = x * 2.07 + 3.3;
    amp *= gain;
  }
  return sum / norm;
}
// Ridged fractal in about [0, 1]: sharp crests where the noise crosses its middle.
inline double ridged1(double x, std::uint32_t seed, int octaves, double gain = 0.5) {
  double sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    const double n = 1 - std::fabs(noise1(x, seed + 131u * i) * 2 - 1);
    sum += amp * n * n;
    norm += amp;
    x = x * 2.11 + 5.9;
    amp *= gain;
  }
  return sum / norm;
}
inline double ridged2(double x, double y, std::uint32_t seed, int octaves, double gain = 0.5) {
  double sum = 0, amp = 1, norm = 0;
  for (int i = 0; i < octaves; ++i) {
    const double n = 1 - std::fabs(noise2(x, y, seed + 131u * i) * 2 - 1);
    sum += amp * n * n;
    norm += amp;
    const double nx = 0.8 * x - 0.6 * y, ny = 0.6 * x + 0.8 * y;
    x = nx * 2.03 + 11.3;
    y = ny * 2.03 + 4.1;
    amp *= gain;
  }
  return sum / norm;
}

// A small, fixed-seed random source for placing things (splitmix64).
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Uniform in [lo, hi).
  double uniform(double lo, double hi) { return lo + (hi - lo) * ((next() >> 11) * 0x1.0p-53); }

 private:
  std::uint64_t state_;
};

}  // namespace picgen
