// The key script: its grammar, and what a script holds once read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/time.h"
#include "key_events.h"

namespace lcdsim {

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

// Bytes typed into the console at simulated time t, as if at a terminal.
struct TimedTyping {
  sim::Time t = 0;
  std::string bytes;
  std::string where;
};

// The glass at simulated time t must equal the picture in file, but for at most max_differing
// pixels.
struct TimedPngExpect {
  sim::Time t = 0;
  std::string file;
  std::uint32_t max_differing = 0;
  std::string where;
};

// Entries that come after the end of the run: they are counted, not kept.
struct LateEntries {
  std::uint64_t count = 0;
  std::string first;  // the first one read: "keys.txt:3: press X at 13 s"
  void add(const std::string &where, const std::string &what);
};

// A `wait TEXT [TIMEOUT]` line and the entries after it, up to the next wait: their times count
// from the moment the console shows TEXT.
struct ScriptWait {
  std::string text;
  std::optional<sim::Time> timeout;  // from when the wait begins; none: to the end of the run
  // When the wait begins, after the time the one before it was met (or the run's start): the
  // latest time of the entries between them, so that text printed before those is not counted.
  sim::Time begins = 0;
  std::string where;
  PackedKeyEvents events;  // in time order; the line set, the source not
  std::vector<TimedSnapshot> snapshots;
  std::vector<TimedExpect> expects;
  std::vector<TimedPngExpect> png_expects;
  std::vector<TimedTyping> typing;
};

// A key script read: its key events in time order (equal times in script order) and its other
// entries in script order, those before its first wait; then its waits, each with the entries
// after it.
struct KeyScript {
  PackedKeyEvents events;  // source 0; see KeySchedule
  std::vector<TimedSnapshot> snapshots;
  std::vector<TimedExpect> expects;
  std::vector<TimedPngExpect> png_expects;
  std::vector<TimedTyping> typing;  // up to the end of the run
  LateEntries late_events;          // key events after the end
  LateEntries late_snapshots;       // snapshots after the end
  std::vector<ScriptWait> waits;    // in script order
};

// The most key events lcdsim keeps from its scripts and options before the end of the run (a
// day of key tests has a few hundred thousand): packed, a few MiB of them; 16 MiB while a script
// out of time order is read (see KeyEventCollector).
inline constexpr std::size_t kMaxKeyEvents = std::size_t{1} << 20;
// The most snapshots and expectations (of text and of pictures) lcdsim keeps.
inline constexpr std::size_t kMaxTimedChecks = 65536;
// The longest line of a key script: a device that never ends a line (/dev/zero) is refused.
inline constexpr std::size_t kMaxKeyScriptLine = 64 * 1024;
// The most script text lcdsim reads, of all its --keys scripts together (a day of every key in
// turn is 2.6 MB): a script past it is refused at the line that passes it, whatever it holds.
inline constexpr std::uint64_t kMaxKeyScriptBytes = std::uint64_t{64} << 20;
// The most text the scripts' lines keep, together with --expect-text and --fail-text: the texts
// of expect, wait and type lines, the names of snapshots and pictures, and where each line is
// (for its messages). A script past it is refused at the line that passes it, so a script of
// long expectations cannot take the host's memory.
inline constexpr std::uint64_t kMaxKeptText = std::uint64_t{4} << 20;

// What the scripts of one run have used of the limits above, shared by their readers.
struct ScriptBudget {
  std::uint64_t bytes = 0;      // script text read
  std::uint64_t kept_text = 0;  // text kept
};

// Reads a key script: one entry per line with T in seconds:
//   T press KEY | T release KEY   a key event (KEY in any case)
//   T snapshot NAME               the glass at T as NAME (".png" added when missing), a plain
//                                 file name: no folder, no control bytes, none of lcdsim's own
//                                 outputs (frame-NNN, final, report, any ending in .diff)
//   T expect TEXT                 the console holds TEXT by T; TEXT runs to the end of the line
//                                 or a '#', spaces round it dropped; \# \\ \r \n \t escape
//   T expect-png FILE [N]         the glass at T equals the picture FILE, but for at most N
//                                 pixels (default 0)
//   T type TEXT                   TEXT reaches the console's input at T, as typed at a terminal;
//                                 TEXT as for expect (\n or \r for Enter); after `until`,
//                                 dropped
//   wait TEXT [TIMEOUT]           (no time) the lines after it, up to the next wait, count
//                                 their times from the moment the console shows TEXT (as for
//                                 expect); only text printed once the wait begins counts, and it
//                                 begins at the latest time of the lines between it and the wait
//                                 before it. TIMEOUT, in seconds from then, is the last field
//                                 when it reads as a time and text comes before it
// '#' starts a comment (a whole line or after the entry); blank lines are ignored; a UTF-8 byte
// order mark before the first line is skipped. name is how messages call the script. Key events
// and snapshots before the first wait and after `until` are counted in late_events and
// late_snapshots, not kept; after a wait, when the lines happen is known only as the run goes.
// Events of one key at one time are kept as the first and the last of them: the board sees only the
// last, and the first says whether the key was already pressed. The first faulty line ends the
// parse: the error is one line, "lcdsim: NAME:LINE: ...". budget (when given) is shared with the
// run's other scripts, for kMaxKeyScriptBytes and kMaxKeptText; else the script has its own.
class KeyScriptReader {
 public:
  KeyScriptReader(std::string name, sim::Time until = std::numeric_limits<sim::Time>::max(),
                  ScriptBudget *budget = nullptr);
  // Takes the next line (without its '\n'); false, with error() set, for a faulty one.
  bool take(std::string_view line);
  const std::string &error() const { return error_; }
  // What the lines gave, in time order; once, after the last line.
  KeyScript finish();

 private:
  bool refuse(const std::string &problem);
  // Whether the line's entry may keep `text` more bytes (and where it is); refused if not.
  bool keeps(std::size_t text);
  bool key_event(sim::Time t, unsigned gpio, bool held);
  bool wait(std::string_view entry);
  std::string where() const;
  std::size_t checks() const;
  bool waiting() const { return !script_.waits.empty(); }

  std::string name_;
  sim::Time until_;
  ScriptBudget own_budget_;
  ScriptBudget *budget_;
  std::uint32_t number_ = 0;
  KeyScript script_;
  // The key events of the lines read last (the script's own before its first wait, else the
  // last wait's), until the next wait or finish() takes them.
  KeyEventCollector events_;
  std::size_t events_before_ = 0;  // key events kept, but those read last
  std::size_t checks_before_ = 0;  // snapshots, expectations and typing kept, but ...
  sim::Time latest_time_ = 0;      // the latest time of the lines since the last wait
  std::string error_;
};

struct KeyScriptResult {
  std::optional<KeyScript> script;  // set on success
  std::string error;                // one line, "lcdsim: NAME:LINE: ..." or empty
};

// Reads a whole key script from in; see KeyScriptReader.
KeyScriptResult parse_key_script(std::istream &in, const std::string &name,
                                 sim::Time until = std::numeric_limits<sim::Time>::max(),
                                 ScriptBudget *budget = nullptr);

// Reads the key script in the file at path ("-": standard input) once, whole; an unreadable one
// gives "lcdsim: cannot read key script PATH: reason".
KeyScriptResult read_key_script(const std::string &path,
                                sim::Time until = std::numeric_limits<sim::Time>::max(),
                                ScriptBudget *budget = nullptr);

// Text with the escapes of an expect line read (\# \\ \r \n \t); nothing, with problem set, for
// a lone or unknown escape.
std::optional<std::string> unescape(std::string_view text, std::string &problem);

}  // namespace lcdsim
