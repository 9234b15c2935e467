// report.json: what a run did, for people and for scripts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app_info.h"
#include "board/observer.h"

namespace lcdsim {

struct Warning {
  double t_s = 0;
  std::string text;
};

struct Report {
  std::string firmware;  // the firmware's name; "" leaves the field out
  AppInfo app;           // the app's name and version; a name of "" leaves the field out
  double sim_time_s = 0;
  std::string console;  // the firmware's console text, byte for byte (its start and end if long)
  std::uint64_t console_omitted_bytes = 0;    // left out between the two
  std::uint64_t console_unwritten_bytes = 0;  // not taken by standard output (closed, not read)
  std::string console_dropped;                // printed before the console started (its start)
  std::uint64_t console_dropped_bytes = 0;    // all of that, kept or not
  unsigned spi_hz = 0;
  std::uint64_t bus_bytes = 0;
  std::uint64_t full_frames = 0;
  std::uint64_t window_writes = 0;
  std::vector<std::pair<double, std::uint16_t>> backlight;  // (t_s, level) at every change
  std::uint64_t backlight_omitted = 0;  // changes left out before the last entry
  std::vector<Warning> warnings;
  std::uint64_t warnings_omitted = 0;  // beyond those kept
  std::string end;  // how the run ended: end_name() of run_outcome.h ("until", "panic", ...)
  int lcdsim_exit_code = 0;  // what lcdsim exits with: exit_code() of the run's outcome
  std::string output_error;  // the first output that failed, one line; "" leaves the field out
  int exit_status = 0;       // the firmware's exit status when end is "exit", else 0
  std::string panic;         // the panic text, "" if none
  std::string crash;         // what crashed and where when end is "crashed"; "" leaves it out
  std::vector<std::string> frames;    // picture files written, in order
  std::vector<double> frame_times_s;  // when each of frames was complete, beside it
  std::vector<std::pair<std::string, double>> snapshots;  // (file, t_s) of each snapshot
  std::vector<std::string> failures;  // failed assertions, one line each; empty: all passed
};

// The report as pretty JSON: the fields above in that order under their own names; times to the
// nanosecond without trailing zeros; strings escaped so that any bytes give valid JSON (bytes
// that are not UTF-8 appear as \u00XX); a non-finite number as null.
std::string to_json(const Report &report);

// Escapes text as the contents of a JSON string (without the quotes), as to_json does.
std::string json_escape(std::string_view text);

// Seconds as to_json writes them: %.9f with trailing zeros (and a bare '.') removed.
std::string json_seconds(double seconds);

// Keeps the backlight channel's PWM compare level at every change: the first write (pwm_init's
// zero) and then each write that sets a different level, up to `keep` entries; beyond that the
// last entry follows the latest change and the ones it replaces are counted.
class BacklightLog : public sim::BoardObserver {
 public:
  static constexpr std::size_t kDefaultKeep = 4096;
  explicit BacklightLog(std::size_t keep = kDefaultKeep) : keep_(keep < 1 ? 1 : keep) {}
  sim::Interests interests() const override {
    sim::Interests i;
    i.pwm_levels = true;
    return i;
  }
  void on_pwm_level(sim::Time t, unsigned slice, unsigned channel, std::uint16_t level) override;
  // (t_s, level), in time order: what Report::backlight holds.
  const std::vector<std::pair<double, std::uint16_t>> &entries() const { return entries_; }
  std::uint64_t omitted() const { return omitted_; }

 private:
  std::size_t keep_;
  std::vector<std::pair<double, std::uint16_t>> entries_;
  std::uint64_t omitted_ = 0;
};

}  // namespace lcdsim
