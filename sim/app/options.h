// lcdsim's command line.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "key_schedule.h"
#include "key_script.h"
#include "option_table.h"

namespace lcdsim {

struct Options {
  double until_s = 12;  // simulated seconds to run: the demo is in its key test by then
  KeySchedule keys;     // --hold and --keys events, read by time; equal times in the given order
  std::vector<std::string> key_files;       // --keys FILE but "-", in order: inputs, never cleared
  std::vector<TimedSnapshot> snapshots;     // --snapshot-at and scripts' snapshot lines, by time
  std::vector<TimedExpect> expects;         // scripts' expect lines, by time
  std::vector<TimedPngExpect> png_expects;  // scripts' expect-png lines, by time
  std::vector<TimedTyping> typing;          // scripts' type lines, in script order
  std::vector<std::string> expect_text;     // --expect-text, in the given order
  std::vector<std::string> fail_text;       // --fail-text, in the given order
  std::string expect_png;                   // --expect-png FILE; empty: none
  std::string out_dir;                      // empty: no output files
  std::string frames = "all";               // --frames: "all" or "none"
  bool fail_on_warning = false;             // --fail-on-warning
  std::string bus_log_path;                 // --bus-log FILE; empty: none
  bool console_pty = false;                 // --console-pty
  std::string trace_path;                   // empty: no trace
  double trace_from_s = 0;                  // --trace-from: the trace starts here
  double trace_until_s = -1;                // -1: trace the whole run
  std::string record_path;                  // --record FILE.gif; empty: none
  std::string record_keys_path;             // --record-keys FILE; empty: none
  std::size_t heap_bytes = 0;               // 0: the board's default
  bool malloc_returns_null = false;
  bool realtime = false;
  bool progress = false;     // --progress: a progress line on standard error even if not a terminal
  double speed = 0;          // --speed: times real time to pace at; 0: not given (1 when paced)
  double stall_after_s = 3;  // --stall-after: real seconds of the firmware's own code alone
  bool window = false;       // --window: show the panel and take keys from the keyboard and mouse
  bool keep_open = false;    // --keep-open: the window stays after the run until closed
  bool window_ready = false;  // --window-ready: say when the window takes keys
  unsigned scale = 2;         // --scale: window pixels per glass pixel, 1-8
  bool verbose = false;       // --verbose: also the notes that are seldom news
  bool help = false;     // --help / -h: print usage() and exit 0; the options after it are not read
  bool version = false;  // --version: print version_text() of the app and exit 0, as --help does

  // Each script's waits, each with the lines after it (their times from its text).
  std::vector<std::vector<ScriptWait>> waits;
};

struct ParseResult {
  std::optional<Options> options;
  std::string error;                  // one line starting "lcdsim: " when options is empty
  std::vector<std::string> warnings;  // one line each, "lcdsim: ...": the run goes on
};

// Reads the command line (argv[0] is the program). Values follow their option as the next
// argument or after '=' (--until=5); a next argument starting with "--" or "-h" is taken as a
// missing value. Reads the --keys scripts once the options are read, keeping only what comes by
// --until. Refuses unknown options, missing or malformed values, unknown key names and
// positional arguments with a message naming the option and the text (an unknown option or key
// with a "did you mean" hint). Warns, one line for each kind, of key events, snapshots and a
// trace start after --until and of releases with no press before them.
ParseResult parse_options(int argc, const char *const *argv);

}  // namespace lcdsim
