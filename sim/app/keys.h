// Key events for a run: names, times and the key script format.
#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/observer.h"

namespace lcdsim {

// The longest run, and the latest time a key or trace option may name, in seconds.
inline constexpr unsigned kMaxSeconds = 86400;

// A key pressed (held = true) or released at simulated time t.
struct KeyEvent {
  sim::Time t = 0;
  unsigned gpio = 0;
  bool held = false;
  std::string key;  // its name, as in sim::wiring::kKeys
};

// The GPIO of the key called name (case-sensitive: "A", "up", "select", ...), or nothing.
std::optional<unsigned> find_key(std::string_view name);

// "A B X Y up down left right select start L R": for messages and help.
std::string key_names();

// A time in seconds read to the nanosecond.
struct SecondsResult {
  std::optional<sim::Time> ns;
  std::string problem;  // why it was refused, quoting the text; empty when ns is set
};

// Reads seconds written as digits with an optional decimal point ("12", "10.5", ".5"): no sign,
// exponent or spaces, at most 9 decimals (the clock counts nanoseconds), at most kMaxSeconds.
SecondsResult parse_seconds(std::string_view text);

// Rounds seconds to the nearest nanosecond; negative and non-finite values give 0.
sim::Time seconds_to_time(double seconds);

struct KeyScriptResult {
  std::optional<std::vector<KeyEvent>> events;  // in script order, not sorted
  std::string error;                            // one line, "lcdsim: NAME:LINE: ..." or empty
};

// Reads a key script: one event per line, "T press KEY" or "T release KEY" with T in seconds;
// '#' starts a comment (a whole line or after the entry); blank lines are ignored. name is how
// messages call the script. The first faulty line ends the parse with its line number.
KeyScriptResult parse_key_script(std::istream &in, const std::string &name);

// Reads and parses the key script at path. An unreadable file gives
// "lcdsim: cannot read key script PATH: reason".
KeyScriptResult load_key_script(const std::string &path);

}  // namespace lcdsim
