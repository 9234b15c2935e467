// Drawing into a caller-owned frame buffer through the one global image record Paint: rotation,
// mirroring, four pixel formats, dots, lines, rectangles, circles, text, numbers and pictures.
//
// Coordinates are logical (after rotation): x to the right, y down. Paint_SetPixel defines where
// every pixel lands and how it is packed, and drops pixels outside the image; every call gives
// the bytes its pixels would give one by one through it (runs and blocks are written at once),
// so no call writes outside the WidthByte x HeightByte bytes of the bound buffer. Dots, lines,
// rectangles and circles count from 1: a dot at (x, y) lies one pixel up and to the left, at (x -
// 1, y - 1). Nothing here reports an error; the only output is the two console lines of
// Paint_DrawPoint.
#pragma once

#include <stdint.h>

#include "fonts.h"

// The image the drawing calls work on. Image is owned by the caller.
typedef struct {
  uint8_t *Image;         // the frame buffer, WidthByte x HeightByte bytes
  uint16_t Width;         // logical width: drawing calls test x against it
  uint16_t Height;        // logical height: drawing calls test y against it
  uint16_t WidthMemory;   // stored (unrotated) width in pixels
  uint16_t HeightMemory;  // stored (unrotated) height in pixels
  uint16_t Color;         // the colour given to Paint_NewImage; recorded only
  uint16_t Rotate;        // 0, 90, 180 or 270 degrees
  uint16_t Mirror;        // a MIRROR_IMAGE value
  uint16_t WidthByte;     // bytes per stored row in the current format
  uint16_t HeightByte;    // stored rows, equal to HeightMemory
  uint16_t Scale;         // pixel format: 2 (1 bit), 4 (2 bits), 16 (4 bits), 65 (RGB565)
} PAINT;

// The one image record; zero (nothing bound, nothing drawn) until Paint_NewImage.
extern PAINT Paint;

// Mirroring of the stored coordinate, applied after the rotation.
typedef enum {
  MIRROR_NONE = 0x00,
  MIRROR_HORIZONTAL = 0x01,  // X = WidthMemory - X - 1
  MIRROR_VERTICAL = 0x02,    // Y = HeightMemory - Y - 1
  MIRROR_ORIGIN = 0x03,      // both
} MIRROR_IMAGE;

// The rotations Paint_SetPixel knows, in degrees.
#define ROTATE_0 0
#define ROTATE_90 90
#define ROTATE_180 180
#define ROTATE_270 270

// Dot size n. A DOT_FILL_AROUND dot is 2n - 1 pixels on a side, a DOT_FILL_RIGHTUP dot n pixels.
// Any byte is accepted: 0 draws nothing, 9 to 255 draw bigger dots.
typedef enum : uint8_t {
  DOT_PIXEL_1X1 = 1,
  DOT_PIXEL_2X2,
  DOT_PIXEL_3X3,
  DOT_PIXEL_4X4,
  DOT_PIXEL_5X5,
  DOT_PIXEL_6X6,
  DOT_PIXEL_7X7,
  DOT_PIXEL_8X8,
} DOT_PIXEL;

// Dot placement; any value but DOT_FILL_AROUND places as DOT_FILL_RIGHTUP.
typedef enum : uint8_t {
  DOT_FILL_AROUND = 1,   // centred on (x - 1, y - 1): columns x - n .. x + n - 2, same rows
  DOT_FILL_RIGHTUP = 2,  // from (x - 1, y - 1) right and down: columns x - 1 .. x + n - 2
} DOT_STYLE;

// Line pattern; any value but LINE_STYLE_DOTTED draws solid.
typedef enum : uint8_t {
  LINE_STYLE_SOLID = 0,
  LINE_STYLE_DOTTED = 1,  // every third point in the gap colour (see Paint_DrawLine)
} LINE_STYLE;

// Outline or filled; rectangles fill for any value but DRAW_FILL_EMPTY, circles only for
// DRAW_FILL_FULL.
typedef enum : uint8_t {
  DRAW_FILL_EMPTY = 0,
  DRAW_FILL_FULL = 1,
} DRAW_FILL;

// Binds image, Width x Height stored pixels, to Paint and overwrites every field: the 1-bit
// format (Scale 2), MIRROR_NONE, Rotate stored unchecked. The logical size is Width x Height at
// rotation 0 or 180 and Height x Width for any other value. Checks nothing; the caller provides
// WidthByte x HeightByte bytes for the format it then selects.
void Paint_NewImage(uint8_t *image, uint16_t Width, uint16_t Height, uint16_t Rotate,
                    uint16_t Color);
