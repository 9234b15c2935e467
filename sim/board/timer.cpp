/*
 * Derives a 64-bit counter from the board's clock instead of stepping it: the count is a base plus
 * the source ticks made since that base was taken, or the base alone while the counter holds. Code
 * that alters the state takes ints() first and ends in changed(), which pends the lines that rose
 * and gives the scheduler the next match. Before the source or the stopped state changes, the
 * count so far must be folded into the base, or the counter jumps.
 */
#include "board/timer.h"

#include <algorithm>

namespace sim {

namespace {

// clk_sys makes 3 cycles every 20 ns; cycle k ends at k * 20 / 3 ns.
static_assert(kSysClockHz == 150'000'000, "the cycle arithmetic below assumes 150 MHz");
constexpr std::uint64_t kCyclesPer20Ns = 3;
constexpr std::uint64_t kNsPerCycles = 20;

constexpr std::uint32_t bit(unsigned n) {
  return std::uint32_t{1} << n;
}

}  // namespace

Timer::Timer(unsigned index, const Clock &clock, Interrupts &irqs)
    : index_(index), clock_(clock), irqs_(irqs) {}

void Timer::attach(Scheduler &scheduler) {
  scheduler_ = &scheduler;
  id_ = scheduler.add(this);
  // Alarms armed before this point have not been offered yet, since changed() passes over the
  // scheduler while there is none.
  scheduler.schedule(id_, find_matches());
}

std::uint64_t Timer::ticks(Time t) const {
  if (!clk_sys_) return t / kTickNs;
  // Whole 20 ns groups are taken first so that the product cannot overflow. At 47 ns that is 2
  // groups, 6 cycles, plus 7 * 3 / 20 = 1, so 7 cycles; tick_time(7) gives 47 back.
  return t / kNsPerCycles * kCyclesPer20Ns + t % kNsPerCycles * kCyclesPer20Ns / kNsPerCycles;
}

Time Timer::tick_time(std::uint64_t k) const {
  if (!clk_sys_) return k > kNever / kTickNs ? kNever : k * kTickNs;
  const std::uint64_t whole = k / kCyclesPer20Ns;
  // The 1 taken off leaves room for the part group added below, which is at most 14 ns.
  if (whole > kNever / kNsPerCycles - 1) return kNever;
  // The first ns at which the cycle count reaches k.
  return whole * kNsPerCycles +
         (k % kCyclesPer20Ns * kNsPerCycles + kCyclesPer20Ns - 1) / kCyclesPer20Ns;
}

Time Timer::time_of(std::uint64_t c) const {
  const Time now = clock_.now();
  const std::uint64_t have = count_at(now);
  if (c <= have) return now;
  if (stopped_) return kNever;
  // The wait is counted in source ticks from now. If the counter reads 100 at 5500 ns on the
  // microsecond tick, 103 is 3 ticks after tick 5, so the answer is 8000 ns.
  const std::uint64_t done = ticks(now);
  return c - have > kNever - done ? kNever : tick_time(done + (c - have));
}

void Timer::set_count(std::uint64_t c) {
  base_count_ = c;
  // Only whole ticks are recorded, so the source keeps its phase: a count of 100 set at 5500 ns
  // becomes 101 at 6000 ns, not at 6500.
  base_ticks_ = ticks(clock_.now());
}

void Timer::restart() {
  const bool stopped = paused_ || !ticking_ || in_reset_;
  if (stopped == stopped_) return;
  // Must come before stopped_ changes, because count() depends on it. On stopping this freezes the
  // value reached; on starting it moves base_ticks_ to now, so the time spent holding is not
  // counted.
  set_count(count());
  stopped_ = stopped;
}

void Timer::set_ticking(bool running) {
  const std::uint32_t before = ints();
  ticking_ = running;
  restart();
  changed(before);
}

void Timer::hold_in_reset(bool held) {
  if (!held && !in_reset_) return;
  const std::uint32_t before = ints();
  if (held) {
    base_count_ = 0;
    base_ticks_ = 0;
    paused_ = false;
    clk_sys_ = false;
    timelw_ = 0;
    latched_high_ = 0;
    latched_ = false;
    alarm_ = {};
    armed_ = 0;
    dbgpause_ = timer_reg::kDbgpauseBits;
    intr_ = inte_ = intf_ = 0;
    // Set here and not left to restart(), which would otherwise see a running counter with both
    // bases 0 and freeze it at the ticks since power-on. On release restart() finds the counter
    // held at 0 and counts from there. ticking_ is left alone, as it follows the tick generator
    // and not this block's registers.
    stopped_ = true;
  }
  in_reset_ = held;
  restart();
  changed(before);
}

void Timer::pend_lines(std::uint32_t bits) {
  for (unsigned n = 0; n < kAlarms; ++n) {
    if ((bits & bit(n)) != 0) irqs_.pend(line(n));
  }
}

// Handles a count or alarm value that has just been written equal to the other. find_matches takes
// equality as a match already past, so this has to run before changed(). It fires even while the
// counter holds.
void Timer::match_now() {
  if (armed_ == 0) return;
  const auto low = static_cast<std::uint32_t>(count());
  for (unsigned n = 0; n < kAlarms; ++n) {
    if ((armed_ & bit(n)) != 0 && alarm_[n] == low) {
      armed_ &= ~bit(n);
      intr_ |= bit(n);
    }
  }
}

Time Timer::find_matches() {
  if (armed_ == 0 || stopped_) return kNever;
  const Time now = clock_.now();
  const auto low = static_cast<std::uint32_t>(count_at(now));
  Time next = kNever;
  for (unsigned n = 0; n < kAlarms; ++n) {
    if ((armed_ & bit(n)) == 0) continue;
    // An alarm equal to the count now has fired already; this one is a full turn away.
    const std::uint32_t d = alarm_[n] - low;
    // The subtraction wraps with the low word: alarm 5 against a count of 0xfffffffe is 7 ticks
    // ahead. A value just passed therefore waits almost a full turn, about 71 minutes of
    // microseconds.
    const std::uint64_t ahead = d == 0 ? std::uint64_t{1} << 32 : d;
    match_at_[n] = tick_time(ticks(now) + ahead);
    next = std::min(next, match_at_[n]);
  }
  return next;
}

void Timer::changed(std::uint32_t ints_before) {
  // Only bits that came on pend a line here; one that stays set is pended again by
  // reassert_irqs().
  const std::uint32_t rose = ints() & ~ints_before;
  if (rose != 0) pend_lines(rose);
  if (scheduler_ != nullptr) scheduler_->schedule(id_, find_matches());
}

void Timer::on_event(Time now) {
  const std::uint32_t before = ints();
  // Those due by now, even if time stepped past the tick they matched at.
  for (unsigned n = 0; n < kAlarms; ++n) {
    if ((armed_ & bit(n)) != 0 && !stopped_ && match_at_[n] <= now) {
      armed_ &= ~bit(n);
      intr_ |= bit(n);
    }
  }
  changed(before);
}

bool Timer::read_reg(std::uint32_t reg, std::uint32_t &value) {
  using namespace timer_reg;
  switch (reg) {
    case kTimehw:
    case kTimelw:
      value = 0;
      return true;
    case kTimehr:
      // The latch serves one read, so TIMELR followed by TIMEHR gives two halves of the same count
      // even if the low word wraps in between. A second TIMEHR reads the live high word.
      value = latched_ ? latched_high_ : static_cast<std::uint32_t>(count() >> 32);
      latched_ = false;
      return true;
    case kTimelr: {
      const std::uint64_t c = count();
      latched_high_ = static_cast<std::uint32_t>(c >> 32);
      latched_ = true;
      value = static_cast<std::uint32_t>(c);
      return true;
    }
    case kArmed:
      value = armed_;
      return true;
    case kTimerawh:
      value = static_cast<std::uint32_t>(count() >> 32);
      return true;
    case kTimerawl:
      value = static_cast<std::uint32_t>(count());
      return true;
    case kDbgpause:
      value = dbgpause_;
      return true;
    case kPause:
      value = paused_ ? 1 : 0;
      return true;
    case kLocked:
      value = 0;
      return true;
    case kSource:
      value = clk_sys_ ? 1 : 0;
      return true;
    case kIntr:
      value = intr_;
      return true;
    case kInte:
      value = inte_;
      return true;
    case kIntf:
      value = intf_;
      return true;
    case kInts:
      value = ints();
      return true;
    default:
      break;
  }
  if (reg >= kAlarm0 && reg < kAlarm0 + 4 * kAlarms) {
    value = alarm_[(reg - kAlarm0) / 4];
    return true;
  }
  return false;
}

bool Timer::write_reg(std::uint32_t reg, const RegWrite &w) {
  using namespace timer_reg;
  const std::uint32_t before = ints();
  switch (reg) {
    case kTimehw:
      // The write-only halves read as 0, which is what an alias combines with.
      set_count(std::uint64_t{w.apply(0)} << 32 | timelw_);
      // Runs once the new count is in place, so that an alarm equal to it fires now and not a turn
      // later.
      match_now();
      break;
    case kTimelw:
      // Kept after TIMEHW uses it, so a later write of TIMEHW alone takes the same low half again.
      timelw_ = w.apply(0);
      break;
    case kTimehr:
    case kTimelr:
    case kTimerawh:
    case kTimerawl:
    case kInts:
      break;  // read-only: the write is ignored
    case kArmed:
      // Disarming leaves an INTR bit that is already set.
      armed_ &= ~(w.ones() & kAlarmBits);
      break;
    case kDbgpause:
      // No debugger halts a core here, so these never pause the counter.
      dbgpause_ = w.apply(dbgpause_) & kDbgpauseBits;
      break;
    case kPause: {
      const bool pause = (w.apply(paused_ ? 1 : 0) & kOneBit) != 0;
      paused_ = pause;
      restart();
      break;
    }
    case kLocked:
      // Locking the block's writes is not modelled: setting it is refused, not ignored.
      if ((w.apply(0) & kOneBit) != 0) return false;
      break;
    case kSource: {
      const bool clk_sys = (w.apply(clk_sys_ ? 1 : 0) & kOneBit) != 0;
      if (clk_sys != clk_sys_) {
        // Read under the old source and set under the new one. At 1 ms the two have made 1000
        // ticks and 150000 cycles, so switching without this would move the count by 149000.
        const std::uint64_t c = count();
        clk_sys_ = clk_sys;
        set_count(c);
      }
      break;
    }
    case kIntr:
      // A bit forced through INTF stays in INTS whatever is cleared here.
      intr_ &= ~(w.ones() & kAlarmBits);
      break;
    case kInte:
      // Enabling an alarm whose INTR bit is already set turns its INTS bit on, so changed() pends
      // the line at once.
      inte_ = w.apply(inte_) & kAlarmBits;
      break;
    case kIntf:
      intf_ = w.apply(intf_) & kAlarmBits;
      break;
    default:
      if (reg >= kAlarm0 && reg < kAlarm0 + 4 * kAlarms) {
        const unsigned n = (reg - kAlarm0) / 4;
        // Any write arms, whatever the alias did to the value.
        alarm_[n] = w.apply(alarm_[n]);
        // Armed before match_now(), which looks at armed alarms only.
        armed_ |= bit(n);
        match_now();
        break;
      }
      return false;
  }
  changed(before);
  return true;
}

const char *Timer::reg_name(std::uint32_t reg) const {
  using namespace timer_reg;
  switch (reg) {
    case kTimehw:
      return "TIMEHW";
    case kTimelw:
      return "TIMELW";
    case kTimehr:
      return "TIMEHR";
    case kTimelr:
      return "TIMELR";
    // The offsets are spelt out for four alarms, so this list must change together with kAlarms.
    case kAlarm0:
      return "ALARM0";
    case kAlarm0 + 4:
      return "ALARM1";
    case kAlarm0 + 8:
      return "ALARM2";
    case kAlarm0 + 12:
      return "ALARM3";
    case kArmed:
      return "ARMED";
    case kTimerawh:
      return "TIMERAWH";
    case kTimerawl:
      return "TIMERAWL";
    case kDbgpause:
      return "DBGPAUSE";
    case kPause:
      return "PAUSE";
    case kLocked:
      return "LOCKED";
    case kSource:
      return "SOURCE";
    case kIntr:
      return "INTR";
    case kInte:
      return "INTE";
    case kIntf:
      return "INTF";
    case kInts:
      return "INTS";
    default:
      return nullptr;
  }
}

}  // namespace sim
