// The microsecond timer's alarms as the SDK's default alarm pool uses them: up to 16 alarms on
// hardware alarm 3, each with a target in microseconds since boot and a callback whose return
// value reschedules it (the SDK's rule: 0 not again, > 0 that many us after the callback
// returns, < 0 minus that many us after its previous target). The callbacks run from the
// alarm's interrupt (TIMER0_IRQ_3), which the board raises at the earliest target.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "board/clock.h"

namespace sim {

class AlarmPool {
 public:
  static constexpr unsigned kEntries = 16;       // PICO_TIME_DEFAULT_ALARM_POOL_MAX_TIMERS
  static constexpr unsigned kHardwareAlarm = 3;  // PICO_TIME_DEFAULT_ALARM_POOL_HARDWARE_ALARM_NUM
  static constexpr std::int32_t kNoSlot = -1;    // PICO_ERROR_GENERIC
  // Returns the callback's value: how to reschedule (see above).
  using Callback = std::function<std::int64_t(std::int32_t id)>;

  // An id > 0 for the new alarm, or kNoSlot when all 16 are in use. The id is the entry's index
  // in the top half and a sequence number (1-32767) in the bottom half, as the SDK makes it, so
  // that a stale id cancels nothing.
  std::int32_t add(std::int64_t target_us, Callback cb);
  // True if id named a live alarm, which is then gone.
  bool cancel(std::int32_t id);
  // Microseconds until id's target (negative once passed), or a negative value for no live alarm.
  std::int64_t remaining_us(std::int32_t id, std::int64_t now_us) const;

  // When the earliest live alarm is due, in ns; kNever when none is.
  Time next_due() const;
  // Calls every alarm due by now_us() in target order (an alarm due again at once, too), as the
  // SDK's alarm interrupt does. now_us is asked afresh after each callback: callbacks take time.
  void fire_due(const std::function<std::int64_t()> &now_us);
  unsigned live() const;

 private:
  struct Entry {
    bool live = false;
    std::uint16_t sequence = 0;
    std::int64_t target_us = 0;
    std::uint64_t order = 0;  // added or rescheduled: equal targets fire in this order
    Callback callback;
  };
  int earliest() const;

  std::array<Entry, kEntries> entries_{};
  std::uint64_t next_order_ = 0;
};

}  // namespace sim
