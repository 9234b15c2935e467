// PWM subset of the SDK, implemented over the simulated board.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "hardware/gpio.h"

enum pwm_chan { PWM_CHAN_A = 0, PWM_CHAN_B = 1 };

// A slice configuration, built from pwm_get_default_config and setters, applied by pwm_init.
typedef struct {
  uint32_t csr;  // bit 1: phase correct, bits 2-3: output inversion (A, B)
  uint32_t div;  // clock divider, 8.4 fixed point
  uint32_t top;  // wrap value
} pwm_config;

// gpio 0-29: slice (gpio / 2) % 8, channel gpio % 2 (0 = A, 1 = B).
uint pwm_gpio_to_slice_num(uint gpio);
uint pwm_gpio_to_channel(uint gpio);
// Free-running, no phase correction, no inversion, divider 1.0, wrap 0xffff.
pwm_config pwm_get_default_config(void);
// div: 1.0 to 255.9375 in steps of 1/16; other values are clamped to that range.
void pwm_config_set_clkdiv(pwm_config *c, float div);
void pwm_config_set_wrap(pwm_config *c, uint16_t wrap);
// Stops the slice, zeroes its counter and both compare levels, applies c, starts it if start.
void pwm_init(uint slice_num, pwm_config *c, bool start);
// Sets the compare level of the channel that drives gpio; the other channel is left alone.
void pwm_set_gpio_level(uint gpio, uint16_t level);
// slice_num 0-11, chan PWM_CHAN_A or PWM_CHAN_B. Compare levels and the wrap are double-buffered
// as on the chip: while the slice runs, a write takes effect at the counter's next wrap.
void pwm_set_chan_level(uint slice_num, uint chan, uint16_t level);
void pwm_set_both_levels(uint slice_num, uint16_t level_a, uint16_t level_b);
void pwm_set_wrap(uint slice_num, uint16_t wrap);
// divider 1.0 up to (not including) 256, its fraction cut to sixteenths as the SDK does; one
// outside that stops the run with a message. While the slice runs it applies from the next wrap.
void pwm_set_clkdiv(uint slice_num, float divider);
// div_int 1-255, div_frac4 0-15 sixteenths.
void pwm_set_clkdiv_int_frac4(uint slice_num, uint8_t div_int, uint8_t div_frac4);
void pwm_set_clkdiv_int_frac(uint slice_num, uint8_t div_int, uint8_t div_frac4);
// Stopping holds the counter and the outputs; starting counts on from where it stopped.
void pwm_set_enabled(uint slice_num, bool enabled);
