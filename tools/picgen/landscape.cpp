// The landscape at dusk, painted back to front as a function of the position: sky and clouds,
// a far range in the haze, the main range with snow, forested valley sides, the lake (which
// mirrors everything behind it) and the snow ridge in front. u runs 0..1 left to right, v 0..1
// top to bottom.
#include <cmath>

#include "scenes.h"

namespace picgen {
namespace {

constexpr double kWater = 0.622;  // the lake's surface, as a height on the picture

// ---- Sky and clouds --------------------------------------------------------------------------

Rgb sky_gradient(double u, double v) {
  const double t = clamp01(v / kWater);
  Rgb c;
  if (t < 0.45) {
    c = mix(hex(0x0A1236), hex(0x1B2A6E), t / 0.45);
  } else if (t < 0.75) {
    c = mix(hex(0x1B2A6E), hex(0x4B4F9C), (t - 0.45) / 0.30);
  } else if (t < 0.92) {
    c = mix(hex(0x4B4F9C), hex(0xA184B4), (t - 0.75) / 0.17);
  } else {
    c = mix(hex(0xA184B4), hex(0xE7A6A8), (t - 0.92) / 0.08);
  }
  // The afterglow is strongest where the sun went down, a little left of the middle.
  const double glow = bell((u - 0.38) / 0.35) * smoothstep(0.6, 1.0, t);
  return mix(c, hex(0xF4B59A), glow * 0.45);
}

double cloud_density(double u, double v) {
  // Long bands of cloud, thicker in the middle of the sky, thinning towards the zenith and the
  // horizon.
  const double band = bump((v - 0.24) / 0.2) * 0.8 + bump((v - 0.07) / 0.1) * 0.5;
  const double warp = fbm2(u * 2.0, v * 3.0, 7, 3) * 0.25;
  const double n = fbm2(u * 3.4 + warp, v * 10.0 + warp * 2, 11, 6, 0.55);
  return clamp01((n * 0.5 + 0.5 + band * 0.6 - 0.72) * 3.0);
}

Rgb sky(double u, double v) {
  const Rgb base = sky_gradient(u, v);
  const double d = cloud_density(u, v);
  if (d <= 0) {
    return base;
  }
  // Lit from below by the set sun: the less cloud lies between a point and the horizon, the
  // more of the pink light reaches it.
  const double shade = cloud_density(u + 0.004, v + 0.012) * 0.55 +
                       cloud_density(u + 0.008, v + 0.028) * 0.35 +
                       cloud_density(u + 0.012, v + 0.05) * 0.25;
  const double lit = clamp01(1 - shade * 0.95);
  const double low = clamp01(v / 0.45);  // lower clouds are nearer the light
  const Rgb dark = mix(hex(0x1A1C48), hex(0x3A2E66), low);
  const Rgb pink = mix(hex(0xE0609A), hex(0xFF9CAC), low);
  Rgb c = mix(dark, pink, lit * (0.6 + 0.4 * low));
  // Thin edges glow brightest, as the light passes through them.
  c = mix(c, hex(0xFFD0C8), (1 - d) * lit * 0.35 * low);
  return mix(base, c, smoothstep(0, 0.6, d));
}

// ---- Mountains ---------------------------------------------------------------------------------

// Silhouettes: the height of each layer's top edge at u (smaller is higher on the picture).
double far_top(double u) {
  return 0.455 - 0.05 * bump((u - 0.5) / 0.5) - 0.10 * ridged1(u * 3.6 + 2.3, 21, 7, 0.55);
}
double main_top(double u) {
  // Three big peaks and the broken crest between them.
  const double massifs =
      0.16 * bump((u - 0.2) / 0.22) + 0.11 * bump((u - 0.62) / 0.2) + 0.13 * bump((u - 0.92) / 0.2);
  const double peaks = ridged1(u * 4.1 + 0.7, 31, 8, 0.55);
  return 0.56 - massifs - 0.12 * peaks * (0.3 + massifs * 4);
}
double side_top(double u) {
  // The wooded far shore, ragged with tree tops.
  const double hills =
      0.03 * bump(u / 0.25) + 0.025 * bump((u - 1) / 0.25) + 0.012 * fbm1(u * 7, 43, 3);
  const double trees = 0.005 * (noise1(u * 260, 41) + 0.6 * noise1(u * 610, 42));
  return 0.615 - hills + trees;
}
double front_top(double u) {
  // The ridge falls from the left edge to the bottom right, with rocky knolls along its crest.
  const double fall = u * u * (3 - 2 * u);
  const double jag =
      0.05 * ridged1(u * 3.2 + 4.1, 51, 7, 0.5) * (1.3 - u) + 0.02 * bump((u - 0.16) / 0.1);
  return 0.61 + 0.3 * fall - jag;
}

// How a face below a silhouette turns: the silhouette's mean slope over a window that widens
// with the depth below the crest, so that each peak sends a ridge line down with a lit face on
// its left (towards the afterglow) and a shaded one on its right. Returns -1 (shaded) to 1.
template <typename Top>
double facing(Top top, double u, double depth) {
  double sum = 0;
  for (double k : {0.3, 0.9, 2.0}) {
    const double w = 0.002 + depth * k;
    sum += (top(u - w) - top(u + w)) / (2 * w);
  }
  sum *= 0.6;
  return sum / (1 + std::fabs(sum));
}

struct Slope {
  Rgb rock_lit, rock_dark, snow_lit, snow_dark;
};

// A mountain face: ribs of rock and couloirs of snow running down from the crests (ridged noise
// stretched downwards), each rib lit on its left side.
template <typename Top>
Rgb mountain(Top top, double u, double v, const Slope &s, double snowline, std::uint32_t seed,
             double scale) {
  const double depth = v - top(u);
  const double turn = facing(top, u, depth);
  const double fx = 34 * scale, fy = 9 * scale;
  const double wu = u + 0.012 * fbm2(u * 8 * scale, v * 8 * scale, seed + 3, 3) / scale;
  const double e = 0.25 / fx;
  const auto relief = [&](double x) { return ridged2(x * fx, v * fy, seed, 5, 0.55); };
  const double rib = relief(wu);
  const double detail = (relief(wu + e) - relief(wu - e)) / (2 * e * fx);
  const double light = clamp01(0.5 + 0.5 * turn + 0.45 * detail);
  // Snow lies high up and in the couloirs between the ribs; steep sides of the ribs stay bare.
  const double snowy = (snowline - v) * 9 + (0.55 - rib) * 1.6 - std::fabs(detail) * 0.5 +
                       0.15 * smoothstep(0.05, 0, depth);
  const double snow = smoothstep(-0.05, 0.2, snowy);
  const Rgb rock = mix(s.rock_dark, s.rock_lit, light);
  const Rgb snowc = mix(s.snow_dark, s.snow_lit, smoothstep(0.3, 0.8, light));
  return mix(rock, snowc, snow);
}

Rgb haze(double v) {
  return mix(hex(0xA08CBE), hex(0x6A6AA4), clamp01((v - 0.45) / 0.2));
}

// Everything behind the lake, which the lake mirrors.
Rgb behind_lake(double u, double v) {
  if (v > side_top(u)) {
    // Dark woods on the valley sides, a touch of the last light on their tops.
    const double depth = v - side_top(u);
    const double trees = fbm2(u * 180, v * 90, 71, 3) * 0.5 + 0.5;
    Rgb c = mix(hex(0x121A2A), hex(0x223044), trees * 0.8);
    c = mix(c, hex(0x4A4A72), smoothstep(0.015, 0, depth) * 0.4);
    return mix(c, haze(v), 0.25);
  }
  if (v > main_top(u)) {
    static const Slope main{hex(0x5A4A68), hex(0x1C1E3C), hex(0xF6DCE4), hex(0x6F7EBC)};
    const Rgb c = mountain(main_top, u, v, main, 0.46 + 0.03 * fbm1(u * 7, 62, 2), 63, 1.0);
    // The valley floor fills with the evening mist; below the mist line the slopes are wooded.
    const double woods = smoothstep(0.53, 0.6, v + 0.02 * fbm2(u * 30, v * 30, 64, 3));
    const Rgb wood = mix(hex(0x1A2236), hex(0x2A3448), fbm2(u * 150, v * 80, 65, 2) * 0.5 + 0.5);
    const double mist = 0.1 + 0.45 * smoothstep(0.5, kWater, v);
    return mix(mix(c, wood, woods), haze(v), mist);
  }
  if (v > far_top(u)) {
    static const Slope far{hex(0x7A6E9E), hex(0x484A82), hex(0xF0CADA), hex(0x9096CA)};
    const Rgb c = mountain(far_top, u, v, far, 0.43, 61, 1.7);
    const double mist = 0.42 + 0.45 * smoothstep(far_top(u), 0.56, v);
    return mix(c, haze(v), mist);
  }
  return sky(u, v);
}

// ---- Lake ----------------------------------------------------------------------------------

Rgb lake(double u, double v) {
  const double below = v - kWater;
  // Ripples: the mirror image wavers sideways and stretches into streaks further out.
  const double wave = fbm2(u * 14, v * 220, 81, 3);
  const double mu = u + wave * 0.004 * (0.3 + below * 20);
  const double mv = kWater - below - 0.002 * wave;
  Rgb c = behind_lake(mu, mv) * 0.78;
  c = mix(c, hex(0x1A2350), 0.18 + below * 1.5);
  // Glints where the ripples catch the bright sky.
  const double glint = smoothstep(0.55, 0.9, noise2(u * 60, v * 420, 82));
  c = mix(c, hex(0xE0B8C8), glint * 0.25 * (1 - clamp01(below * 12)));
  // A pale line of calm water along the far shore.
  c = mix(c, hex(0xB89CC4), smoothstep(0.004, 0, below) * 0.35);
  return c;
}

// ---- The ridge in front ----------------------------------------------------------------------

// The ridge's face as a height field: spurs and gullies running down from the crest (noise
// stretched across the crest's direction), soft wind drifts on top.
double front_relief(double u, double v) {
  const double along = u * 0.94 - v * 0.34, across = u * 0.34 + v * 0.94;
  return 0.6 * ridged2(along * 8, across * 2.2, 93, 5) + 0.2 * fbm2(along * 20, across * 6, 94, 4);
}

Rgb front_ridge(double u, double v) {
  const double depth = v - front_top(u);
  const double turn = facing(front_top, u, depth * 0.4);
  const double e = 0.002;
  const double gx = (front_relief(u + e, v) - front_relief(u - e, v)) / (2 * e);
  const double gy = (front_relief(u, v + e) - front_relief(u, v - e)) / (2 * e);
  // Light from the afterglow at the upper left.
  const double slope_light = (gx * 0.7 - gy * 0.3) * 0.035;
  const double light = clamp01(0.4 + 0.55 * turn + slope_light);
  Rgb snow = mix(hex(0x2E3670), hex(0x8890C8), smoothstep(0.1, 0.6, light));
  snow = mix(snow, hex(0xEECCDA), smoothstep(0.55, 0.95, light));  // the lit faces glow pink
  // The crest catches the last light.
  snow = mix(snow, hex(0xFFE6EC), smoothstep(0.01, 0, depth) * 0.85);
  // Rock breaks through on the sharpest spurs, mostly just below the crest.
  const double spur = front_relief(u, v);
  const double rocks =
      spur + 0.35 * fbm2(u * 40, v * 40, 95, 4) + 0.35 * bump((depth - 0.04) / 0.05) - 0.72;
  const double rock = smoothstep(0.0, 0.02, rocks);
  const Rgb stone = mix(hex(0x1A1826), hex(0x8A6470), clamp01(0.35 + turn * 0.6 + slope_light));
  Rgb c = mix(snow, stone, rock);
  // The near slope darkens towards the bottom, out of the light.
  return mix(c, hex(0x1C2248), smoothstep(0.1, 0.45, depth) * 0.5);
}

Rgb landscape_at(double u, double v) {
  if (v > front_top(u)) {
    return front_ridge(u, v);
  }
  if (v > kWater) {
    return lake(u, v);
  }
  return behind_lake(u, v);
}

}  // namespace

Canvas paint_landscape(int size) {
  // Two by two samples per pixel smooth the silhouettes.
  const int n = size * 2;
  Canvas fine(n, n);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      fine.at(x, y) = landscape_at((x + 0.5) / n, (y + 0.5) / n);
    }
  }
  return fine.shrink(2);
}

}  // namespace picgen
