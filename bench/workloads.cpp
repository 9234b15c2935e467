#include "workloads.h"

#include "GUI_Paint.h"
#include "fonts.h"

namespace {

const uint16_t kSide = 240;
const uint32_t kFramePixels = kSide * kSide;
uint8_t frame[kSide * kSide * 2];
uint8_t picture[kSide * kSide * 2];

// The demo's frame set-up: 16-bit format, rotation 0, white.
void setup_frame() {
  Paint_NewImage(frame, kSide, kSide, ROTATE_0, 0xFFFF);
  Paint_SetScale(65);
  Paint_Clear(0xFFFF);
}

// The key test's twelve squares (the demo's key table), each filled with 2X2 dots on every pass.
struct Square {
  uint16_t Xstart, Ystart, Xend, Yend;
};
const Square kSquares[] = {
    {135, 3, 165, 33},   {195, 43, 225, 73},   {75, 43, 105, 73},    {135, 77, 165, 107},
    {75, 167, 105, 197}, {195, 167, 225, 197}, {135, 207, 165, 237}, {135, 133, 165, 163},
    {15, 133, 45, 163},  {15, 3, 45, 33},      {15, 207, 45, 237},   {15, 77, 45, 107},
};

void run_key_test_pass() {
  for (const Square &s : kSquares) {
    Paint_DrawRectangle(s.Xstart, s.Ystart, s.Xend, s.Yend, 0xFFFF, DOT_PIXEL_2X2, DRAW_FILL_FULL);
  }
}

void run_clear() {
  Paint_Clear(0xF800);
}

// A full-screen picture at rotation 270, as the picture show draws it; any pattern will do.
void setup_image_rotated() {
  setup_frame();
  for (uint32_t i = 0; i < sizeof picture; i++) picture[i] = static_cast<uint8_t>(i * 7 + i / 480);
  Paint_SetRotate(ROTATE_270);
}

void setup_image_upright() {
  setup_image_rotated();
  Paint_SetRotate(ROTATE_0);
}

void run_image() {
  Paint_DrawImage(picture, 0, 0, kSide, kSide);
}

// One full line of opaque Font20 cells: 17 cells of 14 x 20 from x 1 to 238.
void run_string() {
  Paint_DrawString_EN(1, 40, "ABCDEFGHIJKLMNOPQ", &Font20, 0x000F, 0xFFF0);
}

// A filled rectangle of the widest dots: its rows' dots overlap 509 times over, yet it covers
// the frame once.
void run_wide_dot_rectangle() {
  Paint_DrawRectangle(0, 9, 238, 213, 0x07E0, static_cast<DOT_PIXEL>(255), DRAW_FILL_FULL);
}

}  // namespace

const BenchWorkload kBenchWorkloads[] = {
    {"key_test_pass", 12 * 33 * 32, setup_frame, run_key_test_pass},
    {"clear_rgb565", kFramePixels, setup_frame, run_clear},
    {"image_rotate_270", kFramePixels, setup_image_rotated, run_image},
    {"image_rotate_0", kFramePixels, setup_image_upright, run_image},
    {"string_font20", 17 * 14 * 20, setup_frame, run_string},
    {"wide_dot_rectangle", kFramePixels, setup_frame, run_wide_dot_rectangle},
};
const size_t kBenchWorkloadCount = sizeof kBenchWorkloads / sizeof kBenchWorkloads[0];
