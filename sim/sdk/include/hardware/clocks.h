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

#ifdef __cplusplus
}
#endif
