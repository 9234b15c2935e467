// Where pixel streams land, held against a model that places one pixel at a time by the
// controller's address arithmetic: random windows (inside, across and beyond the memory, empty),
// lengths short of, equal to and past the window, half pixels, spans of any size, under each
// address mode, with the rows/columns exchange switched and the controller reset now and then,
// so memory written under one mode must read back the same under the next.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "panel_bus.h"
#include "panel/panel.h"

namespace {

using paneltest::Bus;
using sim::Panel;

constexpr unsigned kCols = Panel::kMemoryColumns;
constexpr unsigned kRows = Panel::kMemoryRows;
constexpr std::uint16_t kSentinel = 0xFACE;

struct Window {
  unsigned c0, r0, c1, r1;  // addresses, inclusive
};

using Cells = std::vector<std::uint16_t>;  // memory row after memory row

// The memory cell that column address c, row address r reach under an address mode: false when
// the address lies beyond the memory.
bool cell_of(std::uint8_t mode, unsigned c, unsigned r, unsigned &mc, unsigned &mr) {
  const bool exchange = mode & 0x20;
  mc = exchange ? r : c;
  mr = exchange ? c : r;
  if (mc >= kCols || mr >= kRows) return false;
  if (mode & 0x40) mc = kCols - 1 - mc;
  if (mode & 0x80) mr = kRows - 1 - mr;
  return true;
}

// The controller's memory filled one pixel at a time, and the frames it completes.
class ReferenceMemory {
 public:
  ReferenceMemory() : cells_(std::size_t{kCols} * kRows, kSentinel) {}

  // One stream: column address fastest, wrapping to the window's start after its last pixel.
  void stream(std::uint8_t mode, const Window &w, const std::vector<std::uint16_t> &pixels) {
    if (w.c1 < w.c0 || w.r1 < w.r0) return;
    const std::uint64_t size = std::uint64_t{w.c1 - w.c0 + 1} * (w.r1 - w.r0 + 1);
    const bool frame = completes_frame(mode, w);
    unsigned c = w.c0, r = w.r0;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
      unsigned mc, mr;
      if (cell_of(mode, c, r, mc, mr)) cells_[std::size_t{mr} * kCols + mc] = pixels[i];
      if (frame && i + 1 == size) frames.push_back(cells_);
      if (c != w.c1) {
        ++c;
      } else {
        c = w.c0;
        r = r != w.r1 ? r + 1 : w.r0;
      }
    }
  }

  const Cells &cells() const { return cells_; }
  std::uint16_t at(unsigned col, unsigned row) const {
    return cells_[std::size_t{row} * kCols + col];
  }

  std::vector<Cells> frames;  // the memory as each whole-glass window was filled

 private:
  // The window lies wholly in the memory and writes every cell the glass shows.
  static bool completes_frame(std::uint8_t mode, const Window &w) {
    unsigned lo_c = kCols, hi_c = 0, lo_r = kRows, hi_r = 0;
    for (unsigned c : {w.c0, w.c1}) {
      for (unsigned r : {w.r0, w.r1}) {
        unsigned mc, mr;
        if (!cell_of(mode, c, r, mc, mr)) return false;
        lo_c = std::min(lo_c, mc);
        hi_c = std::max(hi_c, mc);
        lo_r = std::min(lo_r, mr);
        hi_r = std::max(hi_r, mr);
      }
    }
    return lo_c == 0 && hi_c >= Panel::kGlassWidth - 1 && lo_r == 0 &&
           hi_r >= Panel::kGlassHeight - 1;
  }

  Cells cells_;
};

Cells memory_of(const Panel &panel) {
  Cells cells;
  cells.reserve(std::size_t{kCols} * kRows);
  for (unsigned row = 0; row < kRows; ++row) {
    for (unsigned col = 0; col < kCols; ++col) cells.push_back(panel.memory(col, row));
  }
  return cells;
}

// The first cell where the panel's memory differs from the reference, for the failure message.
std::string first_difference(const Cells &got, const Cells &want) {
  for (std::size_t i = 0; i < want.size(); ++i) {
    if (got[i] != want[i]) {
      return "memory (" + std::to_string(i % kCols) + ", " + std::to_string(i / kCols) +
             ") holds " + std::to_string(got[i]) + ", the reference " + std::to_string(want[i]);
    }
  }
  return "no difference";
}

