// Times as lcdsim's options and key scripts write them: seconds to the nanosecond.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "board/time.h"

namespace lcdsim {

// The longest run, and the latest time a key or trace option may name, in seconds.
inline constexpr unsigned kMaxSeconds = 86400;

// A time in seconds read to the nanosecond.
struct SecondsResult {
  std::optional<sim::Time> ns;
  std::string problem;  // why it was refused, quoting the text; empty when ns is set
};

// Reads seconds written as digits with an optional decimal point ("12", "10.5", ".5"): no sign,
// exponent or spaces, at most 9 decimals (the clock counts nanoseconds), at most kMaxSeconds.
SecondsResult parse_seconds(std::string_view text);

// Time as seconds in the fewest digits that keep it exact: "12", "11.2", "0.000000001".
std::string seconds_text(sim::Time t);

// Rounds seconds to the nearest nanosecond; negative and non-finite values give 0.
sim::Time seconds_to_time(double seconds);

}  // namespace lcdsim
