#include "gif_palette.h"

#include <algorithm>

#include "panel/snapshot.h"

namespace lcdsim {

namespace {

constexpr std::size_t kRgb565Colours = 65536;

}  // namespace

Palette::Palette() : counts_(kRgb565Colours, 0), map_(kRgb565Colours, 0) {}

void Palette::choose(const std::uint16_t *colours, std::size_t n) {
  distinct_.clear();
  for (std::size_t i = 0; i < n; ++i) {
    if (counts_[colours[i]]++ == 0) distinct_.push_back({colours[i], 0, {}});
  }
  // Only the entries counted are cleared: a frame's worth, not the whole table.
  for (Colour &c : distinct_) {
    c.count = counts_[c.rgb565];
    counts_[c.rgb565] = 0;
    const hostio::Rgb888 e = sim::expand_rgb565(c.rgb565);
    c.rgb[0] = e.r;
    c.rgb[1] = e.g;
    c.rgb[2] = e.b;
  }
  std::sort(distinct_.begin(), distinct_.end(),
            [](const Colour &a, const Colour &b) { return a.rgb565 < b.rgb565; });
  entries_.clear();
  exact_ = distinct_.size() <= kMaxColours;
  if (!exact_) {
    median_cut();
    return;
  }
  for (const Colour &c : distinct_) {
    map_[c.rgb565] = static_cast<std::uint8_t>(entries_.size());
    entries_.push_back(sim::expand_rgb565(c.rgb565));
  }
  if (entries_.empty()) entries_.push_back({});  // an empty picture still has a palette
}

void Palette::median_cut() {
  struct Box {
    std::size_t begin, end;
    std::uint64_t pixels;
    unsigned widest;  // the channel of the widest spread
    unsigned spread;
  };
  const auto measure = [this](std::size_t begin, std::size_t end) {
    Box box{begin, end, 0, 0, 0};
    unsigned lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (std::size_t i = begin; i < end; ++i) {
      box.pixels += distinct_[i].count;
      for (unsigned c = 0; c < 3; ++c) {
        const unsigned v = distinct_[i].rgb[c];
        lo[c] = std::min(lo[c], v);
        hi[c] = std::max(hi[c], v);
      }
    }
    for (unsigned c = 0; c < 3; ++c) {
      if (hi[c] - lo[c] > box.spread) {
        box.spread = hi[c] - lo[c];
        box.widest = c;
      }
    }
    return box;
  };
  std::vector<Box> boxes{measure(0, distinct_.size())};
  while (boxes.size() < kMaxColours) {
    // The box whose split helps most: wide and much used.
    std::size_t pick = boxes.size();
    std::uint64_t best = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
      const std::uint64_t score = std::uint64_t{boxes[i].spread} * boxes[i].pixels;
      if (boxes[i].end - boxes[i].begin >= 2 && score > best) {
        best = score;
        pick = i;
      }
    }
    if (pick == boxes.size()) break;  // every box is one colour
    const Box box = boxes[pick];
    const unsigned c = box.widest;
    const auto first = distinct_.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = distinct_.begin() + static_cast<std::ptrdiff_t>(box.end);
    std::sort(first, last, [c](const Colour &a, const Colour &b) {
      return a.rgb[c] != b.rgb[c] ? a.rgb[c] < b.rgb[c] : a.rgb565 < b.rgb565;
    });
    // At the weighted median, leaving at least one colour on each side.
    std::size_t split = box.begin + 1;
    std::uint64_t below = 0;
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
      below += distinct_[i].count;
      split = i + 1;
      if (2 * below >= box.pixels) break;
    }
    boxes[pick] = measure(box.begin, split);
    boxes.push_back(measure(split, box.end));
  }
  for (const Box &box : boxes) {
    std::uint64_t sum[3] = {0, 0, 0};
    for (std::size_t i = box.begin; i < box.end; ++i) {
      for (unsigned c = 0; c < 3; ++c)
        sum[c] += std::uint64_t{distinct_[i].rgb[c]} * distinct_[i].count;
      map_[distinct_[i].rgb565] = static_cast<std::uint8_t>(entries_.size());
    }
    const auto mean = [&box](std::uint64_t s) {
      return static_cast<std::uint8_t>((s + box.pixels / 2) / box.pixels);
    };
    entries_.push_back({mean(sum[0]), mean(sum[1]), mean(sum[2])});
  }
}

hostio::RgbImage quantized(const hostio::RgbImage &picture) {
  const std::size_t n = std::size_t{picture.width} * picture.height;
  std::vector<std::uint16_t> colours(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t *p = &picture.rgb[i * 3];
    colours[i] = static_cast<std::uint16_t>((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | p[2] >> 3);
  }
  Palette palette;
  palette.choose(colours.data(), n);
  hostio::RgbImage out(picture.width, picture.height);
  for (std::size_t i = 0; i < n; ++i) {
    const hostio::Rgb888 c = palette.entries()[palette.index(colours[i])];
    out.rgb[i * 3] = c.r;
    out.rgb[i * 3 + 1] = c.g;
    out.rgb[i * 3 + 2] = c.b;
  }
  return out;
}

}  // namespace lcdsim