// A random window: mostly small, now and then the glass, the whole memory either way round,
// one across the memory's edges, one beyond it, an empty one.
Window random_window(std::mt19937 &rng) {
  const auto pick = [&](unsigned lo, unsigned hi) {
    return std::uniform_int_distribution<unsigned>(lo, hi)(rng);
  };
  switch (pick(0, 11)) {
    case 0:
      return {0, 0, 239, 239};
    case 1:
      return {0, 0, 239, 319};
    case 2:
      return {0, 0, 319, 239};
    case 3: {  // across the edges
      const unsigned c0 = pick(200, 330), r0 = pick(200, 330);
      return {c0, r0, c0 + pick(0, 60), r0 + pick(0, 60)};
    }
    case 4: {  // beyond the memory every way
      const unsigned c0 = pick(320, 400), r0 = pick(320, 400);
      return {c0, r0, c0 + pick(0, 20), r0 + pick(0, 20)};
    }
    case 5: {  // empty
      const unsigned c0 = pick(1, 239), r0 = pick(0, 239);
      return {c0, r0, c0 - 1, r0 + pick(0, 5)};
    }
    default: {
      const unsigned c0 = pick(0, 319), r0 = pick(0, 319);
      return {c0, r0, c0 + pick(0, 40), r0 + pick(0, 40)};
    }
  }
}

struct ReferenceCase {
  std::string name;
  std::uint8_t mode;
  unsigned seed;
};

void PrintTo(const ReferenceCase &c, std::ostream *os) {
  *os << c.name;
}

class AgainstReference : public ::testing::TestWithParam<ReferenceCase> {};

