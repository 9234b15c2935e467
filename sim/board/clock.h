// Simulated time: nanoseconds since power-on, a run deadline, and optional pacing to real time.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

#include "board/time.h"

namespace sim {

inline constexpr Time kNever = std::numeric_limits<Time>::max();

// The pico2's system clock, which also clocks the peripherals (SPI, PWM, I2C): 150 MHz.
inline constexpr std::uint64_t kSysClockHz = 150'000'000;

// The wall clock, as the pacing sees it. The real one is the only reader of host time in the
// simulator; tests hand in a fake so pacing is checked without timing anything.
class WallClock {
 public:
  virtual ~WallClock() = default;
  virtual std::chrono::nanoseconds now() = 0;
  virtual void sleep_for(std::chrono::nanoseconds d) = 0;
  // sleep_for(d), but returning early once stop() is true, which is asked often enough that a
  // stop ends the sleep within kStopLatency of real time. The default asks only before it
  // sleeps (enough for a fake that does not really sleep).
  static constexpr std::chrono::milliseconds kStopLatency{50};
  virtual void sleep_for(std::chrono::nanoseconds d, const std::function<bool()> &stop) {
    if (!stop()) sleep_for(d);
  }
};

// The host's monotonic clock. Besides pacing, only a progress display reads it, to show how fast
// a run goes.
std::unique_ptr<WallClock> make_host_wall_clock();

class Clock {
 public:
  // How far simulated time may run ahead of real time before pacing sleeps: small enough that a
  // window stays responsive, large enough that a byte-by-byte transfer does not sleep per byte.
  static constexpr Time kPaceSlackNs = 2'000'000;

  // realtime: pace to `wall` (the host clock when null).
  explicit Clock(bool realtime = false, WallClock *wall = nullptr);

  Time now() const { return now_; }
  // kNever when no deadline is set.
  Time deadline() const { return deadline_; }
  bool realtime() const { return realtime_; }

  void set_deadline(Time t) { deadline_ = t; }
  // Asked during pacing's sleeps (from the run's thread): true cuts them short. Empty: none.
  void set_interrupt(std::function<bool()> stop) { interrupt_ = std::move(stop); }
  bool interrupted() const { return interrupt_ && interrupt_(); }
  // Moves time forward to t (never back: an earlier t is ignored).
  void move_to(Time t) {
    if (t <= now_) return;
    if (realtime_ && !paced_) start_pacing();
    now_ = t;
  }
  // With realtime on, sleeps until the real time since simulated time first moved has caught up
  // with the simulated time since then (within kPaceSlackNs). Never sleeps to let real time catch
  // up in the other direction: a run slower than real time just runs as fast as it can.
  // Returns false when the interrupt cut the sleep short (or was already true).
  bool pace();

 private:
  void start_pacing();

  Time now_ = 0;
  Time deadline_ = kNever;
  bool realtime_;
  std::function<bool()> interrupt_;
  std::unique_ptr<WallClock> own_wall_;  // the host clock, when no other was given
  WallClock *wall_;
  bool paced_ = false;
  Time sim_origin_ = 0;
  std::chrono::nanoseconds wall_origin_{0};
};

}  // namespace sim
