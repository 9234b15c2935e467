// The drawing calls as they are defined: every shape and character drawn dot by dot through
// Paint_SetPixel, the oracle the library's fast paths are held to. Both sets of calls are reached
// through one table, so a random call runs unchanged on either.
#pragma once

#include <stdint.h>

#include "GUI_Paint.h"

namespace painttest {

struct Drawing {
  void (*Clear)(uint16_t color);
  void (*SetPixel)(uint16_t x, uint16_t y, uint16_t color);
  void (*DrawPoint)(uint16_t x, uint16_t y, uint16_t color, DOT_PIXEL size, DOT_STYLE style);
  void (*DrawLine)(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color,
                   DOT_PIXEL width, LINE_STYLE style);
  void (*DrawRectangle)(uint16_t x0, uint16_t y0, uint16_t x1, uint16_t y1, uint16_t color,
                        DOT_PIXEL width, DRAW_FILL fill);
  void (*DrawCircle)(uint16_t cx, uint16_t cy, uint16_t r, uint16_t color, DOT_PIXEL width,
                     DRAW_FILL fill);
  void (*DrawChar)(uint16_t x, uint16_t y, char c, sFONT *font, uint16_t fg, uint16_t bg);
  void (*DrawString)(uint16_t x, uint16_t y, const char *text, sFONT *font, uint16_t fg,
                     uint16_t bg);
  // nullptr in the plain walk: a number is its text, which only the library knows how to cut.
  void (*DrawNum)(uint16_t x, uint16_t y, double value, sFONT *font, uint16_t digits, uint16_t fg,
                  uint16_t bg);
  void (*DrawImage)(const unsigned char *image, uint16_t x, uint16_t y, uint16_t w, uint16_t h);
};

// The library's own calls.
extern const Drawing kLibrary;
// The plain walk; its SetPixel is the library's, the one definition of a pixel.
extern const Drawing kPlainWalk;

}  // namespace painttest
