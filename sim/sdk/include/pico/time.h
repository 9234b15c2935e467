// The SDK's time, sleeps, alarms and repeating timers, over the simulated board's TIMER0.
//
// Time reads cost a poll's time (40 ns). Sleeps and busy waits move simulated time exactly and
// let the interrupts due meanwhile run. Alarms and repeating timers share the default alarm pool
// (16 at a time) on TIMER0's alarm 3; their callbacks run from its interrupt (TIMER0_IRQ_3) at
// their times, as on the board. Adding or cancelling one runs that interrupt once too, as the
// SDK forces it to file the change (160 ns, and an event for __wfe).
#pragma once

#include "hardware/timer.h"
#include "pico.h"

#ifdef __cplusplus
extern "C" {
#endif

static inline uint32_t us_to_ms(uint64_t us) {
  return us >> 32u ? (uint32_t)(us / 1000u) : ((uint32_t)us) / 1000u;
}

// Now, sampled during the call.
absolute_time_t get_absolute_time(void);

static inline uint32_t to_ms_since_boot(absolute_time_t t) {
  return us_to_ms(to_us_since_boot(t));
}

// t + us, held at at_the_end_of_time instead of overflowing.
static inline absolute_time_t delayed_by_us(const absolute_time_t t, uint64_t us) {
  uint64_t delayed = to_us_since_boot(t) + us;
  if ((int64_t)delayed < 0) delayed = INT64_MAX;
  return from_us_since_boot(delayed);
}

static inline absolute_time_t delayed_by_ms(const absolute_time_t t, uint32_t ms) {
  uint64_t delayed = to_us_since_boot(t) + ms * 1000ull;
  if ((int64_t)delayed < 0) delayed = INT64_MAX;
  return from_us_since_boot(delayed);
}

static inline absolute_time_t make_timeout_time_us(uint64_t us) {
  return delayed_by_us(get_absolute_time(), us);
}

static inline absolute_time_t make_timeout_time_ms(uint32_t ms) {
  return delayed_by_ms(get_absolute_time(), ms);
}

// to - from in microseconds.
static inline int64_t absolute_time_diff_us(absolute_time_t from, absolute_time_t to) {
  return (int64_t)(to_us_since_boot(to) - to_us_since_boot(from));
}

static inline absolute_time_t absolute_time_min(absolute_time_t a, absolute_time_t b) {
  return to_us_since_boot(a) < to_us_since_boot(b) ? a : b;
}

// INT64_MAX microseconds, and 0.
extern const absolute_time_t at_the_end_of_time;
extern const absolute_time_t nil_time;

static inline bool is_at_the_end_of_time(absolute_time_t t) {
  return to_us_since_boot(t) == to_us_since_boot(at_the_end_of_time);
}

static inline bool is_nil_time(absolute_time_t t) {
  return !to_us_since_boot(t);
}

// Returns once target is reached (at once if it has been).
void sleep_until(absolute_time_t target);
void sleep_us(uint64_t us);
void sleep_ms(uint32_t ms);
// Waits for an event (__wfe) unless timeout_timestamp is reached, with an alarm set for then if
// the pool's next one comes later; returns whether it is reached. As in the SDK it may return
// early (setting that alarm sends an event itself): call it in a loop.
bool best_effort_wfe_or_timeout(absolute_time_t timeout_timestamp);

// > 0 for an alarm (index << 16 | sequence), 0 for none, < 0 for an error.
typedef int32_t alarm_id_t;
// Returns 0 not to run again, > 0 to run again that many us after the callback returns, < 0 to
// run again minus that many us after the time it was due.
typedef int64_t (*alarm_callback_t)(alarm_id_t id, void *user_data);
typedef struct alarm_pool alarm_pool_t;

// Calls callback at time (or as soon after as interrupts allow). A time already past gives 0
// and no call unless fire_if_past, which calls it at once (before this returns). -1 when all 16
// alarms are in use. Alarms due at the same time run in the order their adds were filed: the
// order of the adds, except that adds made while interrupts are masked are filed latest first.
alarm_id_t add_alarm_at(absolute_time_t time, alarm_callback_t callback, void *user_data,
                        bool fire_if_past);
alarm_id_t add_alarm_in_us(uint64_t us, alarm_callback_t callback, void *user_data,
                           bool fire_if_past);
alarm_id_t add_alarm_in_ms(uint32_t ms, alarm_callback_t callback, void *user_data,
                           bool fire_if_past);
// true if the alarm's entry still has its id: it was waiting and is now cancelled, or it fired
// and its entry has not been reused since (as in the SDK); false if it was cancelled already or
// its entry now holds another alarm.
bool cancel_alarm(alarm_id_t alarm_id);
// Time until the alarm is due: negative once its time has passed while it could not run yet
// (interrupts masked); -1 when it is not waiting, or not filed by the timer's interrupt yet.
int64_t remaining_alarm_time_us(alarm_id_t alarm_id);
// The same in ms, held at INT32_MAX; a negative value is the microseconds' (not divided).
int32_t remaining_alarm_time_ms(alarm_id_t alarm_id);

typedef struct repeating_timer repeating_timer_t;
// Returns true to go on, false to stop.
typedef bool (*repeating_timer_callback_t)(repeating_timer_t *rt);

struct repeating_timer {
  int64_t delay_us;
  alarm_pool_t *pool;
  alarm_id_t alarm_id;
  repeating_timer_callback_t callback;
  void *user_data;
};

// delay_us > 0: that long between one callback's return and the next one's start; < 0: minus
// that long between the starts; 0 is taken as 1. out is the caller's and must outlive the timer
// (its delay_us may be changed by the callback). false when all 16 alarms are in use.
bool add_repeating_timer_us(int64_t delay_us, repeating_timer_callback_t callback, void *user_data,
                            repeating_timer_t *out);
bool add_repeating_timer_ms(int32_t delay_ms, repeating_timer_callback_t callback, void *user_data,
                            repeating_timer_t *out);
// true if the timer was running and is now stopped.
bool cancel_repeating_timer(repeating_timer_t *timer);

#ifdef __cplusplus
}
#endif
