// One run of the demo on a fresh simulated board, with what a test states about it: the
// console, the glass at every whole-panel transfer and at chosen times, the backlight levels.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/run_outcome.h"
#include "board/board.h"

namespace test {

constexpr sim::Time kMs = 1000000;
constexpr sim::Time kSecond = 1000 * kMs;

using Glass = std::vector<std::uint16_t>;  // 240 x 240, row-major, viewer coordinates

struct KeyHold {
  unsigned gpio;
  sim::Time from, to;
};

struct DemoConfig {
  sim::Time until = 12 * kSecond;
  std::vector<KeyHold> holds;
  std::vector<sim::Time> samples;  // times at which the glass is kept
  std::size_t heap_bytes = sim::kDefaultHeapBytes;
  bool malloc_returns_null = false;
};

struct Frame {
  sim::Time start, end;  // of the whole-panel stream (end: its last byte)
  Glass glass;
};

struct DemoResult {
  lcdsim::Outcome outcome;  // how lcdsim would have told the run's end
  std::string console;
  std::vector<Frame> frames;
  std::vector<Glass> samples;  // one per DemoConfig::samples entry reached
  std::uint64_t window_writes = 0;
  std::vector<std::pair<sim::Time, std::uint16_t>> backlight;  // every write to the BL channel
  std::vector<std::string> warnings;
  // Every window opened on the bus: when its column address started, the column and row
  // address parameters.
  struct Window {
    sim::Time t;
    std::vector<std::uint8_t> columns, rows;
  };
  std::vector<Window> windows;
  Glass final_glass;
};

DemoResult run_demo(const DemoConfig &config);

// The pixel of a glass in viewer coordinates, and of the frame buffer it shows: under the
// demo's address mode viewer (x, y) shows frame-buffer pixel (y, 239 - x).
inline std::uint16_t at(const Glass &g, unsigned x, unsigned y) {
  return g[240 * y + x];
}
inline std::uint16_t at_fb(const Glass &g, unsigned fx, unsigned fy) {
  return at(g, 239 - fy, fx);
}

}  // namespace test
