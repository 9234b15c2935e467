// Each kind of option value, read from its text into the options the command line is building.
#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "options.h"

namespace lcdsim {

// A --hold, read: its key and times, kept until --until is known.
struct HoldResult {
  sim::Time press = 0, release = 0;
  unsigned gpio = 0;
  std::string where;
  std::string error;
};

// A --hold or a --keys, taken once --until is known.
struct KeySource {
  HoldResult hold;
  std::string script;  // the script's path; empty for a hold
};

// The command line as read so far: the options, and what has to wait for the end of the run.
struct OptionReading {
  Options options;
  std::set<OptionId> given;  // the options seen, for the checks of one option against another
  bool standard_input_taken = false;
  bool stopped = false;  // --help or --version: the options after it are not read
  std::vector<KeySource> key_sources;
  std::vector<TimedSnapshot> snapshots_at;  // --snapshot-at's, kept once --until is known
};

// Reads value as spec's table row says and takes it into reading. Returns "" or the one-line
// error, naming the option.
std::string take_value(const OptionSpec &spec, std::string_view value, OptionReading &reading);

}  // namespace lcdsim
