#include "board/chip_blocks.h"

namespace sim {

ChipBlocks::ChipBlocks(const Clock &clock, Scheduler &scheduler,
                       std::array<Timer, Timer::kInstances> &timers)
    : timers_(timers),
      xosc_(clock),
      clocks_(clock, xosc_, pll_sys_, pll_usb_),
      ticks_(clock, clocks_),
      watchdog_(clock, ticks_),
      clk_ref_hz_(clocks_.clk_ref_hz()) {
  resets_.set_listener([this](std::uint32_t asserted, std::uint32_t released) {
    reset_changed(asserted, released);
  });
  clocks_.add_listener([this] {
    if (clocks_.clk_ref_hz() == clk_ref_hz_) return;
    clk_ref_hz_ = clocks_.clk_ref_hz();
    ticks_.clk_ref_changed();
  });
  ticks_.set_listener([this](TickGen g) { tick_changed(g); });
  xosc_.attach(scheduler);
  clocks_.attach(scheduler);
  watchdog_.attach(scheduler);
}

void ChipBlocks::tick_changed(TickGen g) {
  switch (g) {
    case TickGen::Timer0:
    case TickGen::Timer1:
      timers_[g == TickGen::Timer0 ? 0 : 1].set_ticking(ticks_.one_per_us(g));
      break;
    case TickGen::Watchdog:
      watchdog_.tick_changed();
      break;
    default:
      if (core_ticks_) core_ticks_(g);
      break;
  }
}

void ChipBlocks::reset_changed(std::uint32_t asserted, std::uint32_t released) {
  constexpr std::uint32_t kTimerBits[] = {resets_reg::kTimer0, resets_reg::kTimer1};
  for (unsigned i = 0; i < Timer::kInstances; ++i) {
    if ((asserted & kTimerBits[i]) != 0) timers_[i].hold_in_reset(true);
    if ((released & kTimerBits[i]) != 0) {
      timers_[i].set_ticking(ticks_.one_per_us(i == 0 ? TickGen::Timer0 : TickGen::Timer1));
      timers_[i].hold_in_reset(false);
    }
  }
  if ((asserted & resets_reg::kPllSys) != 0) pll_sys_.reset();
  if ((asserted & resets_reg::kPllUsb) != 0) pll_usb_.reset();
}

}  // namespace sim
