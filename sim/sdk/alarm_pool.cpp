#include "alarm_pool.h"

#include <memory>

#include "board/handover.h"
#include "pico/error.h"
#include "sdk_board.h"

namespace sim::sdk {

namespace {

// hw_set_bits and hw_clear_bits: the register's SET and CLR aliases.
constexpr std::uint32_t kSetBits = std::uint32_t{2} << RegisterBlock::kAliasShift;
constexpr std::uint32_t kClearBits = std::uint32_t{3} << RegisterBlock::kAliasShift;
constexpr std::uint32_t kAlarmBit = 1u << AlarmPool::kHardwareAlarm;
constexpr std::uint32_t kAlarmReg = timer_reg::kAlarm0 + 4 * AlarmPool::kHardwareAlarm;
constexpr std::uint16_t kCancelled = 0x8000;

// The SDK's signed 64-bit differences wrap on the chip; these wrap without overflowing.
std::int64_t wrap_sub(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
std::int64_t wrap_add(std::int64_t a, std::int64_t b) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}

std::int16_t alarm_index(alarm_id_t id) {
  return static_cast<std::int16_t>(id >> 16);
}
std::uint16_t alarm_sequence(alarm_id_t id) {
  return static_cast<std::uint16_t>(id);
}
alarm_id_t make_alarm_id(int index, std::uint16_t sequence) {
  return index << 16 | sequence;
}

// What a repeating timer's entry holds in place of a callback; never called.
std::int64_t repeating_timer_marker(alarm_id_t, void *) {
  return 0;
}

// Callbacks are the firmware's code: for their length the hand-over counts them as such.
std::int64_t call_alarm(alarm_callback_t cb, alarm_id_t id, void *user_data) {
  return Handover::call_back([&] { return cb(id, user_data); }, "an alarm callback");
}

bool call_repeating(repeating_timer_t *rt) {
  return Handover::call_back([&] { return rt->callback(rt); }, "a repeating timer's callback");
}

struct Runtime final : Board::SdkState {
  explicit Runtime(Board &board) : default_pool(board) {}
  AlarmPool default_pool;
};

}  // namespace

std::uint64_t timer_time_us_64(Timer &timer) {
  // The high word first, then again after the low one: equal, no carry came between.
  std::uint32_t hi = timer.read(timer_reg::kTimerawh);
  std::uint32_t lo;
  for (;;) {
    lo = timer.read(timer_reg::kTimerawl);
    const std::uint32_t next_hi = timer.read(timer_reg::kTimerawh);
    if (hi == next_hi) break;
    hi = next_hi;
  }
  return std::uint64_t{hi} << 32 | lo;
}

std::uint32_t timer_time_us_32(Timer &timer) {
  return timer.read(timer_reg::kTimerawl);
}

void boot(Board &board) {
  board.set_sdk_state(std::make_unique<Runtime>(board));
}

AlarmPool &default_alarm_pool(Board &board) {
  if (board.sdk_state() == nullptr) boot(board);
  return static_cast<Runtime &>(*board.sdk_state()).default_pool;
}

AlarmPool::AlarmPool(Board &board)
    : board_(board), timer_(board.timer(0)), free_head_(static_cast<std::int16_t>(kEntries - 1)) {
  for (unsigned i = 0; i < kEntries; ++i) {
    entries_[i].next = static_cast<std::int16_t>(static_cast<int>(i) - 1);
  }
  // ta_enable_irq_handler. The handler has no tag: the line is the SDK's, not the firmware's.
  const unsigned line = timer_.line(kHardwareAlarm);
  timer_.write(timer_reg::kArmed, kAlarmBit);
  board_.irqs().set_handler(line, [this] { irq_handler(); });
  board_.irqs().set_enabled(line, true);
  timer_.write(timer_reg::kInte | kSetBits, kAlarmBit);
}

void AlarmPool::force_irq() {
  timer_.write(timer_reg::kIntf | kSetBits, kAlarmBit);
  // On the chip the interrupt preempts the caller here, unless masked or in a handler already.
  if (board_.irq_work_now()) board_.service_irqs();
}

void AlarmPool::set_timeout(std::int64_t target) {
  // Never later than the value set now while that is armed (only the low words count).
  const std::uint32_t current = timer_time_us_32(timer_);
  const std::uint32_t til_target = static_cast<std::uint32_t>(target) - current;
  const std::uint32_t til_alarm = timer_.read(kAlarmReg) - current;
  if (til_target < til_alarm || (timer_.read(timer_reg::kArmed) & kAlarmBit) == 0) {
    timer_.write(kAlarmReg, static_cast<std::uint32_t>(target));
  }
}

bool AlarmPool::wakes_up_on_or_before(std::int64_t target_us) {
  const auto current = static_cast<std::int64_t>(now_us());
  const std::int64_t til_target = wrap_sub(target_us, current);
  const std::uint32_t til_alarm = timer_.read(kAlarmReg) - static_cast<std::uint32_t>(current);
  return til_alarm <= til_target;
}

void AlarmPool::file(std::int16_t index) {
  Entry &e = entries_[static_cast<std::size_t>(index)];
  // After every entry due at the same time: equal targets keep the order they were filed in.
  std::int16_t *prev = &ordered_head_;
  while (*prev >= 0 && wrap_sub(e.target, entries_[static_cast<std::size_t>(*prev)].target) >= 0) {
    prev = &entries_[static_cast<std::size_t>(*prev)].next;
  }
  e.next = *prev;
  *prev = index;
}

alarm_id_t AlarmPool::add_at(absolute_time_t time, alarm_callback_t callback, void *user_data,
                             bool fire_if_past) {
  if (!fire_if_past && absolute_time_diff_us(from_us_since_boot(now_us()), time) < 0) return 0;
  const std::int16_t index = free_head_;
  if (index < 0) return PICO_ERROR_GENERIC;
  Entry &e = entries_[static_cast<std::size_t>(index)];
  free_head_ = e.next;
  e.callback = callback;
  e.user_data = user_data;
  e.target = static_cast<std::int64_t>(to_us_since_boot(time));
  // Zero is never a sequence number, so no id is 0 (which means "not added").
  auto sequence = static_cast<std::uint16_t>((e.sequence + 1) & 0x7fff);
  if (sequence == 0) sequence = 1;
  e.sequence = sequence;
  const alarm_id_t id = make_alarm_id(index, sequence);
  e.next = new_head_;
  new_head_ = index;
  force_irq();
  return id;
}

bool AlarmPool::cancel(alarm_id_t id) {
  const std::int16_t index = alarm_index(id);
  if (index >= static_cast<std::int16_t>(kEntries)) return false;
  // The SDK reads outside its entries for a negative index; here that is no alarm.
  if (index < 0) return false;
  Entry &e = entries_[static_cast<std::size_t>(index)];
  // A cancelled entry's top bit makes its sequence number differ from every id's.
  if (alarm_sequence(id) != e.sequence) return false;
  e.sequence = static_cast<std::uint16_t>(e.sequence | kCancelled);
  has_pending_cancellations_ = true;
  force_irq();
  return true;
}

std::int64_t AlarmPool::remaining_us(alarm_id_t id) {
  const std::int16_t index = alarm_index(id);
  if (static_cast<std::uint16_t>(index) >= kEntries) return -1;
  const std::uint16_t sequence = alarm_sequence(id);
  if (entries_[static_cast<std::size_t>(index)].sequence != sequence) return -1;
  // Only an entry the handler has filed counts.
  for (std::int16_t i = ordered_head_; i >= 0; i = entries_[static_cast<std::size_t>(i)].next) {
    if (i != index) continue;
    return wrap_sub(entries_[static_cast<std::size_t>(i)].target,
                    static_cast<std::int64_t>(now_us()));
  }
  return -1;
}

bool AlarmPool::add_repeating_us(std::int64_t delay_us, repeating_timer_callback_t callback,
                                 void *user_data, repeating_timer_t *out) {
  if (delay_us == 0) delay_us = 1;
  out->pool = this;
  out->callback = callback;
  out->delay_us = delay_us;
  out->user_data = user_data;
  const std::uint64_t magnitude = delay_us >= 0 ? static_cast<std::uint64_t>(delay_us)
                                                : 0 - static_cast<std::uint64_t>(delay_us);
  out->alarm_id = add_at(delayed_by_us(from_us_since_boot(now_us()), magnitude),
                         repeating_timer_marker, out, true);
  return out->alarm_id > 0;
}

void AlarmPool::irq_handler() {
  std::int64_t earliest_target = 0;
  timer_.write(timer_reg::kIntf | kClearBits, kAlarmBit);
  do {
    timer_.write(timer_reg::kIntr, kAlarmBit);
    // The earliest filed alarm first: one already there goes before one just added.
    std::int16_t earliest_index = ordered_head_;
    if (earliest_index >= 0) {
      Entry &e = entries_[static_cast<std::size_t>(earliest_index)];
      earliest_target = e.target;
      if (wrap_sub(static_cast<std::int64_t>(now_us()), earliest_target) >= 0) {
        std::int64_t delta = 0;  // a target of -1 is a filed cancellation
        if (earliest_target >= 0) {
          if (e.callback == repeating_timer_marker) {
            auto *rpt = static_cast<repeating_timer_t *>(e.user_data);
            // Its delay is read after the callback: the callback may change it.
            delta = call_repeating(rpt) ? rpt->delay_us : 0;
          } else {
            delta = call_alarm(e.callback, make_alarm_id(ordered_head_, e.sequence), e.user_data);
          }
        }
        if (delta != 0) {
          // < 0: from the target it was due at; > 0: from now, after the callback.
          const std::int64_t next_time = delta < 0
                                             ? wrap_sub(earliest_target, delta)
                                             : wrap_add(static_cast<std::int64_t>(now_us()), delta);
          e.target = next_time;
          if (e.next >= 0 &&
              wrap_sub(next_time, entries_[static_cast<std::size_t>(e.next)].target) >= 0) {
            ordered_head_ = e.next;
            file(earliest_index);
          }
        } else {
          ordered_head_ = e.next;
          e.next = free_head_;
          free_head_ = earliest_index;
        }
      }
    }
    // Alarms added since: the list is last-added first, and each goes after its equals.
    for (std::int16_t i = new_head_; i >= 0;) {
      const std::int16_t next = entries_[static_cast<std::size_t>(i)].next;
      file(i);
      i = next;
    }
    new_head_ = -1;
    // Cancelled entries go to the front with a target of -1, to be freed on the next turn.
    if (has_pending_cancellations_) {
      has_pending_cancellations_ = false;
      std::int16_t *prev = &ordered_head_;
      for (std::int16_t index = ordered_head_; index != -1;) {
        Entry &c = entries_[static_cast<std::size_t>(index)];
        const std::int16_t next = c.next;
        if ((c.sequence & kCancelled) != 0) {
          c.target = -1;
          if (index != ordered_head_) {
            *prev = c.next;
            c.next = ordered_head_;
            ordered_head_ = index;
          }
        } else {
          prev = &c.next;
        }
        index = next;
      }
    }
    earliest_index = ordered_head_;
    if (earliest_index < 0) break;
    earliest_target = entries_[static_cast<std::size_t>(earliest_index)].target;
    if (earliest_target != -1) set_timeout(earliest_target);
  } while (wrap_sub(earliest_target, static_cast<std::int64_t>(now_us())) <= 0);
  // So that a __wfe waiting on another core's alarm wakes too.
  board_.send_event();
}

}  // namespace sim::sdk
