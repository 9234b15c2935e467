// Simulated time, the one unit every part of the board model counts in.
#pragma once

#include <cstdint>

namespace sim {

// Simulated time in nanoseconds since power-on.
using Time = std::uint64_t;

}  // namespace sim
