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

#include "board/resets.h"
#include "board/timer.h"

namespace sim {

class ChipBlocks {
 public:
  explicit ChipBlocks(std::array<Timer, Timer::kInstances> &timers);
  ChipBlocks(const ChipBlocks &) = delete;
  ChipBlocks &operator=(const ChipBlocks &) = delete;

  Resets &resets() { return resets_; }

 private:
  void reset_changed(std::uint32_t asserted, std::uint32_t released);

  std::array<Timer, Timer::kInstances> &timers_;
  Resets resets_;
};

}  // namespace sim
