#include "pacing.h"

#include <thread>

namespace lcdsim {

namespace {

class SteadyClock final : public sim::WallClock {
 public:
  std::chrono::nanoseconds now() override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
  }
  void sleep_for(std::chrono::nanoseconds d) override { std::this_thread::sleep_for(d); }
};

}  // namespace

ScaledWallClock::ScaledWallClock(double factor, sim::WallClock *inner) : factor_(factor) {
  if (inner == nullptr) {
    own_ = std::make_unique<SteadyClock>();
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

}  // namespace lcdsim
