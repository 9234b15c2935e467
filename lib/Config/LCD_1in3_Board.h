// The board as a program sees it: the display, the twelve keys, which way up the picture reads,
// the colours of the demo and the picture arrays' header. Plain constants; include it from any
// firmware for this board.
#pragma once

// The display: 240 x 240 pixels, RGB565.
#define LCD_1IN3_WIDTH 240
#define LCD_1IN3_HEIGHT 240

// Orientation. The driver's HORIZONTAL scan sets the controller's address mode 0x70, under which
// the glass shows the frame buffer turned a quarter clockwise: viewer pixel (x, y) is frame-buffer
// pixel (y, 239 - x). The board is held that way round, so what Paint draws at this rotation
// reads upright, with each key's square drawn at rotation 0 beside its key.
#define LCD_1IN3_UPRIGHT_ROTATE 270

// The display's wires (the device layer drives them): SPI1 clock and data out, chip select,
// data/command, reset, and the backlight on PWM slice 3 channel B. The I2C pins carry nothing.
#define LCD_1IN3_PIN_CLK 10
#define LCD_1IN3_PIN_MOSI 11
#define LCD_1IN3_PIN_CS 8
#define LCD_1IN3_PIN_DC 25
#define LCD_1IN3_PIN_RST 27
#define LCD_1IN3_PIN_BL 7
#define LCD_1IN3_PIN_SDA 2
#define LCD_1IN3_PIN_SCL 3

// The keys: GPIO numbers. SET_Infrared_PIN makes one an input with its pull-up; it then reads 1,
// and 0 while the key is held (DEV_Digital_Read).
#define LCD_1IN3_KEY_A 21
#define LCD_1IN3_KEY_B 20
#define LCD_1IN3_KEY_X 5
#define LCD_1IN3_KEY_Y 9
#define LCD_1IN3_KEY_UP 15
#define LCD_1IN3_KEY_DOWN 6
#define LCD_1IN3_KEY_LEFT 16
#define LCD_1IN3_KEY_RIGHT 13
#define LCD_1IN3_KEY_SELECT 19
#define LCD_1IN3_KEY_START 26
#define LCD_1IN3_KEY_L 23
#define LCD_1IN3_KEY_R 4

// Colours (RGB565) the demo draws with.
#define COLOR_WHITE 0xFFFF
#define COLOR_BLACK 0x0000
#define COLOR_RED 0xF800
#define COLOR_GREEN 0x07E0
#define COLOR_BLUE 0x001F
#define COLOR_MAGENTA 0xF81F
#define COLOR_LIGHT_CYAN 0x7FFF
#define COLOR_DARK_BLUE 0x000F
#define COLOR_LIGHT_YELLOW 0xFFF0

// A picture array (tools/img2array, examples/ImageData.h) is this header, then the pixels:
// pass the array plus this many bytes to Paint_DrawImage.
#define LCD_1IN3_PICTURE_HEADER_BYTES 8
