// The SDK's clock frequencies, over the simulated board: the system and peripheral clocks run
// at 150 MHz, as the pico2 boots. The simulator keeps them there: set_sys_clock_khz refuses
// any other rate.
#pragma once

#include "pico.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef enum clock_num_rp2350 {
  clk_gpout0 = 0,
  clk_gpout1 = 1,
  clk_gpout2 = 2,
  clk_gpout3 = 3,
  clk_ref = 4,
  clk_sys = 5,
  clk_peri = 6,
  clk_hstx = 7,
  clk_usb = 8,
  clk_adc = 9,
  CLK_COUNT
} clock_num_t;

typedef clock_num_t clock_handle_t;

// The clock's frequency in Hz as the pico2 boots: clk_sys, clk_peri and clk_hstx 150 MHz,
// clk_usb and clk_adc 48 MHz, clk_ref 12 MHz, the GPOUT clocks 0 (stopped).
uint32_t clock_get_hz(clock_handle_t clock);
// 150,000 kHz: true (nothing changes). Any other rate: false, or with required a stop with a
// message, since the simulated clock tree stays at 150 MHz.
bool set_sys_clock_khz(uint32_t freq_khz, bool required);

// A clock (src: a CLK_GPOUTn_CTRL_AUXSRC value), divided, out on gpio through a GPOUT clock
// generator (GPIO 13, 15, 21, 23, 24 or 25 on the RP2350). The simulated board has no clock
// outputs: rather than leave a pin that never toggles, each of these ends the run as a panic that
// names the call and the pin. div_int, div_frac16 / 65536: the divider.
void clock_gpio_init_int_frac16(uint gpio, uint src, uint32_t div_int, uint16_t div_frac16);

static inline void clock_gpio_init_int_frac8(uint gpio, uint src, uint32_t div_int,
                                             uint8_t div_frac8) {
  clock_gpio_init_int_frac16(gpio, src, div_int, (uint16_t)(div_frac8 << 8u));
}

static inline void clock_gpio_init_int_frac(uint gpio, uint src, uint32_t div_int,
                                            uint8_t div_frac8) {
  clock_gpio_init_int_frac8(gpio, src, div_int, div_frac8);
}

// div rounded to the nearest 1/65536, as the SDK's default rounding does.
static inline void clock_gpio_init(uint gpio, uint src, float div) {
  const uint div_int = (uint)div;
  div += 0.5f / (1 << 16);
  const uint16_t frac = (uint16_t)((div - (float)div_int) * (1u << 16));
  clock_gpio_init_int_frac16(gpio, src, div_int, frac);
}

#ifdef __cplusplus
}
#endif
