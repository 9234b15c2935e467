// Key events for a run: names, times and the key script format.
#pragma once

#include <cstddef>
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
  std::string key;    // its name, as in sim::wiring::kKeys
  std::string where;  // where it was given, for messages: "--hold 'A@1-2'" or "keys.txt:3"
};

// A picture of the glass to take at simulated time t, as file `name` (ending in .png).
struct TimedSnapshot {
  sim::Time t = 0;
  std::string name;
  std::string where;
};

// Text the console must hold by simulated time t.
struct TimedExpect {
  sim::Time t = 0;
  std::string text;
  std::string where;
};

// The GPIO of the key called name in any case ("A", "a", "up", "UP", "Select", ...), or nothing.
std::optional<unsigned> find_key(std::string_view name);

// The key's own name as sim::wiring::kKeys spells it, found in any case, or nothing.
std::optional<std::string_view> canonical_key(std::string_view name);

// " (did you mean 'X'?)" naming the candidate closest to `text` when it is near enough to be a
// slip (a few letters wrong, or only the case); "" otherwise.
std::string did_you_mean(std::string_view text, const std::vector<std::string_view> &candidates);

// "unknown key 'K' (did you mean ...?) (keys: ...)": the message for a name that is no key.
std::string unknown_key(std::string_view name);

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

// Time as seconds in the fewest digits that keep it exact: "12", "11.2", "0.000000001".
std::string seconds_text(sim::Time t);

// Rounds seconds to the nearest nanosecond; negative and non-finite values give 0.
sim::Time seconds_to_time(double seconds);

struct KeyScriptResult {
  std::optional<std::vector<KeyEvent>> events;  // in script order, not sorted; set on success
  std::vector<TimedSnapshot> snapshots;         // "T snapshot NAME" lines, in script order
  std::vector<TimedExpect> expects;             // "T expect TEXT" lines, in script order
  std::string error;                            // one line, "lcdsim: NAME:LINE: ..." or empty
};

// Reads a key script: one entry per line with T in seconds:
//   T press KEY | T release KEY   a key event (KEY in any case)
//   T snapshot NAME               the glass at T as NAME (".png" added when missing), a plain
//                                 file name: no folder
//   T expect TEXT                 the console holds TEXT by T; TEXT runs to the end of the line
//                                 or a '#', spaces round it dropped; \# \\ \r \n \t escape
// '#' starts a comment (a whole line or after the entry); blank lines are ignored. name is how
// messages call the script. The first faulty line ends the parse with its line number.
KeyScriptResult parse_key_script(std::istream &in, const std::string &name);

// The largest key script lcdsim reads, in bytes.
inline constexpr std::size_t kMaxKeyScriptBytes = std::size_t{1} << 20;

// Reads and parses the key script at path. An unreadable file gives
// "lcdsim: cannot read key script PATH: reason", one larger than kMaxKeyScriptBytes
// "lcdsim: key script PATH is larger than 1 MiB".
KeyScriptResult load_key_script(const std::string &path);

}  // namespace lcdsim
