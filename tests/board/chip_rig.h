// The reset, clock and power blocks on their own clock and scheduler, with the two timers they
// act on, and cases over them as steps (reg_steps.h) naming the block each step reaches.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "board/chip_blocks.h"
#include "board/irq.h"
#include "board/timer.h"
#include "reg_steps.h"

namespace chiprig {

enum Block : unsigned {
  kResets,
  kClocks,
  kXosc,
  kPllSys,
  kPllUsb,
  kTimer0,
  kTimer1,
  kTicks,
  kWatchdog,
  kPsm
};

// A clock's frequency in Hz, checked after the steps.
struct Hz {
  sim::Clk clock;
  std::uint64_t hz;
};

struct Rig {
  Rig() {
    for (sim::Timer &t : timers) t.attach(time.scheduler);
  }
  std::vector<sim::RegisterBlock *> blocks() {
    return {&chip.resets(), &chip.clocks(), &chip.xosc(),  &chip.pll_sys(),  &chip.pll_usb(),
            &timers[0],     &timers[1],     &chip.ticks(), &chip.watchdog(), &chip.psm()};
  }
  void run(const std::vector<regsteps::Step> &steps) { regsteps::run(steps, blocks(), time); }
  void expect(const std::vector<Hz> &hz) {
    for (const Hz &h : hz) {
      EXPECT_EQ(chip.clocks().hz(h.clock), h.hz) << "clock " << static_cast<unsigned>(h.clock);
    }
  }

  regsteps::Time time;
  sim::Interrupts irqs;
  std::array<sim::Timer, sim::Timer::kInstances> timers{sim::Timer(0, time.clock, irqs),
                                                        sim::Timer(1, time.clock, irqs)};
  sim::ChipBlocks chip{time.clock, time.scheduler, timers};
};

}  // namespace chiprig
