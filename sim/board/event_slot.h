// A source's slot in a scheduler, taken at its first event: a block the firmware never drives
// (the host build's, say) adds nothing to the scheduler's work.
#pragma once

#include "board/clock.h"
#include "board/scheduler.h"

namespace sim {

class EventSlot {
 public:
  void attach(Scheduler &scheduler, EventSource *source) {
    scheduler_ = &scheduler;
    source_ = source;
  }
  // The source's next event at t (kNever: none); nothing before attach.
  void schedule(Time t) {
    if (scheduler_ == nullptr) return;
    if (!added_) {
      if (t == kNever) return;
      id_ = scheduler_->add(source_);
      added_ = true;
    }
    scheduler_->schedule(id_, t);
  }

 private:
  Scheduler *scheduler_ = nullptr;
  EventSource *source_ = nullptr;
  Scheduler::Id id_ = 0;
  bool added_ = false;
};

}  // namespace sim
