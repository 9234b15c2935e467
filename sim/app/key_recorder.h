// --record-keys FILE: the keys a window session pressed and the lines it typed, as a key script
// that --keys replays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "atomic_file.h"
#include "board/time.h"

namespace lcdsim {

// A key pressed (held) or released at simulated time t, by its GPIO.
struct RecordedKey {
  sim::Time t = 0;
  std::uint8_t gpio = 0;
  bool held = false;
};

// A line typed into the console at simulated time t, its '\n' included.
struct RecordedTyping {
  sim::Time t = 0;
  std::string text;
};

// The script of key events and typed lines, each kind in the order given, merged by time: a
// comment with the run's end, then `T press KEY`, `T release KEY` or `T type TEXT` for each at
// or before end (a later one never reached the board), T in seconds to the nanosecond, the
// board's own resolution, TEXT with the script's escapes. A script drops the spaces a line
// starts with, which no escape keeps: a typed line that starts with spaces replays without them.
std::string recorded_key_script(const std::vector<RecordedKey> &keys,
                                const std::vector<RecordedTyping> &typing, sim::Time end,
                                std::string_view ending);

// Keeps the events as the window hands them to the board and writes them once the run is over.
// A person's presses are few (an hour of steady typing is some tens of thousands), so they are
// held, 16 bytes each, and the file written in one go.
class KeyRecorder {
 public:
  // Makes the file's temporary, so that an unwritable path is known before the run; nothing has
  // the name until finish(). error() says if it failed.
  explicit KeyRecorder(std::string path);

  void add(sim::Time t, unsigned gpio, bool held);
  void add_typing(sim::Time t, std::string text);
  // The run ended at end, as `ending` (report.json's end) says: writes the script and renames
  // it into place. Returns "" or "lcdsim: ..."; the first call does the work.
  std::string finish(sim::Time end, std::string_view ending);

  // "" or "lcdsim: ..." when the file could not be made or written.
  std::string error() const;
  const std::vector<RecordedKey> &events() const { return events_; }

 private:
  hostio::AtomicFile file_;
  std::vector<RecordedKey> events_;
  std::vector<RecordedTyping> typing_;
  bool finished_ = false;
};

}  // namespace lcdsim
