// GPIO subset of the SDK, implemented over the simulated board.
#pragma once

#include <stdbool.h>
#include <stdint.h>

typedef unsigned int uint;

// Pin functions, numbered as the RP2350's function select field.
typedef enum gpio_function {
  GPIO_FUNC_SPI = 1,
  GPIO_FUNC_UART = 2,
  GPIO_FUNC_I2C = 3,
  GPIO_FUNC_PWM = 4,
  GPIO_FUNC_SIO = 5,
  GPIO_FUNC_NULL = 0x1f,
} gpio_function_t;

#define GPIO_OUT 1
#define GPIO_IN 0

// gpio: 0-29 on the pico2 board. A pin outside that range stops the run with a message.

// Makes the pin a plain software-controlled input with output level low (function SIO).
void gpio_init(uint gpio);
// out true: output, false: input.
void gpio_set_dir(uint gpio, bool out);
// Drives the output level; takes effect at once (no read-back).
void gpio_put(uint gpio, bool value);
// Reads the pad: true while the pin is high.
bool gpio_get(uint gpio);
// Hands the pin to a peripheral (or back to software with GPIO_FUNC_SIO).
void gpio_set_function(uint gpio, gpio_function_t fn);
// Sets both pad pulls at once.
void gpio_set_pulls(uint gpio, bool up, bool down);
// Pull-up on, pull-down off.
void gpio_pull_up(uint gpio);
// Pull-down on, pull-up off.
void gpio_pull_down(uint gpio);
