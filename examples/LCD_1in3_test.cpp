#include <stdio.h>
#include <stdlib.h>

#include "DEV_Config.h"
#include "GUI_Paint.h"
#include "ImageData.h"
#include "Infrared.h"
#include "LCD_1in3.h"
#include "LCD_1in3_Board.h"
#include "LCD_Test.h"
#include "pico/binary_info.h"

// How long the page and each picture stay on the panel.
#define SHOW_MS 3000

// Backlight step of L and R, its top and its wait per held key.
#define FADE_START 250
#define FADE_STEP 10
#define FADE_MAX 250
#define FADE_WAIT_MS 20

// The keys' pins, for picotool info.
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_A, "key A"));
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_B, "key B"));
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_X, "key X"));
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_Y, "key Y"));
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_UP, "key up"));
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_DOWN, "key down"));
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_LEFT, "key left"));
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_RIGHT, "key right"));
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_SELECT, "key select"));
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_START, "key start"));
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_L, "key L"));
bi_decl(bi_1pin_with_name(LCD_1IN3_KEY_R, "key R"));

namespace {

// A key's pin and its square, in frame-buffer coordinates (rotation 0, no mirroring), so the
// same four numbers serve the drawing and the window transfer.
struct KeySquare {
  uint8_t gpio;
  uint16_t Xstart, Ystart, Xend, Yend;
};

// Table order is the order of pin set-up, outlines and polling; the first ten report on the
// console, L and R step the backlight.
const KeySquare kKeys[] = {
    {LCD_1IN3_KEY_A, 135, 3, 165, 33},       {LCD_1IN3_KEY_B, 195, 43, 225, 73},
    {LCD_1IN3_KEY_X, 75, 43, 105, 73},       {LCD_1IN3_KEY_Y, 135, 77, 165, 107},
    {LCD_1IN3_KEY_UP, 75, 167, 105, 197},    {LCD_1IN3_KEY_DOWN, 195, 167, 225, 197},
    {LCD_1IN3_KEY_LEFT, 135, 207, 165, 237}, {LCD_1IN3_KEY_RIGHT, 135, 133, 165, 163},
    {LCD_1IN3_KEY_SELECT, 15, 133, 45, 163}, {LCD_1IN3_KEY_START, 15, 3, 45, 33},
    {LCD_1IN3_KEY_L, 15, 207, 45, 237},      {LCD_1IN3_KEY_R, 15, 77, 45, 107},
};
const int kReportedKeys = 10;
const KeySquare &kKeyL = kKeys[10];
const KeySquare &kKeyR = kKeys[11];

void fill_square(const KeySquare &k, uint16_t color, uint16_t *image) {
  Paint_DrawRectangle(k.Xstart, k.Ystart, k.Xend, k.Yend, color, DOT_PIXEL_2X2, DRAW_FILL_FULL);
  LCD_1IN3_DisplayWindows(k.Xstart, k.Ystart, k.Xend, k.Yend, image);
}

void draw_test_page(int fade) {
  Paint_DrawPoint(2, 1, COLOR_BLACK, DOT_PIXEL_1X1, DOT_FILL_RIGHTUP);
  Paint_DrawPoint(2, 6, COLOR_BLACK, DOT_PIXEL_2X2, DOT_FILL_RIGHTUP);
  Paint_DrawPoint(2, 11, COLOR_BLACK, DOT_PIXEL_3X3, DOT_FILL_RIGHTUP);
  Paint_DrawPoint(2, 16, COLOR_BLACK, DOT_PIXEL_4X4, DOT_FILL_RIGHTUP);
  Paint_DrawPoint(2, 21, COLOR_BLACK, DOT_PIXEL_5X5, DOT_FILL_RIGHTUP);

  Paint_DrawLine(10, 5, 40, 35, COLOR_MAGENTA, DOT_PIXEL_2X2, LINE_STYLE_SOLID);
  Paint_DrawLine(10, 35, 40, 5, COLOR_MAGENTA, DOT_PIXEL_2X2, LINE_STYLE_SOLID);
  Paint_DrawLine(80, 20, 110, 20, COLOR_LIGHT_CYAN, DOT_PIXEL_1X1, LINE_STYLE_DOTTED);
  Paint_DrawLine(95, 5, 95, 35, COLOR_LIGHT_CYAN, DOT_PIXEL_1X1, LINE_STYLE_DOTTED);

  Paint_DrawRectangle(10, 5, 40, 35, COLOR_RED, DOT_PIXEL_2X2, DRAW_FILL_EMPTY);
  Paint_DrawRectangle(45, 5, 75, 35, COLOR_BLUE, DOT_PIXEL_2X2, DRAW_FILL_FULL);

  Paint_DrawCircle(95, 20, 15, COLOR_GREEN, DOT_PIXEL_1X1, DRAW_FILL_EMPTY);
  Paint_DrawCircle(130, 20, 15, COLOR_GREEN, DOT_PIXEL_1X1, DRAW_FILL_FULL);

  // Full brightness for the page, set in the middle of the drawing.
  pwm_set_gpio_level(EPD_BL_PIN, fade * fade);

  Paint_DrawNum(50, 40, 123.0, &Font20, 3, COLOR_WHITE, COLOR_BLACK);
  Paint_DrawString_EN(1, 40, "ABC", &Font20, COLOR_DARK_BLUE, COLOR_LIGHT_YELLOW);
  Paint_DrawString_EN(1, 100, "Quorvale", &Font16, COLOR_RED, COLOR_WHITE);
}

void show_picture(const unsigned char *picture, uint16_t *image) {
  Paint_Clear(COLOR_WHITE);
  // The pixels follow the array's header; Paint_DrawImage reads pixels only.
  Paint_DrawImage(picture + LCD_1IN3_PICTURE_HEADER_BYTES, 0, 0, 240, 240);
  LCD_1IN3_Display(image);
  DEV_Delay_ms(SHOW_MS);
}

// One step of the backlight by a held L (+10) or R (-10), kept within 0..250.
int step_fade(int fade, int step) {
  fade += step;
  if (fade >= FADE_MAX) fade = FADE_MAX;
  if (fade < 0) fade = 0;
  DEV_Delay_ms(FADE_WAIT_MS);
  pwm_set_gpio_level(EPD_BL_PIN, fade * fade);
  return fade;
}

}  // namespace

