// The chip's reset, clock and power blocks the SDK's start-up drives, owned together because
// they act on one another: RESETS returns the PLLs and the timers to reset, the oscillators and
// PLLs feed CLOCKS, clk_ref feeds TICKS, whose ticks drive the timers and the watchdog. The
// emulated core's bus maps each at its base address (given in each block's header).
//
// The board starts as the host build needs it: the timers count from power-on. Once the firmware
// puts a timer in reset (as the SDK's start-up does), it is back at its reset values and held
// while the reset is.
#pragma once

#include <array>

#include "board/clock.h"
#include "board/clocks.h"
#include "board/pll.h"
#include "board/resets.h"
#include "board/scheduler.h"
#include "board/timer.h"
#include "board/xosc.h"

namespace sim {

class ChipBlocks {
 public:
  ChipBlocks(const Clock &clock, Scheduler &scheduler,
             std::array<Timer, Timer::kInstances> &timers);
  ChipBlocks(const ChipBlocks &) = delete;
  ChipBlocks &operator=(const ChipBlocks &) = delete;

  Resets &resets() { return resets_; }
  Xosc &xosc() { return xosc_; }
  Pll &pll_sys() { return pll_sys_; }
  Pll &pll_usb() { return pll_usb_; }
  Clocks &clocks() { return clocks_; }
  const Clocks &clocks() const { return clocks_; }

 private:
  void reset_changed(std::uint32_t asserted, std::uint32_t released);

  std::array<Timer, Timer::kInstances> &timers_;
  Resets resets_;
  Xosc xosc_;
  Pll pll_sys_{0, xosc_};
  Pll pll_usb_{1, xosc_};
  Clocks clocks_;
};

}  // namespace sim
