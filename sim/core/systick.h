// SysTick of the Cortex-M33 (SYST_CSR, SYST_RVR, SYST_CVR, SYST_CALIB at their PPB offsets): a
// 24-bit down-counter of clk_sys (CLKSOURCE 1) or of the external reference (CLKSOURCE 0) that
// reloads from RVR, sets COUNTFLAG and, with TICKINT, pends exception 15 each time it reaches 0.
// Its counting is worked out from the clocks' tick counts when needed; its next zero is offered
// to the scheduler.
#pragma once

#include <cstdint>
#include <functional>

#include "board/scheduler.h"
#include "core/exceptions.h"

namespace sim::core {

class SysTick final : public EventSource {
 public:
  static constexpr std::uint32_t kFirst = 0xe010;  // SYST_CSR
  static constexpr std::uint32_t kLast = 0xe01f;   // SYST_CALIB

  // A clock the counter counts: its ticks since the start (sleeping included), and the board
  // time of a tick still to come.
  struct Clock {
    std::function<std::uint64_t()> ticks;
    std::function<Time(std::uint64_t tick)> time_of;
  };

  // processor: clk_sys; reference: the external reference (the RP2350's SysTick tick).
  SysTick(Exceptions &e, Scheduler &s, Clock processor, Clock reference);
  SysTick(const SysTick &) = delete;
  SysTick &operator=(const SysTick &) = delete;

  // offset: from the PPB's base. False for what is not served.
  bool read(std::uint32_t offset, std::uint32_t &value);
  bool write(std::uint32_t offset, std::uint32_t value);

  void on_event(Time now) override;

 private:
  static constexpr std::uint32_t kEnable = 1u << 0;
  static constexpr std::uint32_t kTickInt = 1u << 1;
  static constexpr std::uint32_t kClkSource = 1u << 2;
  static constexpr std::uint32_t kCountFlag = 1u << 16;
  static constexpr std::uint32_t kMask24 = 0xffffffu;

  const Clock &clock() const { return (csr_ & kClkSource) != 0 ? processor_ : reference_; }
  // The counter's value at tick t of the selected clock (t at or after base_tick_).
  std::uint32_t value_at(std::uint64_t t) const;
  // The tick of the next reach of 0 at or after base_tick_, from 1 (a counter cleared by a write
  // reloads without one).
  std::uint64_t next_zero() const;
  // Makes the reaches of 0 up to now count: COUNTFLAG, exception 15.
  void catch_up();
  // Stops counting at the value it has now (and restarts from it when running).
  void rebase();
  void reschedule();

  Exceptions &exc_;
  Scheduler &scheduler_;
  Scheduler::Id id_;
  Clock processor_;
  Clock reference_;
  std::uint32_t csr_ = 0;
  std::uint32_t rvr_ = 0;
  // Counting: the value base_value_ at tick base_tick_ of the selected clock; stopped: the value.
  std::uint64_t base_tick_ = 0;
  std::uint32_t base_value_ = 0;
};

}  // namespace sim::core