// Rotate: 0, 90, 180 or 270; any other value is ignored. The logical size is not changed, so on
// a non-square image a new quarter turn leaves pixels that fall outside the stored image dropped.
void Paint_SetRotate(uint16_t Rotate);
// scale: 2 (1 bit), 4 (2 bits), 16 (4 bits) or 65 (16 bits per pixel); recomputes WidthByte.
// Any other value is ignored.
void Paint_SetScale(uint8_t scale);
// The one place a pixel is placed and packed. (Xpoint, Ypoint) logical, below Width x Height;
// turned by Rotate, then mirrored, then stored: 1 and 2 and 4 bits take the colour's low bits
// (leftmost pixel in the most significant bits), 16 bits take the word high byte first. Pixels
// outside the image, or with Rotate or Mirror outside their sets, are dropped silently. Caveat:
// a 16-bit row wider than 32767 pixels overflows WidthByte; pixels past its bytes are dropped.
void Paint_SetPixel(uint16_t Xpoint, uint16_t Ypoint, uint16_t Color);
// Fills every byte of the stored image, whatever the rotation and mirroring: 1 and 2 bits with
// Color & 0xFF, 4 bits with the low nibble in both halves, 16 bits with the word per pixel.
void Paint_Clear(uint16_t Color);

// A dot of size Dot_Pixel at (Xpoint, Ypoint), Xpoint <= Width, Ypoint <= Height. Beyond that it
// prints "Xpoint = %d , Paint.Width = %d  \r\n " then "Ypoint = %d , Paint.Height = %d  \r\n "
// and draws nothing. Pixels of the dot outside the image are clipped at every edge.
void Paint_DrawPoint(uint16_t Xpoint, uint16_t Ypoint, uint16_t Color, DOT_PIXEL Dot_Pixel,
                     DOT_STYLE Dot_Style);
// The integer (Bresenham) line from (Xstart, Ystart) to (Xend, Yend), both ends included, made of
// DOT_FILL_AROUND dots of size Line_width. Dotted: points 3, 6, 9, ... of each call take the gap
// colour, 0xFFFF if Color is 0x0000 and 0x0000 otherwise. Any coordinate beyond Width or Height
// draws nothing, silently.
void Paint_DrawLine(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend, uint16_t Color,
                    DOT_PIXEL Line_width, LINE_STYLE Line_Style);
// Empty: the four sides as solid lines of Line_width. Filled: one solid line (Xstart, y) to
// (Xend, y) for each y from Ystart to Yend - 1, so row Yend gets none and Ystart >= Yend draws
// nothing. Any coordinate beyond Width or Height draws nothing, silently.
void Paint_DrawRectangle(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend,
                         uint16_t Color, DOT_PIXEL Line_width, DRAW_FILL Draw_Fill);
// The midpoint circle of Radius around (X_Center, Y_Center), X_Center <= Width and
// Y_Center < Height (else nothing, silently). Outline dots of Line_width; DRAW_FILL_FULL fills
// with 1x1 dots, Line_width unused. A Radius of 32768 or more draws nothing. Dots that fall off
// the top or left edge are refused by Paint_DrawPoint, with its console lines.
void Paint_DrawCircle(uint16_t X_Center, uint16_t Y_Center, uint16_t Radius, uint16_t Color,
                      DOT_PIXEL Line_width, DRAW_FILL Draw_Fill);

// One Font cell with its top-left corner at (Xpoint, Ypoint), Xpoint <= Width, Ypoint <= Height:
// ink in Color_Foreground, the rest in Color_Background, or ink only when Color_Background is
// 0xFFFF. Codes without a glyph (below 32, above 126, taken as unsigned) draw nothing. Clipped at
// the right and bottom edges.
void Paint_DrawChar(uint16_t Xpoint, uint16_t Ypoint, const char Acsii_Char, sFONT *Font,
                    uint16_t Color_Foreground, uint16_t Color_Background);
// A zero-terminated string from (Xstart, Ystart): ink in Color_Background, cells in
// Color_Foreground (ink only when Color_Foreground is 0xFFFF). A cell that would cross the
// right edge starts a new line at Xstart; one that would cross the bottom goes back to
// (Xstart, Ystart). No control codes: every byte takes a cell, glyph or not.
void Paint_DrawString_EN(uint16_t Xstart, uint16_t Ystart, const char *pString, sFONT *Font,
                         uint16_t Color_Foreground, uint16_t Color_Background);
// Nummber with Digit decimals (at most 9; 0 draws no point), as a string at (Xpoint, Ypoint):
// digits in Color_Foreground on cells of Color_Background (no cells when it is 0xFFFF). The
// decimals are cut, not rounded, from the shortest decimal text that reads back as Nummber
// (1.01 with 2 gives 1.01). An integer part of 0 draws "0"; a negative number gets "-" unless
// every digit drawn is 0. Nothing is drawn for NaN, infinities or |integer part| > 2147483647.
void Paint_DrawNum(uint16_t Xpoint, uint16_t Ypoint, double Nummber, sFONT *Font, uint16_t Digit,
                   uint16_t Color_Foreground, uint16_t Color_Background);

// Copies a W_Image x H_Image picture of 16-bit words, low byte first, rows 2 x W_Image bytes
// apart, to (xStart, yStart). Pixels at or beyond WidthMemory or HeightMemory are skipped (the
// rest is drawn); the others are stored as Paint_SetPixel stores the word, unchanged. image holds
// at least 2 x W_Image x H_Image bytes.
void Paint_DrawImage(const unsigned char *image, uint16_t xStart, uint16_t yStart, uint16_t W_Image,
                     uint16_t H_Image);
