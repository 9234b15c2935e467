// TIMER0 and TIMER1 of the RP2350, one model each: a 64-bit counter of the microsecond tick (or,
// with SOURCE set, of every cycle of the 150 MHz system clock) taken from the board's clock, and
// four alarms that match on its low 32 bits. An alarm that matches sets its INTR bit and
// disarms; alarm n's line TIMERi_IRQ_n stays asserted while INTS has bit n (a level: after a
// handler returns with the bit still set, the line is pending again). The state is the chip's
// registers; the SDK's time reads and its alarm pool (sim/sdk) go through them.
#pragma once

#include <array>
#include <cstdint>

#include "board/clock.h"
#include "board/irq.h"
#include "board/register_block.h"
#include "board/scheduler.h"

namespace sim {

// Register offsets and fields, as the SDK's hardware_regs/timer.h has them.
namespace timer_reg {
inline constexpr std::uint32_t kTimehw = 0x00;  // write-only: sets the counter to it:TIMELW
inline constexpr std::uint32_t kTimelw = 0x04;  // write-only: held until TIMEHW is written
inline constexpr std::uint32_t kTimehr = 0x08;  // the high word TIMELR latched, if it did
inline constexpr std::uint32_t kTimelr = 0x0c;  // latches the high word for the next TIMEHR
inline constexpr std::uint32_t kAlarm0 = 0x10;  // ALARMn at kAlarm0 + 4 * n; a write arms it
inline constexpr std::uint32_t kArmed = 0x20;   // write 1 to disarm
inline constexpr std::uint32_t kTimerawh = 0x24;
inline constexpr std::uint32_t kTimerawl = 0x28;
inline constexpr std::uint32_t kDbgpause = 0x2c;
inline constexpr std::uint32_t kPause = 0x30;
inline constexpr std::uint32_t kLocked = 0x34;
inline constexpr std::uint32_t kSource = 0x38;  // bit 0: count clk_sys cycles, not ticks
inline constexpr std::uint32_t kIntr = 0x3c;    // write 1 to clear
inline constexpr std::uint32_t kInte = 0x40;
inline constexpr std::uint32_t kIntf = 0x44;
inline constexpr std::uint32_t kInts = 0x48;  // (INTR & INTE) | INTF

// ARMED, INTR, INTE, INTF and INTS: bit n is alarm n.
inline constexpr std::uint32_t kAlarmBits = 0xf;
// DBGPAUSE: DBG0 (bit 1) and DBG1 (bit 2) pause the counter while that core is halted by a
// debugger; both are set at reset.
inline constexpr std::uint32_t kDbgpauseBits = 0x6;
inline constexpr std::uint32_t kOneBit = 0x1;  // PAUSE, LOCKED, SOURCE
}  // namespace timer_reg

class Timer final : public RegisterBlock, public EventSource {
 public:
  static constexpr unsigned kAlarms = 4;
  static constexpr unsigned kInstances = 2;
  // The tick generators' default: one tick a microsecond.
  static constexpr Time kTickNs = 1000;

  // index 0 or 1 (TIMER0, TIMER1); alarm n raises irq::kTimer0Alarm0 + 4 * index + n on irqs.
  // Time is clock's. The scheduler hears of matches from attach on.
  Timer(unsigned index, const Clock &clock, Interrupts &irqs);
  Timer(const Timer &) = delete;
  Timer &operator=(const Timer &) = delete;

  void attach(Scheduler &scheduler);

  const char *name() const override { return index_ == 0 ? "TIMER0" : "TIMER1"; }
  unsigned index() const { return index_; }
  // The interrupt line of alarm n.
  unsigned line(unsigned alarm) const { return irq::kTimer0Alarm0 + kAlarms * index_ + alarm; }

  // The counter now, as TIMERAWH:TIMERAWL read it.
  std::uint64_t count() const { return count_at(clock_.now()); }
  // When the counter reads c: now if it has reached it, kNever while paused short of it.
  Time time_of(std::uint64_t c) const;

  // The tick generator for this timer (TICKS) started or stopped: the counter holds while it is
  // stopped. It runs from construction, as the host build's board has it.
  void set_ticking(bool running);
  // RESETS asserts the block's reset (back to its reset values, the counter at 0 and held, again
  // if it was held already) or releases it (it counts from 0 if its tick runs).
  void hold_in_reset(bool held);

  // A handler has returned: the lines whose INTS bit is still set are pending again.
  void reassert_irqs() {
    if (ints() != 0) pend_lines(ints());
  }

  // An alarm's match time has come.
  void on_event(Time now) override;

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  // Ticks of the counter's source from power-on up to and including t, and the time of tick k.
  std::uint64_t ticks(Time t) const;
  Time tick_time(std::uint64_t k) const;
  std::uint64_t count_at(Time t) const {
    return stopped_ ? base_count_ : base_count_ + (ticks(t) - base_ticks_);
  }
  // Sets the counter now; it counts on from the next tick unless paused.
  void set_count(std::uint64_t c);
  std::uint32_t ints() const { return (intr_ & inte_) | intf_; }
  void pend_lines(std::uint32_t bits);
  // Fires the armed alarms whose value is the counter's low word now.
  void match_now();
  // After any change: raises the lines whose INTS bit came on and offers the next match.
  void changed(std::uint32_t ints_before);
  // Works out when each armed alarm matches next; returns the earliest.
  Time find_matches();

  unsigned index_;
  const Clock &clock_;
  Interrupts &irqs_;
  Scheduler *scheduler_ = nullptr;
  Scheduler::Id id_ = 0;

  // The counter was base_count_ when its source had made base_ticks_ ticks.
  std::uint64_t base_count_ = 0;
  std::uint64_t base_ticks_ = 0;
  bool paused_ = false;  // PAUSE
  bool ticking_ = true;
  bool in_reset_ = false;
  bool stopped_ = false;  // the counter holds: paused, without its tick, or in reset
  // Sets stopped_ from the three, the count carried over.
  void restart();
  bool clk_sys_ = false;  // SOURCE
  std::uint32_t timelw_ = 0;
  std::uint32_t latched_high_ = 0;
  bool latched_ = false;
  std::array<std::uint32_t, kAlarms> alarm_{};
  std::array<Time, kAlarms> match_at_{};  // of the armed ones, as of the last change
  std::uint32_t armed_ = 0;
  std::uint32_t dbgpause_ = timer_reg::kDbgpauseBits;
  std::uint32_t intr_ = 0;
  std::uint32_t inte_ = 0;
  std::uint32_t intf_ = 0;
};

}  // namespace sim
