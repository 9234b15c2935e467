#include "board/scheduler.h"

#include <algorithm>

namespace sim {

Scheduler::Id Scheduler::add(EventSource *source) {
  slots_.push_back(Slot{kNever, source});
  return slots_.size() - 1;
}

void Scheduler::recompute() {
  next_ = kNever;
  for (const Slot &s : slots_) next_ = std::min(next_, s.at);
}

bool Scheduler::run_due(Time now) {
  bool ran = false;
  while (next_ <= now) {
    // The earliest due source, the first added among equals.
    Slot *due = nullptr;
    for (Slot &s : slots_) {
      if (s.at <= now && (due == nullptr || s.at < due->at)) due = &s;
    }
    if (due == nullptr) break;
    // Cleared before the call: the source asks again for what comes next.
    const Id id = static_cast<Id>(due - slots_.data());
    schedule(id, kNever);
    slots_[id].source->on_event(now);
    ran = true;
  }
  return ran;
}

void TimedCalls::at(Time t, std::function<void()> fn) {
  if (!fn) return;
  calls_.emplace(t, std::move(fn));
  scheduler_.schedule(id_, calls_.begin()->first);
}

void TimedCalls::on_event(Time now) {
  // Taken out before the call: fn may ask for another.
  while (!calls_.empty() && calls_.begin()->first <= now) {
    const std::function<void()> fn = std::move(calls_.begin()->second);
    calls_.erase(calls_.begin());
    fn();
  }
  scheduler_.schedule(id_, calls_.empty() ? kNever : calls_.begin()->first);
}

}  // namespace sim
