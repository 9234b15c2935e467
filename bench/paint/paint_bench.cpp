// The drawing calls the demo spends its time in, on its 240 x 240 RGB565 frame buffer.
#include <benchmark/benchmark.h>
#include <stdint.h>

#include <vector>

#include "GUI_Paint.h"
#include "fonts.h"

namespace {

// The demo's frame set-up: 240 x 240, 16-bit format, rotation 0.
std::vector<uint8_t> &Frame() {
  static std::vector<uint8_t> frame(240 * 240 * 2);
  Paint_NewImage(frame.data(), 240, 240, 0, 0xFFFF);
  Paint_SetScale(65);
  return frame;
}

void BM_ClearRgb565(benchmark::State &state) {
  std::vector<uint8_t> &frame = Frame();
  for (auto _ : state) {
    Paint_Clear(0xF800);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 240 * 240 * 2);
}
BENCHMARK(BM_ClearRgb565);

// The key test's square, filled on every pass while a key is held.
void BM_KeySquareFilled(benchmark::State &state) {
  std::vector<uint8_t> &frame = Frame();
  for (auto _ : state) {
    Paint_DrawRectangle(135, 3, 165, 33, 0xF800, DOT_PIXEL_2X2, DRAW_FILL_FULL);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_KeySquareFilled);

// One full line of Font20 cells, opaque, as the test page draws its text.
void BM_StringFont20(benchmark::State &state) {
  std::vector<uint8_t> &frame = Frame();
  const char *text = "ABCDEFGHIJKLMNOPQ";  // 17 cells fill a 240-pixel line
  for (auto _ : state) {
    Paint_DrawString_EN(1, 40, text, &Font20, 0x000F, 0xFFF0);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 17);
}
BENCHMARK(BM_StringFont20);

// A full-screen picture, as the picture show copies it.
void BM_DrawImageFullScreen(benchmark::State &state) {
  std::vector<uint8_t> &frame = Frame();
  std::vector<unsigned char> picture(240 * 240 * 2);
  for (size_t i = 0; i < picture.size(); i++) picture[i] = static_cast<unsigned char>(i * 7);
  for (auto _ : state) {
    Paint_DrawImage(picture.data(), 0, 0, 240, 240);
    benchmark::DoNotOptimize(frame.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 240 * 240);
}
BENCHMARK(BM_DrawImageFullScreen);

}  // namespace
