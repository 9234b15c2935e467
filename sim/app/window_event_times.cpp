#include "window_event_times.h"

#include <algorithm>

namespace lcdsim {

namespace {

// Stamps wrap: a difference of 2^31 ms or more is a stamp from before, or from another clock.
constexpr std::uint32_t kBefore = 0x8000'0000u;

}  // namespace

EventTimes::EventTimes(double speed, sim::Time lead) : ns_per_ms_(speed * 1e6), lead_(lead) {}

sim::Time EventTimes::span(std::uint32_t ms) const {
  return static_cast<sim::Time>(ms * ns_per_ms_);
}

sim::Time EventTimes::at(std::uint32_t stamp_ms, sim::Time now, bool holding) {
  const sim::Time latest = now + 2 * lead_;
  sim::Time t = now + lead_;
  bool anchor = true;
  if (anchored_ && stamp_ms - anchor_ms_ < kBefore) {
    const sim::Time mapped = anchor_ + span(stamp_ms - anchor_ms_);
    if (mapped >= now && mapped <= latest) {
      t = mapped;
      anchor = false;
    } else if (mapped > latest) {
      // The run has fallen behind real time. A release, or an event soon after the last one,
      // keeps its spacing (a key stays held as long); after a pause the count starts again.
      const std::uint32_t gap = stamp_ms - last_ms_;
      const bool keep = gap < kBefore && (holding || span(gap) <= 2 * lead_);
      t = keep ? last_ + span(gap) : std::max(t, last_);
    }
  }
  if (anchor) {
    anchored_ = true;
    anchor_ms_ = stamp_ms;
    anchor_ = t;
  }
  last_ms_ = stamp_ms;
  last_ = std::max(last_, t);
  return last_;
}

sim::Time EventTimes::unstamped(sim::Time now) {
  last_ = std::max(last_, now);
  return last_;
}

}  // namespace lcdsim
