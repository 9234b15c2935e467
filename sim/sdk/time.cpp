#include "pico/time.h"

#include <cstdint>
#include <string>

#include "alarm_pool.h"
#include "hardware/timer.h"
#include "sdk_board.h"

using sim::sdk::AlarmPool;
using sim::sdk::Call;

const absolute_time_t at_the_end_of_time = INT64_MAX;
const absolute_time_t nil_time = 0;

namespace {

sim::Time ns_of_us(std::uint64_t us) {
  return us > sim::kNever / 1000 ? sim::kNever : us * 1000;
}

AlarmPool &pool(const Call &call) {
  return sim::sdk::default_alarm_pool(call.board());
}

// The SDK's default timer instance.
sim::Timer &timer0(const Call &call) {
  return call.board().timer(0);
}

absolute_time_t now(const Call &call) {
  return from_us_since_boot(sim::sdk::timer_time_us_64(timer0(call)));
}

// timer_time_reached: the high word, then the low one only when the high one is the target's.
bool reached(sim::Timer &timer, absolute_time_t t) {
  const std::uint64_t target = to_us_since_boot(t);
  const auto hi_target = static_cast<std::uint32_t>(target >> 32);
  const std::uint32_t hi = timer.read(sim::timer_reg::kTimerawh);
  return hi >= hi_target && (hi != hi_target || timer.read(sim::timer_reg::kTimerawl) >=
                                                    static_cast<std::uint32_t>(target));
}

// Moves time on, in one step, to when TIMER0's count reaches t (as the SDK's loops on it end).
void wait_for_count(const Call &call, absolute_time_t t, const char *name) {
  sim::Board &b = call.board();
  const sim::Time at = timer0(call).time_of(to_us_since_boot(t));
  if (at == sim::kNever && b.clock().deadline() == sim::kNever) {
    sim::end_run(sim::Panic{std::string(name) + ": waits for ever: TIMER0 never reads " +
                            std::to_string(to_us_since_boot(t)) +
                            " (paused, or past the end of time), and the run has no end"});
  }
  if (at <= b.now()) {
    call.write_cost();  // a time already passed: the call's own cost only
    return;
  }
  b.wait_until(at);
}

// Moves time on by ns, or passes the call's own cost for no time at all.
void pass(const Call &call, sim::Time ns) {
  if (ns == 0) {
    call.write_cost();
  } else {
    call.board().advance(ns);
  }
}

// sleep_until_callback: wakes the core that waits.
std::int64_t wake_waiter(alarm_id_t, void *board) {
  static_cast<sim::Board *>(board)->send_event();
  return 0;
}

}  // namespace

uint64_t time_us_64(void) {
  Call call;
  const std::uint64_t us = sim::sdk::timer_time_us_64(timer0(call));
  call.poll_cost();
  return us;
}

uint32_t time_us_32(void) {
  Call call;
  const std::uint32_t us = sim::sdk::timer_time_us_32(timer0(call));
  call.poll_cost();
  return us;
}

absolute_time_t get_absolute_time(void) {
  Call call;
  const absolute_time_t t = now(call);
  call.poll_cost();
  return t;
}

bool time_reached(absolute_time_t t) {
  Call call;
  const bool r = reached(timer0(call), t);
  call.poll_cost();
  return r;
}

void busy_wait_us_32(uint32_t delay_us) {
  Call call;
  pass(call, ns_of_us(delay_us));
}

void busy_wait_us(uint64_t delay_us) {
  Call call;
  pass(call, ns_of_us(delay_us));
}

void busy_wait_ms(uint32_t delay_ms) {
  Call call;
  pass(call, sim::Time{delay_ms} * 1'000'000);
}

void busy_wait_until(absolute_time_t t) {
  Call call;
  wait_for_count(call, t, "busy_wait_until");
}

void sleep_until(absolute_time_t target) {
  Call call;
  wait_for_count(call, target, "sleep_until");
}

void sleep_us(uint64_t us) {
  Call call;
  pass(call, ns_of_us(us));
}

