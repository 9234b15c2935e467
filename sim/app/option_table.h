// lcdsim's options: one table for the parser, the help text and the tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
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
  snapshot_at,
  expect_text,
  fail_text,
  expect_png,
  bus_log,
  console_pty,
  trace,
  trace_from,
  trace_until,
  heap,
  malloc_null,
  realtime,
  speed,
  progress,
  window,
  keep_open,
  scale,
  window_ready,
  verbose,
  version,
  help
};

struct OptionSpec {
  std::string_view name;   // "--until"
  std::string_view alias;  // a short name ("-h"), or empty
  OptionId id;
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

// "lcdsim 0.1": what --version prints, without the newline.
std::string version_text();

}  // namespace lcdsim
