#include "board/clock.h"

#include <algorithm>
#include <cstdint>
#include <thread>

namespace sim {

namespace {

class HostWallClock final : public WallClock {
 public:
  std::chrono::nanoseconds now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  void sleep_for(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
  void sleep_for(std::chrono::nanoseconds d, const std::function<bool()> &stop) override {
    // In slices, so that a stop is seen within one.
    const auto until = now() + d;
    for (auto left = d; left.count() > 0 && !stop(); left = until - now()) {
      std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(left, kStopLatency));
    }
  }
};

}  // namespace

std::unique_ptr<WallClock> make_host_wall_clock() {
  return std::make_unique<HostWallClock>();
}

Clock::Clock(bool realtime, WallClock *wall) : realtime_(realtime), wall_(wall) {
  if (wall_ == nullptr) {
    own_wall_ = std::make_unique<HostWallClock>();
    wall_ = own_wall_.get();
  }
}

void Clock::start_pacing() {
  // Real time starts counting when simulated time first moves, not at construction: set-up
  // before the run (loading scripts, opening a window) is not time the firmware had.
  paced_ = true;
  sim_origin_ = now_;
  wall_origin_ = wall_->now();
}

bool Clock::pace() {
  if (!realtime_ || !paced_) return !(interrupt_ && interrupt_());
  const std::chrono::nanoseconds wall_now = wall_->now();
  // Simulated spans beyond a century are clamped: pacing them exactly would not matter.
  constexpr Time kMaxSpan = Time{1} << 62;
  const Time span = now_ - sim_origin_;
  const auto sim_elapsed =
      std::chrono::nanoseconds(static_cast<std::int64_t>(span < kMaxSpan ? span : kMaxSpan));
  const auto wall_elapsed = wall_now - wall_origin_;
  const auto ahead = sim_elapsed - wall_elapsed;
  if (ahead <= std::chrono::nanoseconds(kPaceSlackNs)) return true;
  if (!interrupt_) {
    wall_->sleep_for(ahead);
    return true;
  }
  wall_->sleep_for(ahead, interrupt_);
  return !interrupt_();
}

}  // namespace sim
