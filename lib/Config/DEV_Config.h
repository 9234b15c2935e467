// Device layer: the board's pin assignment and the thin operations through which the display
// driver and the demo reach the hardware.
#pragma once

#include <stdint.h>

#include "hardware/i2c.h"
#include "hardware/pwm.h"
#include "hardware/spi.h"
#include "pico/stdlib.h"

// The display bus: SPI controller 1, requested at 10 MHz (the divider gives 9.375 MHz), mode 0,
// MSB first, 8-bit frames (what spi_init leaves).
#define SPI_PORT spi1
#define DEV_SPI_REQUEST_HZ 10000000u
// The I2C bus on GPIO 2 and 3: those pins carry controller 1 on this chip. Nothing transfers on it.
#define I2C_PORT i2c1
#define DEV_I2C_REQUEST_HZ 300000u
// Backlight PWM: divider 4.0 and the default wrap 65535, so a level counts out of 65536.
#define DEV_PWM_CLKDIV 4.0f

// Pin variables: zero until DEV_Module_Init assigns them, never changed after.
extern int EPD_RST_PIN;   // 27: controller reset, active low
extern int EPD_DC_PIN;    // 25: low = command byte, high = parameter or pixel byte
extern int EPD_BL_PIN;    // 7: backlight, PWM slice 3 channel B
extern int EPD_CS_PIN;    // 8: display chip select, active low, driven by software
extern int EPD_CLK_PIN;   // 10: display bus clock (SPI1)
extern int EPD_MOSI_PIN;  // 11: display bus data out (SPI1)
extern int EPD_SCL_PIN;   // 3: I2C clock
extern int EPD_SDA_PIN;   // 2: I2C data

// Brings up the console, the pins, the display bus, the backlight PWM (dark) and the I2C bus;
// leaves reset low (controller held in reset), chip select high, data/command low. Call once,
// before any other operation here. Writes "DEV_Module_Init OK \r\n". Returns 0 (it cannot fail).
uint8_t DEV_Module_Init(void);
// Makes reset, data/command, chip select and backlight plain outputs; chip select high,
// data/command low, backlight high; reset is left low.
void DEV_GPIO_Init(void);
// Pin: a GPIO of the chip (0-29). Mode 0: plain input; any other value: plain output, low.
void DEV_GPIO_Mode(uint16_t Pin, uint16_t Mode);
// Drives Pin high for any non-zero Value, low for 0.
void DEV_Digital_Write(uint16_t Pin, uint8_t Value);
// Returns 1 while Pin reads high, 0 while it reads low.
uint8_t DEV_Digital_Read(uint16_t Pin);
// Sends one byte on the display bus; returns once it has left the bus.
void DEV_SPI_WriteByte(uint8_t Value);
// Sends Len bytes from pData in address order (Len 0 sends nothing); returns once the last has
// left the bus. Received bytes are discarded.
void DEV_SPI_Write_nByte(uint8_t *pData, uint32_t Len);
// Blocks for at least xms milliseconds.
void DEV_Delay_ms(uint32_t xms);
// Backlight level Value * Value out of 65536 (0: dark, 255: 99.2 %); changes only its channel.
void DEV_SET_PWM(uint8_t Value);
