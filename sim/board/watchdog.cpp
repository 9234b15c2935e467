#include "board/watchdog.h"

#include <string>

#include "board/run_end.h"

namespace sim {

void Watchdog::attach(Scheduler &scheduler) {
  slot_.attach(scheduler, this);
}

std::uint32_t Watchdog::time_left() const {
  if (!enabled_) return time_;
  const std::uint64_t gone = ticks_.ticks_at(TickGen::Watchdog, clock_.now()) - base_ticks_;
  return gone >= time_ ? 0 : time_ - static_cast<std::uint32_t>(gone);
}

void Watchdog::rebase() {
  time_ = time_left();
  base_ticks_ = ticks_.ticks_at(TickGen::Watchdog, clock_.now());
}

void Watchdog::tick_changed() {
  rebase();
  offer();
}

void Watchdog::offer() {
  if (enabled_ && time_left() == 0) {
    end_run(ChipReset{"the watchdog's counter reached 0"});
  }
  slot_.schedule(enabled_ ? ticks_.time_of_tick(TickGen::Watchdog, base_ticks_ + time_) : kNever);
}

void Watchdog::on_event(Time) {
  offer();
}

bool Watchdog::read_reg(std::uint32_t reg, std::uint32_t &value) {
  using namespace watchdog_reg;
  switch (reg) {
    case kCtrl:
      value = (enabled_ ? kEnable : 0) | pause_ | time_left();
      return true;
    case kLoad:
    case kReason:
      value = 0;
      return true;
    default:
      break;
  }
  if (reg >= kScratch0 && reg < kScratch0 + 4 * kScratches) {
    value = scratch_[(reg - kScratch0) / 4];
    return true;
  }
  return false;
}

bool Watchdog::write_reg(std::uint32_t reg, const RegWrite &w) {
  using namespace watchdog_reg;
  switch (reg) {
    case kCtrl: {
      const std::uint32_t ctrl = (enabled_ ? kEnable : 0) | pause_;
      const std::uint32_t v = w.apply(ctrl);
      if ((w.ones() & kTrigger) != 0 && (v & kTrigger) != 0) {
        end_run(ChipReset{"the watchdog was triggered (CTRL.TRIGGER)"});
      }
      rebase();
      enabled_ = (v & kEnable) != 0;
      pause_ = v & kPauseBits;
      offer();
      return true;
    }
    case kLoad:
      rebase();
      time_ = w.apply(0) & kTimeBits;
      offer();
      return true;
    case kReason:
      return true;  // read-only: the write is ignored
    default:
      break;
  }
  if (reg >= kScratch0 && reg < kScratch0 + 4 * kScratches) {
    std::uint32_t &s = scratch_[(reg - kScratch0) / 4];
    s = w.apply(s);
    return true;
  }
  return false;
}

const char *Watchdog::reg_name(std::uint32_t reg) const {
  using namespace watchdog_reg;
  static const char *const kScratchNames[kScratches] = {"SCRATCH0", "SCRATCH1", "SCRATCH2",
                                                        "SCRATCH3", "SCRATCH4", "SCRATCH5",
                                                        "SCRATCH6", "SCRATCH7"};
  switch (reg) {
    case kCtrl:
      return "CTRL";
    case kLoad:
      return "LOAD";
    case kReason:
      return "REASON";
    default:
      break;
  }
  if (reg >= kScratch0 && reg < kScratch0 + 4 * kScratches) {
    return kScratchNames[(reg - kScratch0) / 4];
  }
  return nullptr;
}

}  // namespace sim
