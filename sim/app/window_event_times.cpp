#include "window_event_times.h"

#include <algorithm>

namespace lcdsim {

EventTimes::EventTimes(double speed, sim::Time lead) : ns_per_ms_(speed * 1e6), lead_(lead) {}

sim::Time EventTimes::at(std::uint32_t stamp_ms, sim::Time now) {
  sim::Time t = 0;
  bool fits = false;
  if (anchored_) {
    // Unsigned difference: the stamp clock wraps; a stamp before the anchor comes out huge.
    const std::uint32_t since = stamp_ms - anchor_ms_;
    // The anchor is at most a lead after any `now` since, so `room` is at least a lead.
    const double room = static_cast<double>(now + 2 * lead_ - anchor_);
    const double offset = since * ns_per_ms_;
    if (since < 0x8000'0000u && offset <= room) {
      t = anchor_ + static_cast<sim::Time>(offset);
      fits = t >= now;
    }
  }
  if (!fits) {
    anchored_ = true;
    anchor_ms_ = stamp_ms;
    anchor_ = now + lead_;
    t = anchor_;
  }
  last_ = std::max(last_, t);
  return last_;
}

sim::Time EventTimes::unstamped(sim::Time now) {
  last_ = std::max(last_, now);
  return last_;
}

}  // namespace lcdsim
