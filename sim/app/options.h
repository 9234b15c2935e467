// lcdsim's command line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "keys.h"

namespace lcdsim {

// The largest --heap lcdsim accepts, in bytes (1 GiB).
inline constexpr std::size_t kMaxHeapBytes = std::size_t{1} << 30;
// The largest --scale: a 240-pixel glass at 8 times already fills most screens.
inline constexpr unsigned kMaxWindowScale = 8;

struct Options {
  double until_s = 12;  // simulated seconds to run: the demo is in its key test by then
  std::vector<KeyEvent> key_events;  // --hold and --keys, by time; equal times in the given order
  std::string out_dir;               // empty: no output files
  std::string trace_path;            // empty: no trace
  double trace_until_s = -1;         // -1: trace the whole run
  std::size_t heap_bytes = 0;        // 0: the board's default
  bool malloc_returns_null = false;
  bool realtime = false;
  bool window = false;  // --window: show the panel and take keys from the keyboard and mouse
  unsigned scale = 2;   // --scale: window pixels per glass pixel, 1-8
  bool help = false;    // --help / -h: print usage() and exit 0; the options after it are not read
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;  // one line starting "lcdsim: " when options is empty
};

// Reads the command line (argv[0] is the program). Values follow their option as the next
// argument or after '=' (--until=5); a next argument starting with "--" or "-h" is taken as a
// missing value. Reads the --keys scripts. Refuses unknown options, missing or malformed values,
// unknown key names and positional arguments with a message naming the option and the text.
ParseResult parse_options(int argc, const char *const *argv);

// The --help text.
std::string usage();

}  // namespace lcdsim
