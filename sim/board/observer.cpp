#include "board/observer.h"

#include <cmath>

namespace sim {

std::size_t ByteClock::count_before_exactly(Time t, std::size_t limit) const {
  if (limit == 0 || t <= origin) return 0;
  if (start_of(limit - 1) < t) return limit;
  // Estimate from the mean byte length, then settle on the exact count: start_of is
  // non-decreasing, so the answer is the first i whose start is not before t.
  const double mean = static_cast<double>(byte_ns) +
                      static_cast<double>(byte_frac) / static_cast<double>(denominator);
  double guess = mean > 0 ? std::floor(static_cast<double>(t - origin) / mean) : 0;
  if (!(guess >= 0)) guess = 0;
  std::size_t i =
      guess >= static_cast<double>(limit - 1) ? limit - 1 : static_cast<std::size_t>(guess);
  while (i < limit && start_of(i) < t) ++i;
  while (i > 0 && start_of(i - 1) >= t) --i;
  return i;
}

SpiWrite SpiWrite::of(const SpiByte &b) {
  SpiWrite w;
  w.data = &b.value;
  w.len = 1;
  const double ns = 8.0 * b.bit_ns;
  w.clock.origin = b.start;
  w.clock.byte_ns = ns > 0 && ns < 1e15 ? static_cast<std::uint64_t>(ns + 0.5) : 0;
  w.bit_ns = b.bit_ns;
  w.controller = b.controller;
  w.sck_pin = b.sck_pin;
  w.mosi_pin = b.mosi_pin;
  return w;
}

}  // namespace sim
