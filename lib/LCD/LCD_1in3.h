// Driver of the 1.3-inch 240 x 240 panel's controller over the write-only display bus.
#pragma once

#include <stdint.h>

#include "DEV_Config.h"
#include "LCD_1in3_Board.h"

// Scan directions for LCD_1IN3_Init.
#define HORIZONTAL 0  // address mode 0x70: the frame appears as the board is held
#define VERTICAL 1    // address mode 0x00: the controller's native order

// MIPI DCS commands this driver sends.
#define LCD_CMD_SLEEP_OUT 0x11
#define LCD_CMD_INVERSION_ON 0x21
#define LCD_CMD_DISPLAY_ON 0x29
#define LCD_CMD_COLUMN_ADDRESS 0x2A
#define LCD_CMD_ROW_ADDRESS 0x2B
#define LCD_CMD_MEMORY_WRITE 0x2C
#define LCD_CMD_ADDRESS_MODE 0x36
#define LCD_CMD_PIXEL_FORMAT 0x3A

// Address mode (0x36) bits.
#define LCD_MADCTL_ROW_ORDER 0x80      // mirror the memory row
#define LCD_MADCTL_COLUMN_ORDER 0x40   // mirror the memory column
#define LCD_MADCTL_EXCHANGE 0x20       // the column address selects the memory row
#define LCD_MADCTL_REFRESH_ORDER 0x10  // line refresh bottom to top
#define LCD_MADCTL_BGR 0x08            // colour components in BGR order

// Pixel format (0x3A) parameter: 16 bits per pixel, RGB565.
#define LCD_PIXEL_FORMAT_RGB565 0x05

// The controller maker's own registers, sent as fixed values from the panel's data.
#define LCD_REG_PORCH 0xB2
#define LCD_REG_GATE 0xB7
#define LCD_REG_VCOM 0xBB
#define LCD_REG_LCM 0xC0
#define LCD_REG_VDV_VRH_ENABLE 0xC2
#define LCD_REG_VRH 0xC3
#define LCD_REG_VDV 0xC4
#define LCD_REG_FRAME_RATE 0xC6
#define LCD_REG_POWER 0xD0
#define LCD_REG_POSITIVE_GAMMA 0xE0
#define LCD_REG_NEGATIVE_GAMMA 0xE1
#define LCD_REG_GATE_CONTROL 0xE4

typedef struct {
  uint16_t WIDTH;    // 240 after LCD_1IN3_Init
  uint16_t HEIGHT;   // 240 after LCD_1IN3_Init
  uint8_t SCAN_DIR;  // as given to LCD_1IN3_Init
} LCD_1IN3_ATTRIBUTES;

extern LCD_1IN3_ATTRIBUTES LCD_1IN3;

// Resets the controller (three 100 ms steps), sets the address mode from Scan_dir (0: 0x70, any
// other value: 0x00), wakes it and runs the register sequence (two more waits of 120 ms). Fills
// LCD_1IN3. Needs DEV_Module_Init. Does not touch the backlight.
void LCD_1IN3_Init(uint8_t Scan_dir);
// Fills the whole 240 x 240 panel with Color (RGB565), whatever LCD_1IN3 holds.
void LCD_1IN3_Clear(uint16_t Color);
// Sets the controller's window to columns Xstart..Xend-1 and rows Ystart..Yend-1 and starts a
// memory write; the caller then streams exactly the window's pixels. A rectangle reaching beyond
// the panel is clipped to it; one that is empty after clipping sends nothing.
void LCD_1IN3_SetWindows(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend);
// Sends the whole frame: Image is a 115,200-byte frame buffer, 240 rows of 480 bytes, each pixel
// its colour's high byte first. Image is only read.
void LCD_1IN3_Display(uint16_t *Image);
// Sends columns Xstart..Xend-1 of rows Ystart..Yend-1 of the full frame buffer Image to the same
// place on the panel. The rectangle is clipped to the panel as LCD_1IN3_SetWindows does; nothing
// outside the 115,200-byte buffer is ever read.
void LCD_1IN3_DisplayWindows(uint16_t Xstart, uint16_t Ystart, uint16_t Xend, uint16_t Yend,
                             uint16_t *Image);
