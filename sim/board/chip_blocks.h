// The chip's reset, clock and power blocks the SDK's start-up drives, owned together because
// they act on one another: RESETS returns the PLLs and the timers to reset, the oscillators and
// PLLs feed CLOCKS, clk_ref feeds TICKS, whose ticks drive the timers and the watchdog. The
// emulated core's bus maps each at its base address (beside its accessor). The core's cycle time
// is clocks().clk_sys_hz(), its changes told to clocks().add_listener; a watchdog reboot ends the
// run with a ChipReset (board/run_end.h); core 1 starts when PSM's FRCE_OFF.PROC1 is released
// (psm().set_listener).
//
// The board starts as the host build needs it: the timers count microseconds from power-on,
// whatever TICKS says. Once the firmware puts a timer in reset (as the SDK's start-up does), it is
// back at its reset values and held while the reset is; released, it counts while its TICKS
// generator runs, and its generator starting or stopping starts or stops it, as on the chip.
// A clk_ref change while a timer's generator runs keeps the timer at a tick a microsecond.
#pragma once

#include <array>
#include <functional>

#include "board/clock.h"
#include "board/clocks.h"
#include "board/pll.h"
#include "board/psm.h"
#include "board/resets.h"
#include "board/scheduler.h"
#include "board/ticks.h"
#include "board/timer.h"
#include "board/watchdog.h"
#include "board/xosc.h"

namespace sim {

class ChipBlocks {
 public:
  ChipBlocks(const Clock &clock, Scheduler &scheduler,
             std::array<Timer, Timer::kInstances> &timers);
  ChipBlocks(const ChipBlocks &) = delete;
  ChipBlocks &operator=(const ChipBlocks &) = delete;

  Clocks &clocks() { return clocks_; }  // 0x40010000
  const Clocks &clocks() const { return clocks_; }
  Psm &psm() { return psm_; }                 // 0x40018000
  Resets &resets() { return resets_; }        // 0x40020000
  Xosc &xosc() { return xosc_; }              // 0x40048000
  Pll &pll_sys() { return pll_sys_; }         // 0x40050000
  Pll &pll_usb() { return pll_usb_; }         // 0x40058000
  Watchdog &watchdog() { return watchdog_; }  // 0x400d8000
  Ticks &ticks() { return ticks_; }           // 0x40108000

  // Told when the cores' generators (PROC0, PROC1: SysTick's reference) or RISCV start, stop or
  // change rate; the timers' and the watchdog's are followed here.
  void set_core_tick_listener(std::function<void(TickGen)> l) { core_ticks_ = std::move(l); }

 private:
  void reset_changed(std::uint32_t asserted, std::uint32_t released);
  void tick_changed(TickGen g);

  std::array<Timer, Timer::kInstances> &timers_;
  Resets resets_;
  Xosc xosc_;
  Pll pll_sys_{0, xosc_};
  Pll pll_usb_{1, xosc_};
  Clocks clocks_;
  Ticks ticks_;
  Watchdog watchdog_;
  Psm psm_;
  std::uint64_t clk_ref_hz_ = 0;  // as TICKS last heard it
  std::function<void(TickGen)> core_ticks_;
};

}  // namespace sim
