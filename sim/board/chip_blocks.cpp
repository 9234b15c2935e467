#include "board/chip_blocks.h"

namespace sim {

ChipBlocks::ChipBlocks(const Clock &clock, Scheduler &scheduler,
                       std::array<Timer, Timer::kInstances> &timers)
    : timers_(timers), xosc_(clock), clocks_(clock, xosc_, pll_sys_, pll_usb_) {
  resets_.set_listener([this](std::uint32_t asserted, std::uint32_t released) {
    reset_changed(asserted, released);
  });
  xosc_.attach(scheduler);
  clocks_.attach(scheduler);
}

void ChipBlocks::reset_changed(std::uint32_t asserted, std::uint32_t released) {
  constexpr std::uint32_t kTimerBits[] = {resets_reg::kTimer0, resets_reg::kTimer1};
  for (unsigned i = 0; i < Timer::kInstances; ++i) {
    if ((asserted & kTimerBits[i]) != 0) timers_[i].hold_in_reset(true);
    if ((released & kTimerBits[i]) != 0) timers_[i].hold_in_reset(false);
  }
  if ((asserted & resets_reg::kPllSys) != 0) pll_sys_.reset();
  if ((asserted & resets_reg::kPllUsb) != 0) pll_usb_.reset();
}

}  // namespace sim
