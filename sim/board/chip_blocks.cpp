#include "board/chip_blocks.h"

namespace sim {

ChipBlocks::ChipBlocks(std::array<Timer, Timer::kInstances> &timers) : timers_(timers) {
  resets_.set_listener(
      [this](std::uint32_t held, std::uint32_t changed) { reset_changed(held, changed); });
}

void ChipBlocks::reset_changed(std::uint32_t asserted, std::uint32_t released) {
  constexpr std::uint32_t kTimerBits[] = {resets_reg::kTimer0, resets_reg::kTimer1};
  for (unsigned i = 0; i < Timer::kInstances; ++i) {
    if ((asserted & kTimerBits[i]) != 0) timers_[i].hold_in_reset(true);
    if ((released & kTimerBits[i]) != 0) timers_[i].hold_in_reset(false);
  }
}

}  // namespace sim
