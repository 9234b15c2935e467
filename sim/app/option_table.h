// lcdsim's options: one table for the parser, the help text and the tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lcdsim {

// The largest --heap lcdsim accepts, in bytes (1 GiB).
inline constexpr std::size_t kMaxHeapBytes = std::size_t{1} << 30;

// The fastest --speed: a demo second in a millisecond is past what a window can show anyway.
inline constexpr double kMaxSpeed = 1000;
// The slowest --speed: a simulated millisecond a second, already slower than anyone watches.
inline constexpr double kMinSpeed = 0.001;

enum class OptionId {
  until,
  hold,
  keys,
  out,
  frames,
  snapshot_at,
  expect_text,
  fail_text,
  expect_png,
  fail_on_warning,
  bus_log,
  console_pty,
  trace,
  trace_from,
  trace_until,
  record,
  record_keys,
  heap,
  malloc_null,
  realtime,
  speed,
  stall_after,
  progress,
  window,
  keep_open,
  scale,
  window_ready,
  verbose,
  version,
  help
};

struct Options;

// How an option's value goes into Options: each kind is a grammar for the text and the field
// (or the later step) that takes what it reads. A new option of a known kind is one table row.
namespace option_value {
struct Flag {  // no value: the field becomes true
  bool Options::*field;
};
struct LastFlag {  // no value: the field becomes true and the options after it are not read
  bool Options::*field;
};
struct RunLength {  // seconds, more than 0
  double Options::*field;
};
struct Seconds {  // seconds, 0 or more
  double Options::*field;
};
struct FileName {  // not empty
  std::string Options::*field;
};
struct FolderName {  // not empty
  std::string Options::*field;
};
struct Texts {  // not empty, with escapes, added to the list
  std::vector<std::string> Options::*field;
};
struct ByteCount {  // a heap size: bytes, or KiB or MiB with K or M
  std::size_t Options::*field;
};
struct SpeedFactor {  // a plain decimal from kMinSpeed to kMaxSpeed
  double Options::*field;
};
struct WindowScale {  // a whole number from 1 to kMaxWindowScale
  unsigned Options::*field;
};
struct Choice {  // one of a few words, kept as written
  std::string Options::*field;
  std::vector<std::string_view> words;
};
struct KeyHold {};      // KEY@T1-T2: its events are added once --until is known
struct KeyScriptFile {  // a script read once --until is known; a named file is added to the list
  std::vector<std::string> Options::*files;
};
struct SnapshotTimes {};  // T[,T...]: each snapshot is kept once --until is known
}  // namespace option_value

using OptionValue =
    std::variant<option_value::Flag, option_value::LastFlag, option_value::RunLength,
                 option_value::Seconds, option_value::FileName, option_value::FolderName,
                 option_value::Texts, option_value::ByteCount, option_value::SpeedFactor,
                 option_value::WindowScale, option_value::Choice, option_value::KeyHold,
                 option_value::KeyScriptFile, option_value::SnapshotTimes>;

struct OptionSpec {
  std::string_view name;   // "--until"
  std::string_view alias;  // a short name ("-h"), or empty
  OptionId id;
  OptionValue take;          // how the parser takes the value into Options
  std::string value;         // what the value is, for "needs a value"; empty for a flag
  std::string_view display;  // the value as the help line shows it ("S"); empty for a flag
  std::string help;          // what the option does, one paragraph
};

// Every option, in the order --help lists them.
const std::vector<OptionSpec> &option_table();

// The option called name (or alias), or null.
const OptionSpec *find_option(std::string_view name);

// The option's help lines: "  --until S   simulated ..." wrapped to the help's width, each
// line ending in '\n'.
std::string option_help(const OptionSpec &spec);

// A limit as messages and the help write it: "1000", "0.001".
std::string limit_text(double value);

// The simulator's own version, "0.1": what an app's --version names after its own (app_info.h).
std::string_view lcdsim_version();

}  // namespace lcdsim
