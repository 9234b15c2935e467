// WATCHDOG (base 0x400d8000): its counter, SCRATCH0-7 and REASON. While CTRL.ENABLE is set the
// counter (CTRL.TIME, loaded by LOAD) goes down by one at each tick of the TICKS block's WATCHDOG
// generator (a microsecond after the SDK's start-up); it holds while disabled or without ticks.
// The chip resets when the counter reaches 0 while enabled, or at once when CTRL.TRIGGER is
// written 1 (watchdog_reboot, watchdog_enable(0, ...)): that ends the run here as a ChipReset
// (board/run_end.h), through end_run, with the cause named. The moment the counter reaches 0 is
// offered to the scheduler. Nothing debugs the cores, so the PAUSE bits are kept and never
// pause; REASON reads 0, the run having begun at power-on.
#pragma once

#include <array>
#include <cstdint>

#include "board/clock.h"
#include "board/register_block.h"
#include "board/event_slot.h"
#include "board/scheduler.h"
#include "board/ticks.h"

namespace sim {

// Register offsets and fields, as the SDK's hardware_regs/watchdog.h has them.
namespace watchdog_reg {
inline constexpr std::uint32_t kCtrl = 0x00;
inline constexpr std::uint32_t kLoad = 0x04;  // write-only: loads the counter
inline constexpr std::uint32_t kReason = 0x08;
inline constexpr std::uint32_t kScratch0 = 0x0c;  // SCRATCHn at kScratch0 + 4 * n
inline constexpr unsigned kScratches = 8;

inline constexpr std::uint32_t kTrigger = 1u << 31;
inline constexpr std::uint32_t kEnable = 1u << 30;
inline constexpr std::uint32_t kPauseBits = 0x07000000;  // PAUSE_DBG1, PAUSE_DBG0, PAUSE_JTAG
inline constexpr std::uint32_t kTimeBits = 0x00ffffff;   // CTRL.TIME, read-only; LOAD
inline constexpr std::uint32_t kCtrlReset = 0x07000000;
}  // namespace watchdog_reg

class Watchdog final : public RegisterBlock, public EventSource {
 public:
  Watchdog(const Clock &clock, const Ticks &ticks) : clock_(clock), ticks_(ticks) {}
  Watchdog(const Watchdog &) = delete;
  Watchdog &operator=(const Watchdog &) = delete;
  // The counter's end is offered to the scheduler from then on.
  void attach(Scheduler &scheduler);

  const char *name() const override { return "WATCHDOG"; }
  std::uint32_t scratch(unsigned n) const { return scratch_.at(n); }
  // The counter now (CTRL.TIME).
  std::uint32_t time_left() const;
  // The WATCHDOG tick generator changed: the count so far is kept, and goes on at its new rate.
  void tick_changed();

  // The counter has reached 0: ends the run (ChipReset) if it is still enabled.
  void on_event(Time now) override;

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  // Carries the counter over to now.
  void rebase();
  // Offers the moment the counter reaches 0, or ends the run if it is there.
  void offer();

  const Clock &clock_;
  const Ticks &ticks_;
  EventSlot slot_;

  bool enabled_ = false;
  std::uint32_t pause_ = watchdog_reg::kPauseBits;
  // The counter was time_ when the generator had made base_ticks_ ticks.
  std::uint32_t time_ = 0;
  std::uint64_t base_ticks_ = 0;
  std::array<std::uint32_t, watchdog_reg::kScratches> scratch_{};
};

}  // namespace sim
