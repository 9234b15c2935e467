// What the simulator spends on the driver's transfers: a whole frame and one key square, through
// the SDK, the board and the panel model.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "DEV_Config.h"
#include "LCD_1in3.h"
#include "board/board.h"
#include "panel/panel.h"

namespace {

struct Bench {
  sim::Board board;
  sim::Panel panel;
  std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(240 * 240, 0x1234);
  Bench() {
    board.add_observer(&panel);
    DEV_Module_Init();
    LCD_1IN3_Init(0);
  }
};

void BM_DisplayFrame(benchmark::State &state) {
  Bench b;
  for (auto _ : state) LCD_1IN3_Display(b.frame.data());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 115200);
}
BENCHMARK(BM_DisplayFrame);

void BM_DisplayKeySquare(benchmark::State &state) {
  Bench b;
  for (auto _ : state) LCD_1IN3_DisplayWindows(135, 3, 165, 33, b.frame.data());
}
BENCHMARK(BM_DisplayKeySquare);

}  // namespace

BENCHMARK_MAIN();
