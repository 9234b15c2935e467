#include "board/xosc.h"

#include <algorithm>

namespace sim {

void Xosc::attach(Scheduler &scheduler) {
  slot_.attach(scheduler, this);
  offer();
}

Time Xosc::after_periods(std::uint64_t n) const {
  // 12 MHz: a period is 250/3 ns; the first ns by which n of them have passed.
  static_assert(kHz == 12'000'000, "the period arithmetic assumes 12 MHz");
  return clock_.now() + (n * 250 + 2) / 3;
}

void Xosc::offer() {
  const Time now = clock_.now();
  Time next = kNever;
  if (enabled_ && !told_stable_) next = stable_at_;
  if (count_end_ > now) next = std::min(next, count_end_);
  slot_.schedule(next);
}

void Xosc::on_event(Time now) {
  if (enabled_ && !told_stable_ && now >= stable_at_) {
    told_stable_ = true;
    if (listener_) listener_();
  }
  offer();
}

bool Xosc::read_reg(std::uint32_t reg, std::uint32_t &value) {
  using namespace xosc_reg;
  switch (reg) {
    case kCtrl:
      value = ctrl_;
      return true;
    case kStatus:
      value = (stable() ? kStable : 0) | (badwrite_ ? kBadwrite : 0) | (enabled_ ? kEnabled : 0) |
              range_;
      return true;
    case kStartup:
      value = startup_;
      return true;
    case kCount:
      // Reads 1 while the count runs, 0 once it is done.
      value = clock_.now() < count_end_ ? 1 : 0;
      return true;
    default:
      return false;
  }
}

bool Xosc::write_reg(std::uint32_t reg, const RegWrite &w) {
  using namespace xosc_reg;
  switch (reg) {
    case kCtrl: {
      ctrl_ = w.apply(ctrl_) & kCtrlBits;
      // A code that is neither is refused, the setting kept, and BADWRITE set.
      const std::uint32_t range = ctrl_ & kFreqRangeBits;
      if (range >= kFreqRange1To15MHz && range <= kFreqRange1To15MHz + 3) {
        range_ = range & kStatusRangeBits;
      } else {
        badwrite_ = true;
      }
      const std::uint32_t code = ctrl_ >> kEnableShift;
      const bool was_running = stable();
      if (code == kEnableCode && !enabled_) {
        enabled_ = true;
        told_stable_ = false;
        const std::uint64_t delay = startup_ & kStartupDelayBits;
        stable_at_ = after_periods(delay * 256 * ((startup_ & kStartupX4) != 0 ? 4 : 1));
      } else if (code == kDisableCode) {
        enabled_ = false;
        stable_at_ = kNever;
      } else if (code != kEnableCode) {
        badwrite_ = true;
      }
      if (was_running && !stable() && listener_) listener_();
      offer();
      if (stable() && !told_stable_) on_event(clock_.now());
      return true;
    }
    case kStatus:
      if ((w.ones() & kBadwrite) != 0) badwrite_ = false;
      return true;
    case kStartup:
      startup_ = w.apply(startup_) & kStartupBits;
      return true;
    case kCount: {
      const std::uint32_t n = w.apply(0) & kCountBits;
      if (n == 0) return true;
      // Counting needs the crystal running; without it the counter's behaviour is not modelled.
      if (!stable()) return false;
      count_end_ = after_periods(std::max<std::uint32_t>(n, 4));
      offer();
      return true;
    }
    default:
      return false;
  }
}

const char *Xosc::reg_name(std::uint32_t reg) const {
  using namespace xosc_reg;
  switch (reg) {
    case kCtrl:
      return "CTRL";
    case kStatus:
      return "STATUS";
    case kDormant:
      return "DORMANT";
    case kStartup:
      return "STARTUP";
    case kCount:
      return "COUNT";
    default:
      return nullptr;
  }
}

}  // namespace sim
