// The SDK's default alarm pool, kept as pico_time's time.c keeps it, over TIMER0's registers:
// 16 entries on hardware alarm 3; an id is an entry's index in the top half and its sequence
// number in the bottom one; a free list, a list of entries just added and a list ordered by
// target, which only the alarm's interrupt handler orders. Adding or cancelling forces that
// interrupt (INTF), and the handler then runs what is due, files the new and the cancelled
// entries and sets ALARM3 to the earliest target (never later than it is while armed).
#pragma once

#include <array>
#include <cstdint>

#include "board/board.h"
#include "pico/time.h"

// The SDK's opaque pool type (alarm_pool_t, as repeating_timer_t's pool points to it).
struct alarm_pool {};

namespace sim::sdk {

// The SDK's reads of a timer's counter (timer_time_us_64, timer_time_us_32).
std::uint64_t timer_time_us_64(Timer &timer);
std::uint32_t timer_time_us_32(Timer &timer);

class AlarmPool : public alarm_pool {
 public:
  static constexpr unsigned kEntries = 16;       // PICO_TIME_DEFAULT_ALARM_POOL_MAX_TIMERS
  static constexpr unsigned kHardwareAlarm = 3;  // PICO_TIME_DEFAULT_ALARM_POOL_HARDWARE_ALARM_NUM

  // What the runtime does at boot (runtime_init_default_alarm_pool): disarms the hardware alarm,
  // takes its interrupt for the pool's handler and enables it at the timer and the core.
  explicit AlarmPool(Board &board);
  AlarmPool(const AlarmPool &) = delete;
  AlarmPool &operator=(const AlarmPool &) = delete;

  Timer &timer() const { return timer_; }

  // alarm_pool_add_alarm_at: > 0 the new alarm's id; 0 when time has passed and not
  // fire_if_past; PICO_ERROR_GENERIC when no entry is free.
  alarm_id_t add_at(absolute_time_t time, alarm_callback_t callback, void *user_data,
                    bool fire_if_past);
  // alarm_pool_cancel_alarm: true when id's entry still has id's sequence number (so also for an
  // alarm that fired and whose entry is not reused yet), which it then marks as cancelled.
  bool cancel(alarm_id_t id);
  // alarm_pool_remaining_alarm_time_us: target - now for an alarm filed in the ordered list,
  // -1 otherwise.
  std::int64_t remaining_us(alarm_id_t id);
  // alarm_pool_add_repeating_timer_us.
  bool add_repeating_us(std::int64_t delay_us, repeating_timer_callback_t callback, void *user_data,
                        repeating_timer_t *out);
  // ta_wakes_up_on_or_before: whether the hardware alarm's value lies no further ahead than
  // target (armed or not).
  bool wakes_up_on_or_before(std::int64_t target_us);

 private:
  struct Entry {
    std::int16_t next = -1;      // the next entry in its list, or -1
    std::uint16_t sequence = 0;  // 1-32767; the top bit marks a cancelled entry
    std::int64_t target = 0;     // -1 once its cancellation is filed
    alarm_callback_t callback = nullptr;
    void *user_data = nullptr;
  };

  void irq_handler();
  void force_irq();
  void set_timeout(std::int64_t target);
  std::uint64_t now_us() const { return timer_time_us_64(timer_); }
  // Inserts entry index into the ordered list after every entry with a target not after its own.
  void file(std::int16_t index);

  Board &board_;
  Timer &timer_;
  std::array<Entry, kEntries> entries_{};
  std::int16_t free_head_;
  std::int16_t new_head_ = -1;
  std::int16_t ordered_head_ = -1;
  bool has_pending_cancellations_ = false;
};

// The board's default alarm pool, set up by boot at the firmware's first SDK call.
AlarmPool &default_alarm_pool(Board &board);

}  // namespace sim::sdk
