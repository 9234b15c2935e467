// A starting point for a firmware of your own: a greeting that reads upright on the board as it
// is held, the name of the key being held, and a console line for every change.
#include <stdio.h>
#include <stdlib.h>

#include "DEV_Config.h"
#include "GUI_Paint.h"
#include "Infrared.h"
#include "LCD_1in3.h"
#include "LCD_1in3_Board.h"

typedef struct {
  uint8_t gpio;
  const char *name;
} Key;

static const Key kKeys[] = {
    {LCD_1IN3_KEY_A, "A"},         {LCD_1IN3_KEY_B, "B"},         {LCD_1IN3_KEY_X, "X"},
    {LCD_1IN3_KEY_Y, "Y"},         {LCD_1IN3_KEY_UP, "up"},       {LCD_1IN3_KEY_DOWN, "down"},
    {LCD_1IN3_KEY_LEFT, "left"},   {LCD_1IN3_KEY_RIGHT, "right"}, {LCD_1IN3_KEY_SELECT, "select"},
    {LCD_1IN3_KEY_START, "start"}, {LCD_1IN3_KEY_L, "L"},         {LCD_1IN3_KEY_R, "R"},
};
static const int kKeyCount = sizeof kKeys / sizeof kKeys[0];

// The first key held, or -1.
static int held_key(void) {
  for (int i = 0; i < kKeyCount; i++) {
    if (DEV_Digital_Read(kKeys[i].gpio) == 0) return i;
  }
  return -1;
}

// The line under the greeting: the held key's name in red, or a hint.
static void show_key(int key, uint16_t *frame) {
  Paint_DrawRectangle(1, 60, LCD_1IN3_WIDTH, 90, COLOR_WHITE, DOT_PIXEL_1X1, DRAW_FILL_FULL);
  if (key >= 0) {
    Paint_DrawString_EN(10, 64, kKeys[key].name, &Font20, COLOR_WHITE, COLOR_RED);
  } else {
    Paint_DrawString_EN(10, 64, "hold a key", &Font16, COLOR_WHITE, COLOR_BLUE);
  }
  LCD_1IN3_Display(frame);
}

int main(void) {
  if (DEV_Module_Init() != 0) return 1;
  LCD_1IN3_Init(HORIZONTAL);
  DEV_SET_PWM(200);

  uint16_t *frame = (uint16_t *)malloc(LCD_1IN3_WIDTH * LCD_1IN3_HEIGHT * 2);
  if (frame == NULL) {
    puts("starter: no memory for the frame\r");
    return 1;
  }
  Paint_NewImage((uint8_t *)frame, LCD_1IN3_WIDTH, LCD_1IN3_HEIGHT, 0, COLOR_WHITE);
  Paint_SetScale(65);
  Paint_SetRotate(LCD_1IN3_UPRIGHT_ROTATE);
  Paint_Clear(COLOR_WHITE);
  Paint_DrawString_EN(10, 20, "Hello, board", &Font20, COLOR_WHITE, COLOR_BLACK);
  for (int i = 0; i < kKeyCount; i++) {
    SET_Infrared_PIN(kKeys[i].gpio);
  }

  int shown = -1;
  show_key(shown, frame);
  puts("starter: ready\r");
  while (1) {
    const int key = held_key();
    if (key != shown) {
      show_key(key, frame);
      if (key >= 0) {
        printf("starter: %s held\r\n", kKeys[key].name);
      } else {
        puts("starter: released\r");
      }
      shown = key;
    }
    DEV_Delay_ms(20);
  }
}
