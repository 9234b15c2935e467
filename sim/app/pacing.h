// --speed: a wall clock run faster or slower, for the board's real-time pacing.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "board/clock.h"

namespace lcdsim {

// `inner`'s time times `factor` since construction: at factor 2 a simulated second passes in
// half a real one. inner null: the host's steady clock (tests hand in a fake).
class ScaledWallClock final : public sim::WallClock {
 public:
  explicit ScaledWallClock(double factor, sim::WallClock *inner = nullptr);
  std::chrono::nanoseconds now() override;
  void sleep_for(std::chrono::nanoseconds d) override;
  void sleep_for(std::chrono::nanoseconds d, const std::function<bool()> &stop) override;

 private:
  double factor_;
  std::unique_ptr<sim::WallClock> own_;
  sim::WallClock *inner_;
  std::chrono::nanoseconds origin_;
};

}  // namespace lcdsim
