// Clears the glass twice with the LCD's SPI clock at 75 MHz, past what the controller takes.
#include "DEV_Config.h"
#include "LCD_1in3.h"
#include "hardware/spi.h"
#include "pico/stdlib.h"

int main() {
  DEV_Module_Init();
  LCD_1IN3_Init(HORIZONTAL);
  spi_set_baudrate(spi1, 75'000'000);
  LCD_1IN3_Clear(0xFFFF);
  LCD_1IN3_Clear(0x0000);
  for (;;) sleep_ms(100);
}