TEST_P(AgainstReference, StreamsLandWhereOnePixelAtATimeWould) {
  const ReferenceCase &c = GetParam();
  std::mt19937 rng(c.seed);
  const auto pick = [&](std::size_t lo, std::size_t hi) {
    return std::uniform_int_distribution<std::size_t>(lo, hi)(rng);
  };
  Panel panel{kSentinel};
  Bus bus{panel};
  ReferenceMemory reference;
  std::vector<Cells> frames_seen;
  panel.on_full_frame([&](const Panel &p) { frames_seen.push_back(memory_of(p)); });
  bus.power_up();
  bus.command(0x3A, {0x05});

  std::uint64_t streams = 0;
  for (int step = 0; step < 60; ++step) {
    if (pick(0, 19) == 0) {  // reset: the mode is back to 0x00 until set again
      bus.command(0x01);
      bus.command(0x3A, {0x05});
    }
    // Now and then the same mode with rows and columns exchanged the other way.
    const std::uint8_t mode = pick(0, 3) == 0 ? c.mode ^ 0x20 : c.mode;
    bus.command(0x36, {mode});
    const Window w = random_window(rng);
    const std::size_t area =
        w.c1 < w.c0 || w.r1 < w.r0 ? 8 : std::size_t{w.c1 - w.c0 + 1} * (w.r1 - w.r0 + 1);
    std::size_t count = area;
    switch (pick(0, 4)) {
      case 0:
        count = pick(0, area);  // short of the window
        break;
      case 1:
        count = area + (pick(0, 1) == 0 ? pick(1, 3) : pick(1, area + 3));  // overruns, wraps
        break;
      default:
        break;
    }
    std::vector<std::uint16_t> pixels(count);
    for (std::uint16_t &p : pixels) p = static_cast<std::uint16_t>(pick(0, 0xFFFF));
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t p : pixels) {
      bytes.push_back(Bus::hi(p));
      bytes.push_back(Bus::lo(p));
    }
    if (pick(0, 5) == 0) bytes.push_back(0x5A);  // half a pixel, dropped

    bus.window(w.c0, w.r0, w.c1, w.r1);
    const std::size_t chunk = pick(0, 2) == 0 ? 0 : pick(1, 130);
    if (pick(0, 3) == 0) {  // the stream goes on over two chip-select periods
      const std::size_t cut = pick(0, bytes.size());
      bus.data(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + cut), chunk);
      bus.data(std::vector<std::uint8_t>(bytes.begin() + cut, bytes.end()), chunk);
    } else {
      bus.data(bytes, chunk);
    }
    reference.stream(mode, w, pixels);
    if (!bytes.empty()) ++streams;

    const Cells got = memory_of(panel);
    ASSERT_EQ(got, reference.cells())
        << "after stream " << step << " (mode 0x" << std::hex << unsigned{mode} << std::dec
        << ", window " << w.c0 << "-" << w.c1 << " x " << w.r0 << "-" << w.r1 << ", " << count
        << " pixels, spans of " << chunk << "): " << first_difference(got, reference.cells());
  }
  bus.command(0x00);  // ends the last stream

  ASSERT_EQ(frames_seen.size(), reference.frames.size());
  for (std::size_t i = 0; i < frames_seen.size(); ++i) {
    EXPECT_EQ(frames_seen[i], reference.frames[i])
        << "frame " << i << ": " << first_difference(frames_seen[i], reference.frames[i]);
  }
  EXPECT_EQ(panel.full_frames(), reference.frames.size());
  EXPECT_EQ(panel.window_writes(), streams - reference.frames.size());

  // The glass shows memory rows 0-239, inverted unless inversion is on, black asleep or off;
  // pixel by pixel and a row at a time alike. Checked as the last stream left the memory, then
  // after one pixel under the exchange the other way, which moves every cell.
  const auto check_glass = [&](const char *state, bool lit, bool inverted) {
    std::uint16_t row[Panel::kGlassWidth + 1];
    for (unsigned y = 0; y < Panel::kGlassHeight; ++y) {
      row[Panel::kGlassWidth] = kSentinel;
      panel.glass_row(y, row);
      ASSERT_EQ(row[Panel::kGlassWidth], kSentinel) << "glass_row wrote past its row, " << state;
      for (unsigned x = 0; x < Panel::kGlassWidth; ++x) {
        const std::uint16_t m = reference.at(x, y);
        const std::uint16_t want = !lit ? 0 : inverted ? m : static_cast<std::uint16_t>(~m);
        ASSERT_EQ(panel.glass(x, y), want) << "glass (" << x << ", " << y << "), " << state;
        ASSERT_EQ(row[x], want) << "glass_row " << y << " at " << x << ", " << state;
      }
    }
  };
  std::uint16_t row[Panel::kGlassWidth];
  EXPECT_THROW(panel.glass_row(Panel::kGlassHeight, row), std::out_of_range);
  for (const bool relaid : {false, true}) {
    if (relaid) {
      const std::uint8_t mode = panel.address_mode() ^ 0x20;
      bus.command(0x36, {mode});
      bus.window(7, 7, 7, 7);
      bus.pixels({0x1234});
      reference.stream(mode, {7, 7, 7, 7}, {0x1234});
    }
    bus.command(0x11);
    bus.command(0x29);
    bus.command(0x21);
    check_glass("inverted", true, true);
    bus.command(0x20);
    check_glass("not inverted", true, false);
    bus.command(0x28);
    check_glass("display off", false, false);
    bus.command(0x29);
    bus.command(0x10);
    check_glass("asleep", false, false);
  }
}

INSTANTIATE_TEST_SUITE_P(Panel, AgainstReference,
                         ::testing::ValuesIn(std::vector<ReferenceCase>{
                             {"mode_00", 0x00, 1},
                             {"mode_20_exchanged", 0x20, 2},
                             {"mode_40_columns_mirrored", 0x40, 3},
                             {"mode_60", 0x60, 4},
                             {"mode_70_the_driver_s", 0x70, 5},
                             {"mode_80_rows_mirrored", 0x80, 6},
                             {"mode_A0", 0xA0, 7},
                             {"mode_C0", 0xC0, 8},
                             {"mode_E0", 0xE0, 9},
                             {"mode_18_order_bits_only", 0x18, 10},
                             {"mode_38_order_bits_exchanged", 0x38, 11},
                         }),
                         [](const auto &info) { return info.param.name; });

}  // namespace
