// One clock's events: every model that has something to do at a later time offers that time here,
// and is called back when time reaches it. The scheduler keeps only the times and the earliest of
// them; it knows nothing of what a source is (the hardware-event pattern of native simulators).
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <vector>

#include "board/clock.h"

namespace sim {

class EventSource {
 public:
  virtual ~EventSource() = default;
  // Time has reached the time this source last asked for: do what is due, and ask again
  // (Scheduler::schedule) for the next one, if any.
  virtual void on_event(Time now) = 0;
};

class Scheduler {
 public:
  using Id = std::size_t;

  // Sources are kept by address and must outlive the scheduler; each starts with nothing due.
  Id add(EventSource *source);
  // The source's next event at t (kNever: none). A t already reached is due at the next
  // run_due. Cheap: sources call it whenever their state changes.
  void schedule(Id id, Time t) {
    Slot &s = slots_[id];
    const Time was = s.at;
    s.at = t;
    if (t < next_) {
      next_ = t;
    } else if (was == next_ && t != was) {
      recompute();
    }
  }
  Time scheduled(Id id) const { return slots_[id].at; }
  // The earliest time any source asked for; kNever when none did.
  Time next() const { return next_; }
  // Calls every source due by now, earliest first (equal times in the order the sources were
  // added), until none is due: a source may ask again for a time already reached. Returns
  // whether any was called.
  bool run_due(Time now);

 private:
  struct Slot {
    Time at = kNever;
    EventSource *source = nullptr;
  };
  void recompute();

  std::vector<Slot> slots_;
  Time next_ = kNever;
};

// A source whose events are plain callbacks at given times, for helpers that need time only now
// and then (a model's one-off completion, a poll). Equal times keep their order; a call may add
// another.
class TimedCalls final : public EventSource {
 public:
  explicit TimedCalls(Scheduler &s) : scheduler_(s), id_(s.add(this)) {}
  TimedCalls(const TimedCalls &) = delete;
  TimedCalls &operator=(const TimedCalls &) = delete;

  void at(Time t, std::function<void()> fn);
  bool empty() const { return calls_.empty(); }
  void on_event(Time now) override;

 private:
  Scheduler &scheduler_;
  Scheduler::Id id_;
  std::multimap<Time, std::function<void()>> calls_;
};

}  // namespace sim