bool best_effort_wfe_or_timeout(absolute_time_t timeout_timestamp) {
  Call call;
  sim::Board &b = call.board();
  sim::Timer &timer = timer0(call);
  const char *name = "best_effort_wfe_or_timeout";
  // Inside a handler the SDK only looks.
  if (b.irqs().in_handler) {
    call.poll_cost();
    return reached(timer, timeout_timestamp);
  }
  AlarmPool &p = pool(call);
  // The pool's alarm comes by then already: wait for an event (every run of its handler sends
  // one).
  if (p.wakes_up_on_or_before(static_cast<std::int64_t>(to_us_since_boot(timeout_timestamp)))) {
    b.wait_for_interrupt(name, sim::kNever, true);
    return reached(timer, timeout_timestamp);
  }
  // Otherwise an alarm of its own for then, whose handler (run as it is added) sends an event
  // too: the wait may end at once, and the caller asks again.
  const alarm_id_t id = p.add_at(timeout_timestamp, wake_waiter, &b, false);
  if (id <= 0) {
    call.poll_cost();
    return reached(timer, timeout_timestamp);
  }
  if (!reached(timer, timeout_timestamp)) b.wait_for_interrupt(name, sim::kNever, true);
  p.cancel(id);
  return reached(timer, timeout_timestamp);
}

alarm_id_t add_alarm_at(absolute_time_t time, alarm_callback_t callback, void *user_data,
                        bool fire_if_past) {
  if (callback == nullptr) sim::end_run(sim::Panic{"add_alarm_at: null callback"});
  Call call;
  const alarm_id_t id = pool(call).add_at(time, callback, user_data, fire_if_past);
  call.write_cost();
  return id;
}

alarm_id_t add_alarm_in_us(uint64_t us, alarm_callback_t callback, void *user_data,
                           bool fire_if_past) {
  if (callback == nullptr) sim::end_run(sim::Panic{"add_alarm_in_us: null callback"});
  Call call;
  const alarm_id_t id =
      pool(call).add_at(delayed_by_us(now(call), us), callback, user_data, fire_if_past);
  call.write_cost();
  return id;
}

alarm_id_t add_alarm_in_ms(uint32_t ms, alarm_callback_t callback, void *user_data,
                           bool fire_if_past) {
  if (callback == nullptr) sim::end_run(sim::Panic{"add_alarm_in_ms: null callback"});
  Call call;
  const alarm_id_t id =
      pool(call).add_at(delayed_by_ms(now(call), ms), callback, user_data, fire_if_past);
  call.write_cost();
  return id;
}

bool cancel_alarm(alarm_id_t alarm_id) {
  Call call;
  const bool cancelled = pool(call).cancel(alarm_id);
  call.write_cost();
  return cancelled;
}

int64_t remaining_alarm_time_us(alarm_id_t alarm_id) {
  Call call;
  const std::int64_t left = pool(call).remaining_us(alarm_id);
  call.poll_cost();
  return left;
}

int32_t remaining_alarm_time_ms(alarm_id_t alarm_id) {
  std::int64_t rc = remaining_alarm_time_us(alarm_id);
  // As the SDK has it: a negative value comes back as it is, not in milliseconds.
  if (rc >= 0) rc /= 1000;
  return rc >= INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(rc);
}

bool add_repeating_timer_us(int64_t delay_us, repeating_timer_callback_t callback, void *user_data,
                            repeating_timer_t *out) {
  if (callback == nullptr || out == nullptr) {
    sim::end_run(sim::Panic{"add_repeating_timer_us: null callback or timer"});
  }
  Call call;
  const bool added = pool(call).add_repeating_us(delay_us, callback, user_data, out);
  call.write_cost();
  return added;
}

bool add_repeating_timer_ms(int32_t delay_ms, repeating_timer_callback_t callback, void *user_data,
                            repeating_timer_t *out) {
  return add_repeating_timer_us(static_cast<int64_t>(delay_ms) * 1000, callback, user_data, out);
}

bool cancel_repeating_timer(repeating_timer_t *timer) {
  if (timer == nullptr) sim::end_run(sim::Panic{"cancel_repeating_timer: null timer"});
  bool cancelled = false;
  if (timer->alarm_id != 0) {
    Call call;
    // The default pool is the only one: its pointer from another board's run means this one.
    cancelled = pool(call).cancel(timer->alarm_id);
    timer->alarm_id = 0;
    call.write_cost();
  }
  return cancelled;
}
