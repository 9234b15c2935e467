#include "pico/time.h"

#include <cstdint>

#include "board/handover.h"
#include "hardware/timer.h"
#include "sdk_board.h"

using sim::sdk::Call;

const absolute_time_t at_the_end_of_time = INT64_MAX;
const absolute_time_t nil_time = 0;

// The default alarm pool is the board's; this only gives the SDK's pointer type something to
// point at.
struct alarm_pool {
  int unused;
};

namespace {

alarm_pool g_default_pool{0};

std::uint64_t now_us(const sim::Board &b) {
  return b.now() / 1000;
}

sim::Time ns_of_us(std::uint64_t us) {
  return us > sim::kNever / 1000 ? sim::kNever : us * 1000;
}

// Callbacks are the firmware's code: for their length the hand-over counts them as such.
std::int64_t call_alarm(alarm_callback_t cb, alarm_id_t id, void *user_data) {
  const sim::Handover::FirmwareSection firmware(sim::Handover::current());
  return cb(id, user_data);
}

bool call_repeating(repeating_timer_t *rt) {
  const sim::Handover::FirmwareSection firmware(sim::Handover::current());
  return rt->callback(rt);
}

alarm_id_t add_alarm(Call &call, std::uint64_t target_us, sim::AlarmPool::Callback cb,
                     bool fire_if_past) {
  sim::Board &b = call.board();
  if (!fire_if_past && static_cast<std::int64_t>(target_us - now_us(b)) < 0) return 0;
  // A time already reached fires at once: the call's return runs it, as the alarm's interrupt
  // would preempt the caller on the board.
  return b.add_alarm(static_cast<std::int64_t>(target_us), std::move(cb));
}

}  // namespace

uint64_t time_us_64(void) {
  Call call;
  const std::uint64_t us = now_us(call.board());
  call.poll_cost();
  return us;
}

uint32_t time_us_32(void) {
  Call call;
  const std::uint64_t us = now_us(call.board());
  call.poll_cost();
  return static_cast<std::uint32_t>(us);
}

absolute_time_t get_absolute_time(void) {
  Call call;
  const std::uint64_t us = now_us(call.board());
  call.poll_cost();
  return from_us_since_boot(us);
}

bool time_reached(absolute_time_t t) {
  Call call;
  const bool reached = now_us(call.board()) >= to_us_since_boot(t);
  call.poll_cost();
  return reached;
}

void busy_wait_us_32(uint32_t delay_us) {
  Call call;
  call.board().advance(ns_of_us(delay_us));
}

void busy_wait_us(uint64_t delay_us) {
  Call call;
  call.board().advance(ns_of_us(delay_us));
}

void busy_wait_ms(uint32_t delay_ms) {
  Call call;
  call.board().advance(sim::Time{delay_ms} * 1'000'000);
}

void busy_wait_until(absolute_time_t t) {
  Call call;
  call.board().wait_until(ns_of_us(to_us_since_boot(t)));
}

void sleep_until(absolute_time_t target) {
  Call call;
  call.board().wait_until(ns_of_us(to_us_since_boot(target)));
}

void sleep_us(uint64_t us) {
  Call call;
  call.board().advance(ns_of_us(us));
}

bool best_effort_wfe_or_timeout(absolute_time_t timeout_timestamp) {
  Call call;
  sim::Board &b = call.board();
  const std::uint64_t until = to_us_since_boot(timeout_timestamp);
  // Inside a handler the SDK only looks; elsewhere it waits for an event or the timeout.
  if (!b.irqs().in_handler && now_us(b) < until) {
    b.wait_for_interrupt("best_effort_wfe_or_timeout", ns_of_us(until), true);
  } else {
    call.poll_cost();
  }
  return now_us(b) >= until;
}

alarm_id_t add_alarm_at(absolute_time_t time, alarm_callback_t callback, void *user_data,
                        bool fire_if_past) {
  if (callback == nullptr) throw sim::Panic{"add_alarm_at: null callback"};
  Call call;
  return add_alarm(
      call, to_us_since_boot(time),
      [callback, user_data](std::int32_t id) { return call_alarm(callback, id, user_data); },
      fire_if_past);
}

alarm_id_t add_alarm_in_us(uint64_t us, alarm_callback_t callback, void *user_data,
                           bool fire_if_past) {
  if (callback == nullptr) throw sim::Panic{"add_alarm_in_us: null callback"};
  Call call;
  const absolute_time_t at = delayed_by_us(from_us_since_boot(now_us(call.board())), us);
  return add_alarm(
      call, to_us_since_boot(at),
      [callback, user_data](std::int32_t id) { return call_alarm(callback, id, user_data); },
      fire_if_past);
}

alarm_id_t add_alarm_in_ms(uint32_t ms, alarm_callback_t callback, void *user_data,
                           bool fire_if_past) {
  if (callback == nullptr) throw sim::Panic{"add_alarm_in_ms: null callback"};
  Call call;
  const absolute_time_t at = delayed_by_ms(from_us_since_boot(now_us(call.board())), ms);
  return add_alarm(
      call, to_us_since_boot(at),
      [callback, user_data](std::int32_t id) { return call_alarm(callback, id, user_data); },
      fire_if_past);
}

bool cancel_alarm(alarm_id_t alarm_id) {
  Call call;
  return call.board().cancel_alarm(alarm_id);
}

int64_t remaining_alarm_time_us(alarm_id_t alarm_id) {
  Call call;
  sim::Board &b = call.board();
  const std::int64_t left = b.alarms().remaining_us(alarm_id, static_cast<std::int64_t>(now_us(b)));
  call.poll_cost();
  return left;
}

int32_t remaining_alarm_time_ms(alarm_id_t alarm_id) {
  const std::int64_t us = remaining_alarm_time_us(alarm_id);
  if (us < 0) return -1;
  const std::int64_t ms = us / 1000;
  return ms > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(ms);
}

bool add_repeating_timer_us(int64_t delay_us, repeating_timer_callback_t callback, void *user_data,
                            repeating_timer_t *out) {
  if (callback == nullptr || out == nullptr) {
    throw sim::Panic{"add_repeating_timer_us: null callback or timer"};
  }
  Call call;
  if (delay_us == 0) delay_us = 1;
  out->pool = &g_default_pool;
  out->callback = callback;
  out->delay_us = delay_us;
  out->user_data = user_data;
  const std::uint64_t first = to_us_since_boot(
      delayed_by_us(from_us_since_boot(now_us(call.board())),
                    static_cast<std::uint64_t>(delay_us >= 0 ? delay_us : -delay_us)));
  // Its delay is read after each callback: the callback may change it.
  out->alarm_id = add_alarm(
      call, first, [out](std::int32_t) { return call_repeating(out) ? out->delay_us : 0; }, true);
  return out->alarm_id > 0;
}

bool add_repeating_timer_ms(int32_t delay_ms, repeating_timer_callback_t callback, void *user_data,
                            repeating_timer_t *out) {
  return add_repeating_timer_us(static_cast<int64_t>(delay_ms) * 1000, callback, user_data, out);
}

bool cancel_repeating_timer(repeating_timer_t *timer) {
  if (timer == nullptr) throw sim::Panic{"cancel_repeating_timer: null timer"};
  bool cancelled = false;
  if (timer->alarm_id != 0) {
    Call call;
    cancelled = call.board().cancel_alarm(timer->alarm_id);
    timer->alarm_id = 0;
  }
  return cancelled;
}
