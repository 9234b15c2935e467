#include "DEV_Config.h"

#include <stdio.h>

#include "LCD_1in3_Board.h"
#include "pico/binary_info.h"

// The display's pins, for picotool info.
bi_decl(bi_2pins_with_func(LCD_1IN3_PIN_MOSI, LCD_1IN3_PIN_CLK, GPIO_FUNC_SPI));
bi_decl(bi_1pin_with_name(LCD_1IN3_PIN_CS, "LCD CS"));
bi_decl(bi_1pin_with_name(LCD_1IN3_PIN_DC, "LCD DC"));
bi_decl(bi_1pin_with_name(LCD_1IN3_PIN_RST, "LCD RST"));
bi_decl(bi_1pin_with_name(LCD_1IN3_PIN_BL, "LCD backlight (PWM)"));

int EPD_RST_PIN;
int EPD_DC_PIN;
int EPD_BL_PIN;
int EPD_CS_PIN;
int EPD_CLK_PIN;
int EPD_MOSI_PIN;
int EPD_SCL_PIN;
int EPD_SDA_PIN;

// Nothing reads it again: later level changes find the slice from the pin.
static uint slice_num;

void DEV_Digital_Write(uint16_t Pin, uint8_t Value) {
  gpio_put(Pin, Value != 0);
}

uint8_t DEV_Digital_Read(uint16_t Pin) {
  return gpio_get(Pin) ? 1 : 0;
}

void DEV_SPI_WriteByte(uint8_t Value) {
  spi_write_blocking(SPI_PORT, &Value, 1);
}

void DEV_SPI_Write_nByte(uint8_t *pData, uint32_t Len) {
  if (Len == 0) {
    return;
  }
  spi_write_blocking(SPI_PORT, pData, Len);
}

void DEV_GPIO_Mode(uint16_t Pin, uint16_t Mode) {
  gpio_init(Pin);
  gpio_set_dir(Pin, Mode != 0 ? GPIO_OUT : GPIO_IN);
}

void DEV_Delay_ms(uint32_t xms) {
  sleep_ms(xms);
}

void DEV_GPIO_Init(void) {
  DEV_GPIO_Mode(EPD_RST_PIN, 1);
  DEV_GPIO_Mode(EPD_DC_PIN, 1);
  DEV_GPIO_Mode(EPD_CS_PIN, 1);
  DEV_GPIO_Mode(EPD_BL_PIN, 1);

  DEV_Digital_Write(EPD_CS_PIN, 1);
  DEV_Digital_Write(EPD_DC_PIN, 0);
  DEV_Digital_Write(EPD_BL_PIN, 1);
  // Reset stays low: the controller is held in reset until the driver's reset pulse.
}

void DEV_SET_PWM(uint8_t Value) {
  const uint16_t level = static_cast<uint16_t>(Value * Value);  // at most 65025
  pwm_set_gpio_level(EPD_BL_PIN, level);
}

uint8_t DEV_Module_Init(void) {
  stdio_init_all();

  EPD_RST_PIN = LCD_1IN3_PIN_RST;
  EPD_DC_PIN = LCD_1IN3_PIN_DC;
  EPD_BL_PIN = LCD_1IN3_PIN_BL;
  EPD_CS_PIN = LCD_1IN3_PIN_CS;
  EPD_CLK_PIN = LCD_1IN3_PIN_CLK;
  EPD_MOSI_PIN = LCD_1IN3_PIN_MOSI;
  EPD_SCL_PIN = LCD_1IN3_PIN_SCL;
  EPD_SDA_PIN = LCD_1IN3_PIN_SDA;

  spi_init(SPI_PORT, DEV_SPI_REQUEST_HZ);
  gpio_set_function(EPD_CLK_PIN, GPIO_FUNC_SPI);
  gpio_set_function(EPD_MOSI_PIN, GPIO_FUNC_SPI);

  DEV_GPIO_Init();

  // From here the PWM drives the backlight, not the level DEV_GPIO_Init wrote; it starts dark.
  gpio_set_function(EPD_BL_PIN, GPIO_FUNC_PWM);
  slice_num = pwm_gpio_to_slice_num(EPD_BL_PIN);
  pwm_config config = pwm_get_default_config();
  pwm_config_set_clkdiv(&config, DEV_PWM_CLKDIV);
  pwm_init(slice_num, &config, true);

  i2c_init(I2C_PORT, DEV_I2C_REQUEST_HZ);
  gpio_set_function(EPD_SDA_PIN, GPIO_FUNC_I2C);
  gpio_set_function(EPD_SCL_PIN, GPIO_FUNC_I2C);
  gpio_pull_up(EPD_SDA_PIN);
  gpio_pull_up(EPD_SCL_PIN);

  puts("DEV_Module_Init OK \r");
  return 0;
}
