// The simulated time of each key and mouse event of the window. The window reads its events
// only once per frame, so a quick tap arrives as a press and a release together; taken at the
// time they are read, the board would see them in one step and the key never held. Each event
// carries the host's time stamp instead, and the board gets it that long after the one before.
#pragma once

#include <cstdint>

#include "board/observer.h"

namespace lcdsim {

class EventTimes {
 public:
  // speed: simulated time per real time, as the run is paced (1 at --speed 1). lead: how long
  // after its stamp an event reaches the board; at least the longest an event waits to be read
  // (in simulated time), so that one is never due before it has been read.
  EventTimes(double speed, sim::Time lead);

  // The simulated time for an event stamped `stamp_ms` (a host clock counting milliseconds and
  // wrapping at 2^32, as X's and SDL's stamps do), read while the board is at `now`. Events
  // keep the spacing of their stamps, scaled by the speed, as long as that puts them no earlier
  // than `now` and no later than two leads after it. Outside that the count starts again at
  // now + lead: for the first event, one read too late, or one from another clock. One read
  // too early (the run fell behind real time) keeps its spacing from the event before while a
  // key is held (`holding`: the spacing is how long it is held) or if that came at most two
  // leads before it, so a tap stays whole; otherwise it starts the count again. Never earlier
  // than the time given to the event before.
  sim::Time at(std::uint32_t stamp_ms, sim::Time now, bool holding = false);

  // The time for a change with no stamp of its own (focus lost): now, or after the last event.
  sim::Time unstamped(sim::Time now);

 private:
  double ns_per_ms_;
  sim::Time lead_;
  bool anchored_ = false;
  std::uint32_t anchor_ms_ = 0;
  sim::Time anchor_ = 0;
  std::uint32_t last_ms_ = 0;
  sim::Time last_ = 0;

  // ms of stamps in simulated time.
  sim::Time span(std::uint32_t ms) const;
};

}  // namespace lcdsim
