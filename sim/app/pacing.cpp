#include "pacing.h"

#include <cstdint>

namespace lcdsim {

ScaledWallClock::ScaledWallClock(double factor, sim::WallClock *inner) : factor_(factor) {
  if (inner == nullptr) {
    own_ = sim::make_host_wall_clock();
    inner = own_.get();
  }
  inner_ = inner;
  origin_ = inner_->now();
}

std::chrono::nanoseconds ScaledWallClock::now() {
  const double real = static_cast<double>((inner_->now() - origin_).count());
  return std::chrono::nanoseconds(static_cast<std::int64_t>(real * factor_));
}

void ScaledWallClock::sleep_for(std::chrono::nanoseconds d) {
  inner_->sleep_for(std::chrono::nanoseconds(
      static_cast<std::int64_t>(static_cast<double>(d.count()) / factor_)));
}

void ScaledWallClock::sleep_for(std::chrono::nanoseconds d, const std::function<bool()> &stop) {
  // The inner clock's slices are real time, whatever the factor.
  inner_->sleep_for(
      std::chrono::nanoseconds(static_cast<std::int64_t>(static_cast<double>(d.count()) / factor_)),
      stop);
}

}  // namespace lcdsim
