#include "board/i2c.h"

#include <cstdint>

#include "board/clock.h"

namespace sim {

unsigned I2c::init(unsigned baud_hz) {
  if (baud_hz == 0) return rate_hz_;
  std::uint64_t divider = (kSysClockHz + baud_hz / 2) / baud_hz;
  if (divider == 0) divider = 1;
  rate_hz_ = static_cast<unsigned>(kSysClockHz / divider);
  return rate_hz_;
}

}  // namespace sim
