#include "core/systick.h"

namespace sim::core {

namespace {

constexpr std::uint32_t kCsr = 0xe010;
constexpr std::uint32_t kRvr = 0xe014;
constexpr std::uint32_t kCvr = 0xe018;
constexpr std::uint32_t kCalib = 0xe01c;

}  // namespace

SysTick::SysTick(Exceptions &e, Scheduler &s, Clock processor, Clock reference)
    : exc_(e),
      scheduler_(s),
      id_(s.add(this)),
      processor_(std::move(processor)),
      reference_(std::move(reference)) {}

std::uint32_t SysTick::value_at(std::uint64_t t) const {
  std::uint64_t k = t - base_tick_;
  if (k <= base_value_) return static_cast<std::uint32_t>(base_value_ - k);
  k -= std::uint64_t{base_value_} + 1;  // ticks since the first reload
  if (rvr_ == 0) return 0;
  return static_cast<std::uint32_t>(rvr_ - k % (std::uint64_t{rvr_} + 1));
}

std::uint64_t SysTick::next_zero() const {
  if (base_value_ != 0) return base_tick_ + base_value_;
  // Cleared (or reached 0 already): reloads at the next tick, then counts RVR ticks down.
  return rvr_ == 0 ? ~std::uint64_t{0} : base_tick_ + 1 + rvr_;
}

void SysTick::catch_up() {
  if ((csr_ & kEnable) == 0) return;
  const std::uint64_t now = clock().ticks();
  for (std::uint64_t z = next_zero(); z <= now; z = next_zero()) {
    csr_ |= kCountFlag;
    if ((csr_ & kTickInt) != 0) exc_.set_pending(exc::kSysTick, true);
    // From 0 the counter reloads at the next tick: the same as a value of 0 at z.
    base_tick_ = z;
    base_value_ = 0;
    if (rvr_ == 0) break;
  }
}

void SysTick::rebase() {
  if ((csr_ & kEnable) == 0) return;
  const std::uint64_t now = clock().ticks();
  base_value_ = value_at(now);
  base_tick_ = now;
}

void SysTick::reschedule() {
  Time t = kNever;
  if ((csr_ & kEnable) != 0) {
    const std::uint64_t z = next_zero();
    if (z != ~std::uint64_t{0}) t = clock().time_of(z);
  }
  scheduler_.schedule(id_, t);
}

void SysTick::on_event(Time) {
  catch_up();
  reschedule();
}

bool SysTick::read(std::uint32_t offset, std::uint32_t &value) {
  switch (offset) {
    case kCsr:
      catch_up();
      value = csr_;
      csr_ &= ~kCountFlag;  // reading clears it
      return true;
    case kRvr:
      value = rvr_;
      return true;
    case kCvr:
      catch_up();
      value = (csr_ & kEnable) != 0 ? value_at(clock().ticks()) : base_value_;
      return true;
    case kCalib:
      value = 0;  // the RP2350's: a reference is there, no ten-millisecond figure
      return true;
    default:
      return false;
  }
}

bool SysTick::write(std::uint32_t offset, std::uint32_t value) {
  switch (offset) {
    case kCsr: {
      catch_up();
      rebase();
      csr_ = (csr_ & kCountFlag) | (value & (kEnable | kTickInt | kClkSource));
      // Counting (again) from where it stands, in the clock now selected.
      if ((csr_ & kEnable) != 0) base_tick_ = clock().ticks();
      reschedule();
      return true;
    }
    case kRvr:
      catch_up();
      rebase();
      rvr_ = value & kMask24;
      reschedule();
      return true;
    case kCvr:
      // Any write clears the counter and COUNTFLAG; it reloads at the next tick.
      catch_up();
      csr_ &= ~kCountFlag;
      base_value_ = 0;
      if ((csr_ & kEnable) != 0) base_tick_ = clock().ticks();
      reschedule();
      return true;
    case kCalib:
      return true;  // read-only
    default:
      return false;
  }
}

}  // namespace sim::core
