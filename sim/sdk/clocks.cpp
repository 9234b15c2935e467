#include "hardware/clocks.h"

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
