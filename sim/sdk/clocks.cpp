#include "hardware/clocks.h"

#include <cstdio>
#include <string>

#include "board/clock.h"
#include "sdk_board.h"

using sim::sdk::Call;

uint32_t clock_get_hz(clock_handle_t clock) {
  switch (clock) {
    case clk_sys:
    case clk_peri:
    case clk_hstx:
      return static_cast<uint32_t>(sim::kSysClockHz);
    case clk_usb:
    case clk_adc:
      return 48'000'000;
    case clk_ref:
      return 12'000'000;
    case clk_gpout0:
    case clk_gpout1:
    case clk_gpout2:
    case clk_gpout3:
      return 0;
    case CLK_COUNT:
      break;
  }
  sim::end_run(sim::Panic{"clock_get_hz: no clock " + std::to_string(static_cast<int>(clock))});
}

bool set_sys_clock_khz(uint32_t freq_khz, bool required) {
  if (freq_khz == sim::kSysClockHz / 1000) return true;
  if (required) {
    sim::end_run(sim::Panic{"set_sys_clock_khz: the simulated system clock stays at 150,000 kHz (" +
                            std::to_string(freq_khz) + " kHz asked for)"});
  }
  return false;
}

void clock_gpio_init_int_frac16(uint gpio, uint src, uint32_t div_int, uint16_t div_frac16) {
  char divider[32];
  std::snprintf(divider, sizeof divider, "%.4f", div_int + div_frac16 / 65536.0);
  sim::end_run(sim::Panic{"clock_gpio_init: a clock out on GPIO " + std::to_string(gpio) +
                          " (source " + std::to_string(src) + ", divider " + divider +
                          ") is not modelled: the simulated board has no clock outputs"});
}
