#include "board/timer.h"

namespace sim {

std::int32_t AlarmPool::add(std::int64_t target_us, Callback cb) {
  for (unsigned i = 0; i < kEntries; ++i) {
    Entry &e = entries_[i];
    if (e.live) continue;
    // Zero is never a sequence number, so no id is 0 (0 means "not added" to callers).
    e.sequence = static_cast<std::uint16_t>((e.sequence + 1) & 0x7fff);
    if (e.sequence == 0) e.sequence = 1;
    e.live = true;
    e.target_us = target_us;
    e.order = next_order_++;
    e.callback = std::move(cb);
    return static_cast<std::int32_t>(i << 16 | e.sequence);
  }
  return kNoSlot;
}

bool AlarmPool::cancel(std::int32_t id) {
  if (id <= 0) return false;
  const unsigned index = static_cast<unsigned>(id) >> 16;
  if (index >= kEntries) return false;
  Entry &e = entries_[index];
  if (!e.live || e.sequence != (static_cast<unsigned>(id) & 0xffff)) return false;
  e.live = false;
  return true;
}

std::int64_t AlarmPool::remaining_us(std::int32_t id, std::int64_t now_us) const {
  if (id <= 0) return -1;
  const unsigned index = static_cast<unsigned>(id) >> 16;
  if (index >= kEntries) return -1;
  const Entry &e = entries_[index];
  if (!e.live || e.sequence != (static_cast<unsigned>(id) & 0xffff)) return -1;
  return e.target_us - now_us;
}

int AlarmPool::earliest() const {
  int best = -1;
  for (unsigned i = 0; i < kEntries; ++i) {
    const Entry &e = entries_[i];
    if (!e.live) continue;
    if (best < 0) {
      best = static_cast<int>(i);
      continue;
    }
    const Entry &b = entries_[static_cast<unsigned>(best)];
    if (e.target_us < b.target_us || (e.target_us == b.target_us && e.order < b.order)) {
      best = static_cast<int>(i);
    }
  }
  return best;
}

Time AlarmPool::next_due() const {
  const int i = earliest();
  if (i < 0) return kNever;
  const std::int64_t t = entries_[static_cast<unsigned>(i)].target_us;
  return t <= 0 ? 0 : static_cast<Time>(t) * 1000;
}

void AlarmPool::fire_due(const std::function<std::int64_t()> &now_us) {
  for (;;) {
    const int i = earliest();
    if (i < 0) return;
    Entry &e = entries_[static_cast<unsigned>(i)];
    if (e.target_us > now_us()) return;
    const std::uint16_t sequence = e.sequence;
    const std::int64_t target = e.target_us;
    // A copy: the callback may add alarms, and even reuse this entry once it cancels itself.
    const Callback callback = e.callback;
    const std::int64_t delta =
        callback(static_cast<std::int32_t>(static_cast<unsigned>(i) << 16 | sequence));
    // Cancelled meanwhile (by itself or another): not rescheduled, whatever it returned.
    if (!e.live || e.sequence != sequence) continue;
    if (delta == 0) {
      e.live = false;
      continue;
    }
    e.target_us = delta < 0 ? target - delta : now_us() + delta;
    e.order = next_order_++;
  }
}

unsigned AlarmPool::live() const {
  unsigned n = 0;
  for (const Entry &e : entries_) n += e.live;
  return n;
}

}  // namespace sim