int LCD_1in3_test(void) {
  // Bring-up.
  DEV_Delay_ms(100);
  puts("LCD_1in3_test Demo\r");  // before the console starts: lost, as on the board
  if (DEV_Module_Init() != 0) {
    return -1;
  }
  DEV_SET_PWM(50);
  puts("1.3inch LCD demo (RP2350)...\r");
  LCD_1IN3_Init(HORIZONTAL);
  LCD_1IN3_Clear(COLOR_WHITE);

  // Frame set-up.
  const uint32_t Imagesize = LCD_1IN3_HEIGHT * LCD_1IN3_WIDTH * 2;
  uint16_t *BlackImage = (uint16_t *)malloc(Imagesize);
  if (BlackImage == NULL) {
    puts("Failed to apply for black memory...\r");
    exit(1);  // a failure: exit(0) would report it as success
  }
  Paint_NewImage((uint8_t *)BlackImage, LCD_1IN3.WIDTH, LCD_1IN3.HEIGHT, 0, COLOR_WHITE);
  Paint_SetScale(65);  // RGB565; the binding leaves the 1-bit format
  Paint_Clear(COLOR_WHITE);
  Paint_SetRotate(0);
  Paint_Clear(COLOR_WHITE);

  // Test page, drawn as the board is held, then the two pictures.
  int fade = FADE_START;
  puts("drawing...\r");
  Paint_SetRotate(LCD_1IN3_UPRIGHT_ROTATE);
  draw_test_page(fade);
  LCD_1IN3_Display(BlackImage);
  DEV_Delay_ms(SHOW_MS);

  Paint_SetRotate(LCD_1IN3_UPRIGHT_ROTATE);
  show_picture(gImage_12, BlackImage);
  show_picture(gImage_11, BlackImage);

  // Key test set-up: inputs with pull-ups, a red outline per key, the whole frame sent twice.
  for (const KeySquare &k : kKeys) {
    SET_Infrared_PIN(k.gpio);
  }
  Paint_Clear(COLOR_WHITE);
  Paint_SetRotate(0);
  for (const KeySquare &k : kKeys) {
    Paint_DrawRectangle(k.Xstart, k.Ystart, k.Xend, k.Yend, COLOR_RED, DOT_PIXEL_2X2,
                        DRAW_FILL_EMPTY);
  }
  LCD_1IN3_Display(BlackImage);
  LCD_1IN3_Display(BlackImage);

  // Every pass redraws and sends all twelve squares from the keys as they read now.
  while (1) {
    for (int i = 0; i < kReportedKeys; i++) {
      const KeySquare &k = kKeys[i];
      if (DEV_Digital_Read(k.gpio) == 0) {
        fill_square(k, COLOR_RED, BlackImage);
        printf("gpio =%d\r\n", k.gpio);
      } else {
        fill_square(k, COLOR_WHITE, BlackImage);
      }
    }

    uint16_t color = COLOR_WHITE;
    if (DEV_Digital_Read(kKeyL.gpio) == 0) {
      fade = step_fade(fade, +FADE_STEP);
      color = COLOR_RED;
    }
    fill_square(kKeyL, color, BlackImage);

    color = COLOR_WHITE;
    if (DEV_Digital_Read(kKeyR.gpio) == 0) {
      fade = step_fade(fade, -FADE_STEP);
      color = COLOR_RED;
    }
    fill_square(kKeyR, color, BlackImage);
  }
}
