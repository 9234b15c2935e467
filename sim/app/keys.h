// Key events for a run: names, times and the key script format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "board/observer.h"

namespace lcdsim {

// The longest run, and the latest time a key or trace option may name, in seconds.
inline constexpr unsigned kMaxSeconds = 86400;

// A key pressed (held = true) or released at simulated time t. Small, since a day's script has
// a hundred thousand: where it was given is its source in a KeySchedule and, for a script, its
// line.
struct KeyEvent {
  sim::Time t = 0;
  std::uint32_t line = 0;    // the script line; 0 for a --hold
  std::uint16_t source = 0;  // the KeySchedule source it came from
  std::uint8_t gpio = 0;
  bool held = false;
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

// The key's name as sim::wiring::kKeys spells it, by its GPIO ("?" for no key's).
std::string_view key_name(unsigned gpio);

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

// The most of a key script lcdsim holds in memory: all of one that cannot be read twice (a pipe,
// a device), and one line of any.
inline constexpr std::size_t kMaxKeyScriptBytes = std::size_t{1} << 20;

class ScriptFile;

// The key events of a run from all their sources (--hold options and --keys scripts), read in
// time order with equal times in the order the sources and their lines were given. A script in
// time order is not held in memory: it is read again as the events are wanted, and a script
// that changed since it was checked is reported rather than read.
class KeySchedule {
 public:
  KeySchedule();
  ~KeySchedule();
  KeySchedule(const KeySchedule &);
  KeySchedule &operator=(const KeySchedule &);
  KeySchedule(KeySchedule &&) noexcept;
  KeySchedule &operator=(KeySchedule &&) noexcept;

  // A --hold: the press and the release (after it) of gpio; where names it in messages.
  void add_hold(sim::Time press, sim::Time release, unsigned gpio, std::string where);
  // Checks the key script at path line by line and adds its key events; its snapshots and
  // expectations are appended to the vectors. Returns "" or the one-line error of
  // parse_key_script (an unreadable file: "lcdsim: cannot read key script PATH: reason").
  std::string add_script(const std::string &path, std::vector<TimedSnapshot> &snapshots,
                         std::vector<TimedExpect> &expects);
  bool empty() const { return sources_.empty(); }

  // "--hold 'A@1-2'" or "keys.txt:3": where an event was given, for messages.
  std::string where(const KeyEvent &e) const;

  // Reads the events in order; each reader starts from the first.
  class Reader {
   public:
    ~Reader();
    Reader(Reader &&) noexcept;
    // The next event; nothing at the end or once error() is set.
    std::optional<KeyEvent> next();
    // "" or one line, "lcdsim: ...": a script changed or could not be read again.
    const std::string &error() const { return error_; }

   private:
    friend class KeySchedule;
    struct Cursor;
    explicit Reader(const KeySchedule &schedule);
    void advance(Cursor &c, std::size_t index);  // reads the cursor's next event into its head
    std::vector<Cursor> cursors_;
    std::string error_;
  };
  Reader read() const;

 private:
  struct Source;
  std::vector<Source> sources_;
};

// Hands a run's key events to the board a batch at a time, each batch before its time comes, so
// that a long script is never held whole. The board calls the feed back at each batch's last
// time for the next.
class KeyFeed {
 public:
  // Hands over the first batch at once; failed is called (and error() set) if a script cannot
  // be read again during the run.
  KeyFeed(sim::Board &board, const KeySchedule &keys, std::function<void()> failed);
  KeyFeed(const KeyFeed &) = delete;
  KeyFeed &operator=(const KeyFeed &) = delete;
  // Whether every event is with the board.
  bool done() const { return !next_; }
  const std::string &error() const { return reader_.error(); }

 private:
  void refill();
  sim::Board &board_;
  KeySchedule::Reader reader_;
  std::optional<KeyEvent> next_;  // read, not yet handed over
  sim::Time last_ = 0;            // the time of the latest handed over
  std::function<void()> failed_;
};

}  // namespace lcdsim
