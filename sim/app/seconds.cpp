#include "seconds.h"

#include <cmath>
#include <limits>

#include "quote.h"

namespace lcdsim {

namespace {

constexpr sim::Time kNsPerSecond = 1'000'000'000;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

SecondsResult parse_seconds(std::string_view text) {
  SecondsResult result;
  std::size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  bool digits_only = true;
  for (char c : whole) digits_only = digits_only && is_digit(c);
  for (char c : fraction) digits_only = digits_only && is_digit(c);
  if (!digits_only || whole.size() + fraction.size() == 0) {
    result.problem =
        quoted(text) +
        " is not a number of seconds (digits with an optional decimal point, e.g. 10.5)";
    return result;
  }
  if (fraction.size() > 9) {
    result.problem = quoted(text) + " is finer than a nanosecond (at most 9 decimals)";
    return result;
  }
  // Stop accumulating once past the limit, so that no number of digits can overflow.
  sim::Time seconds = 0;
  for (char c : whole) {
    seconds = seconds * 10 + static_cast<sim::Time>(c - '0');
    if (seconds > kMaxSeconds) break;
  }
  sim::Time nanos = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    nanos = nanos * 10 + (i < fraction.size() ? static_cast<sim::Time>(fraction[i] - '0') : 0);
  }
  if (seconds > kMaxSeconds || (seconds == kMaxSeconds && nanos > 0)) {
    result.problem = quoted(text) + " is more than " + std::to_string(kMaxSeconds) + " seconds";
    return result;
  }
  result.ns = seconds * kNsPerSecond + nanos;
  return result;
}

std::string seconds_text(sim::Time t) {
  std::string text = std::to_string(t / kNsPerSecond);
  const sim::Time nanos = t % kNsPerSecond;
  if (nanos == 0) return text;
  std::string fraction = std::to_string(nanos);
  fraction.insert(0, 9 - fraction.size(), '0');
  while (fraction.back() == '0') fraction.pop_back();
  return text + "." + fraction;
}

sim::Time seconds_to_time(double seconds) {
  if (!(seconds > 0)) return 0;  // also NaN
  double ns = std::round(seconds * 1e9);
  if (!(ns < 1.8e19))
    return std::numeric_limits<sim::Time>::max();  // past the clock's range (and +inf)
  return static_cast<sim::Time>(ns);
}

}  // namespace lcdsim
