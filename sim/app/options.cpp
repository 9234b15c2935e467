#include "options.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string_view>

#include "quote.h"
#include "vcd_trace.h"
#include "window.h"

namespace lcdsim {

namespace {

enum class Id {
  until,
  hold,
  keys,
  out,
  trace,
  trace_until,
  heap,
  malloc_null,
  realtime,
  progress,
  window,
  scale,
  help,
  keep_open,
  speed,
  expect_text,
  fail_text,
  expect_png,
  snapshot_at,
  bus_log,
  console_pty,
  trace_from,
  verbose
};

struct Spec {
  std::string_view name;
  Id id;
  std::string_view value;  // what the value is, for "needs a value"; empty for a flag
};

constexpr Spec kSpecs[] = {
    {"--until", Id::until, "seconds"},
    {"--hold", Id::hold, "KEY@T1-T2"},
    {"--keys", Id::keys, "a key script file"},
    {"--out", Id::out, "a folder"},
    {"--trace", Id::trace, "a file, e.g. run.vcd"},
    {"--trace-from", Id::trace_from, "seconds"},
    {"--trace-until", Id::trace_until, "seconds"},
    {"--heap", Id::heap, "bytes"},
    {"--malloc-returns-null", Id::malloc_null, ""},
    {"--realtime", Id::realtime, ""},
    {"--progress", Id::progress, ""},
    {"--window", Id::window, ""},
    {"--scale", Id::scale, "a whole number 1-8"},
    {"--keep-open", Id::keep_open, ""},
    {"--speed", Id::speed, "a factor, e.g. 0.5"},
    {"--expect-text", Id::expect_text, "text"},
    {"--fail-text", Id::fail_text, "text"},
    {"--expect-png", Id::expect_png, "a PNG file"},
    {"--snapshot-at", Id::snapshot_at, "seconds, e.g. 11.2,11.6"},
    {"--bus-log", Id::bus_log, "a file"},
    {"--console-pty", Id::console_pty, ""},
    {"--verbose", Id::verbose, ""},
    {"--help", Id::help, ""},
    {"-h", Id::help, ""},
};

const Spec *find_spec(std::string_view name) {
  for (const Spec &spec : kSpecs) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

std::string unknown_option(std::string_view name) {
  std::vector<std::string_view> names;
  for (const Spec &spec : kSpecs) names.push_back(spec.name);
  return "lcdsim: unknown option " + quoted(name) + did_you_mean(name, names) + " (see --help)";
}

// A speed factor: a plain decimal number, 0 < F <= kMaxSpeed.
std::optional<double> parse_speed(std::string_view text) {
  bool ok = !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos &&
            text.find('.') == text.rfind('.') && text != ".";
  if (!ok) return std::nullopt;
  const double f = std::strtod(std::string(text).c_str(), nullptr);
  if (!(f > 0) || f > kMaxSpeed) return std::nullopt;
  return f;
}

// Looks over the key events, snapshots and expectations for what cannot be meant: anything after
// the end of the run, a release of a key that is not held.
// A script that changed since it was read gives error instead.
std::vector<std::string> check_schedule(const Options &options, std::string &error) {
  std::vector<std::string> warnings;
  const sim::Time end = seconds_to_time(options.until_s);
  const std::string after = " s comes after --until " + seconds_text(end) + " s: it never happens";
  std::map<unsigned, bool> held;
  KeySchedule::Reader events = options.keys.read();
  while (const std::optional<KeyEvent> e = events.next()) {
    const std::string key(key_name(e->gpio));
    const std::string what = std::string(e->held ? "press " : "release ") + key;
    if (e->t > end) {
      warnings.push_back("lcdsim: " + options.keys.where(*e) + ": " + what + " at " +
                         seconds_text(e->t) + after);
    } else if (!e->held && !held[e->gpio]) {
      warnings.push_back("lcdsim: " + options.keys.where(*e) + ": " + what + " at " +
                         seconds_text(e->t) + " s, but " + key + " is not held then");
    }
    held[e->gpio] = e->held;
  }
  error = events.error();
  for (const TimedSnapshot &snap : options.snapshots) {
    if (snap.t > end) {
      warnings.push_back("lcdsim: " + snap.where + ": snapshot " + snap.name + " at " +
                         seconds_text(snap.t) + after);
    }
  }
  for (const TimedExpect &expect : options.expects) {
    if (expect.t > end) {
      warnings.push_back("lcdsim: " + expect.where + ": expect at " + seconds_text(expect.t) +
                         " s comes after --until " + seconds_text(end) + " s: it will fail");
    }
  }
  return warnings;
}

// An argument that reads as an option is not taken as the previous option's value, so that
// "--out --trace x.vcd" is refused rather than making a folder called "--trace".
bool looks_like_option(std::string_view arg) {
  return arg.substr(0, 2) == "--" || arg == "-h";
}

struct HoldResult {
  sim::Time press = 0, release = 0;
  unsigned gpio = 0;
  std::string where;
  std::string error;
};

HoldResult parse_hold(std::string_view value) {
  HoldResult result;
  const std::string prefix = "lcdsim: --hold " + quoted(value) + ": ";
  std::size_t at = value.find('@');
  std::size_t dash = at == std::string_view::npos ? at : value.find('-', at + 1);
  if (dash == std::string_view::npos) {
    result.error = prefix + "not KEY@T1-T2 (e.g. A@11-11.5)";
    return result;
  }
  std::string_view key = value.substr(0, at);
  std::optional<std::string_view> name = canonical_key(key);
  if (!name) {
    result.error = prefix + unknown_key(key);
    return result;
  }
  const unsigned gpio = *find_key(*name);
  SecondsResult press = parse_seconds(value.substr(at + 1, dash - at - 1));
  SecondsResult release = parse_seconds(value.substr(dash + 1));
  if (!press.ns || !release.ns) {
    result.error = prefix + (press.ns ? release.problem : press.problem);
    return result;
  }
  if (*press.ns >= *release.ns) {
    result.error = prefix + "the release (T2) must come after the press (T1)";
    return result;
  }
  result.press = *press.ns;
  result.release = *release.ns;
  result.gpio = gpio;
  result.where = "--hold " + quoted(value);
  return result;
}

// A positive whole number of bytes, optionally in KiB (K or k) or MiB (M or m).
std::optional<std::size_t> parse_bytes(std::string_view text, std::string &problem) {
  std::size_t unit = 1;
  std::string_view digits = text;
  const char suffix = digits.empty() ? '\0' : digits.back();
  if (suffix == 'K' || suffix == 'k' || suffix == 'M' || suffix == 'm') {
    unit = suffix == 'K' || suffix == 'k' ? std::size_t{1} << 10 : std::size_t{1} << 20;
    digits.remove_suffix(1);
  }
  bool ok = !digits.empty();
  for (char c : digits) ok = ok && c >= '0' && c <= '9';
  if (!ok) {
    problem = quoted(text) + " is not a byte count (a whole number, optionally followed by K or M)";
    return std::nullopt;
  }
  std::size_t value = 0;
  for (char c : digits) {
    value = value * 10 + static_cast<std::size_t>(c - '0');
    if (value > kMaxHeapBytes) break;  // stops before any overflow
  }
  if (value == 0) {
    problem = "the heap must be at least 1 byte";
    return std::nullopt;
  }
  if (value > kMaxHeapBytes / unit) {
    problem = quoted(text) + " is more than " + std::to_string(kMaxHeapBytes >> 20) + "M";
    return std::nullopt;
  }
  return value * unit;
}

}  // namespace

ParseResult parse_options(int argc, const char *const *argv) {
  ParseResult result;
  Options options;
  bool trace_until_given = false;
  bool trace_from_given = false;
  bool scale_given = false;
  auto refuse = [&](std::string message) {
    result.error = std::move(message);
    return result;
  };
  for (int i = 1; i < argc && argv[i] != nullptr; ++i) {
    std::string_view arg = argv[i];
    std::string_view name = arg;
    std::optional<std::string_view> inline_value;
    if (arg.substr(0, 2) == "--") {
      std::size_t eq = arg.find('=');
      if (eq != std::string_view::npos) {
        name = arg.substr(0, eq);
        inline_value = arg.substr(eq + 1);
      }
    } else if (arg != "-h") {
      return refuse(arg.size() > 1 && arg[0] == '-'
                        ? unknown_option(arg)
                        : "lcdsim: unexpected argument " + quoted(arg) + " (see --help)");
    }
    const Spec *spec = find_spec(name);
    if (spec == nullptr) return refuse(unknown_option(name));
    const std::string opt(spec->name);
    if (spec->value.empty()) {
      if (inline_value) return refuse("lcdsim: " + opt + " takes no value");
    } else if (!inline_value) {
      if (i + 1 >= argc || argv[i + 1] == nullptr || looks_like_option(argv[i + 1])) {
        return refuse("lcdsim: " + opt + " needs a value (" + std::string(spec->value) + ")");
      }
      inline_value = std::string_view(argv[++i]);
    }
    std::string_view value = inline_value.value_or(std::string_view{});

    switch (spec->id) {
      case Id::until:
      case Id::trace_from:
      case Id::trace_until: {
        SecondsResult seconds = parse_seconds(value);
        if (!seconds.ns) return refuse("lcdsim: " + opt + ": " + seconds.problem);
        double s = static_cast<double>(*seconds.ns) / 1e9;
        if (spec->id == Id::until) {
          if (*seconds.ns == 0) return refuse("lcdsim: --until: the run must last more than 0 s");
          options.until_s = s;
        } else if (spec->id == Id::trace_from) {
          options.trace_from_s = s;
          trace_from_given = true;
        } else {
          options.trace_until_s = s;
          trace_until_given = true;
        }
        break;
      }
      case Id::hold: {
        HoldResult hold = parse_hold(value);
        if (!hold.error.empty()) return refuse(hold.error);
        options.keys.add_hold(hold.press, hold.release, hold.gpio, std::move(hold.where));
        break;
      }
      case Id::keys: {
        const std::string error =
            options.keys.add_script(std::string(value), options.snapshots, options.expects);
        if (!error.empty()) return refuse(error);
        break;
      }
      case Id::snapshot_at: {
        std::size_t start = 0;
        for (;;) {
          const std::size_t comma = value.find(',', start);
          const std::string_view item = value.substr(start, comma - start);
          SecondsResult t = parse_seconds(item);
          if (!t.ns) return refuse("lcdsim: --snapshot-at: " + t.problem);
          options.snapshots.push_back(TimedSnapshot{*t.ns, "snap-" + seconds_text(*t.ns) + ".png",
                                                    "--snapshot-at " + quoted(value)});
          if (comma == std::string_view::npos) break;
          start = comma + 1;
        }
        break;
      }
      case Id::expect_text:
      case Id::fail_text:
        if (value.empty()) return refuse("lcdsim: " + opt + ": the text is empty");
        (spec->id == Id::expect_text ? options.expect_text : options.fail_text)
            .push_back(std::string(value));
        break;
      case Id::expect_png:
        if (value.empty()) return refuse("lcdsim: --expect-png: the file name is empty");
        options.expect_png = std::string(value);
        break;
      case Id::bus_log:
        if (value.empty()) return refuse("lcdsim: --bus-log: the file name is empty");
        options.bus_log_path = std::string(value);
        break;
      case Id::console_pty:
        options.console_pty = true;
        break;
      case Id::verbose:
        options.verbose = true;
        break;
      case Id::keep_open:
        options.keep_open = true;
        break;
      case Id::speed: {
        std::optional<double> f = parse_speed(value);
        if (!f) {
          return refuse("lcdsim: --speed: " + quoted(value) +
                        " is not a factor above 0 and at most 1000 (e.g. 0.5, 2)");
        }
        options.speed = *f;
        break;
      }
      case Id::out:
        if (value.empty()) return refuse("lcdsim: --out: the folder name is empty");
        options.out_dir = std::string(value);
        break;
      case Id::trace:
        if (value.empty()) return refuse("lcdsim: --trace: the file name is empty");
        options.trace_path = std::string(value);
        break;
      case Id::heap: {
        std::string problem;
        std::optional<std::size_t> bytes = parse_bytes(value, problem);
        if (!bytes) return refuse("lcdsim: --heap: " + problem);
        options.heap_bytes = *bytes;
        break;
      }
      case Id::malloc_null:
        options.malloc_returns_null = true;
        break;
      case Id::realtime:
        options.realtime = true;
        break;
      case Id::progress:
        options.progress = true;
        break;
      case Id::window:
        options.window = true;
        break;
      case Id::scale: {
        // At most one digit is ever valid, so a long text cannot overflow.
        const bool digit = value.size() == 1 && value[0] >= '1' && value[0] <= '9';
        const unsigned n = digit ? static_cast<unsigned>(value[0] - '0') : 0;
        if (n == 0 || n > kMaxWindowScale) {
          return refuse("lcdsim: --scale: " + quoted(value) + " is not a whole number from 1 to " +
                        std::to_string(kMaxWindowScale));
        }
        options.scale = n;
        scale_given = true;
        break;
      }
      case Id::help:
        options.help = true;
        result.options = std::move(options);
        return result;
    }
  }
  if (trace_until_given && options.trace_path.empty()) {
    return refuse("lcdsim: --trace-until needs --trace FILE.vcd");
  }
  if (trace_from_given && options.trace_path.empty()) {
    return refuse("lcdsim: --trace-from needs --trace FILE.vcd");
  }
  if (trace_from_given && trace_until_given && options.trace_from_s >= options.trace_until_s) {
    return refuse("lcdsim: --trace-from must come before --trace-until");
  }
  if (scale_given && !options.window) return refuse("lcdsim: --scale needs --window");
  if (options.keep_open && !options.window) return refuse("lcdsim: --keep-open needs --window");
  if (!options.snapshots.empty() && options.out_dir.empty()) {
    return refuse("lcdsim: " + options.snapshots.front().where +
                  ": snapshots need --out DIR to go into");
  }
  // Two snapshots under one name: the later would silently replace the earlier.
  std::map<std::string, const TimedSnapshot *> taken;
  for (const TimedSnapshot &snap : options.snapshots) {
    const auto [it, fresh] = taken.emplace(snap.name, &snap);
    if (!fresh) {
      return refuse("lcdsim: " + snap.where + ": snapshot " + snap.name + " is already taken at " +
                    seconds_text(it->second->t) + " s by " + it->second->where);
    }
  }
  auto by_time = [](const auto &a, const auto &b) { return a.t < b.t; };
  std::stable_sort(options.snapshots.begin(), options.snapshots.end(), by_time);
  std::stable_sort(options.expects.begin(), options.expects.end(), by_time);
  std::string error;
  result.warnings = check_schedule(options, error);
  if (!error.empty()) {
    result.warnings.clear();
    return refuse(error);
  }
  result.options = std::move(options);
  return result;
}

namespace {

// The trace's wire names from `first` up to `end`, one space apart.
std::string wire_names(std::size_t first, std::size_t end) {
  std::string names;
  for (std::size_t w = first; w < end; ++w) {
    names += (names.empty() ? "" : " ") + std::string(VcdTrace::kWireNames[w]);
  }
  return names;
}

}  // namespace

std::string usage() {
  return R"(Usage: lcdsim [options]

Runs a firmware for the 1.3-inch LCD board on a simulated board: an RP2350 (pico2) with a
240 x 240 SPI colour panel, a PWM backlight and twelve keys. Time is simulated: the run stops
after --until seconds of board time and takes far less real time, and every run is
deterministic. The firmware's own code runs in zero simulated time: only its sleeps and bus
transfers take time, so its timings differ from the board's by the time its drawing takes.
Standard output carries the firmware's console, byte for byte; lcdsim's own notes go to
standard error.

Options (a value may also follow '=', as in --until=5):
  --until S              simulated seconds to run, 0 < S <= 86400
                         (default 12: into the key test)
  --hold KEY@T1-T2       hold KEY from T1 to T2 seconds, 0 <= T1 < T2; may repeat
  --keys FILE            a key script (below): key events, snapshots and expectations; may
                         repeat
  --out DIR              write frame-NNN.png, final.png and report.json into DIR, created if
                         missing (default: no files); first removes from DIR what an earlier
                         run wrote there (frame-*.png, snap-*.png, final*.png, report.json)
                         and nothing else
  --snapshot-at T[,T...] write snap-T.png of the glass at each time T into --out DIR
  --expect-text TEXT     fail unless the console shows TEXT by the end; may repeat
  --fail-text TEXT       end the run, failed, as soon as the console shows TEXT; may repeat
  --expect-png FILE      fail unless the final glass equals the 240 x 240 picture FILE; on a
                         mismatch, --out DIR gets final.diff.png (differing pixels in magenta)
  --bus-log FILE         write the display bus decoded, one line per command, pixel stream,
                         warning, reset and backlight change
  --console-pty          the console also on a pseudo-terminal, its path on standard error,
                         for a serial terminal program (e.g. picocom /dev/pts/N)
  --trace FILE.vcd       write a value-change dump of the board's wires (default: none)
  --trace-from S         start the trace at S seconds (default 0)
  --trace-until S        stop the trace after S seconds, 0 <= S (default: the whole run)
  --heap BYTES           heap size: a whole number of bytes, or of KiB with K (or k) or MiB
                         with M (or m), e.g. 300K; at most 1024M (default: what the board
                         leaves free, over 400 KiB)
  --malloc-returns-null  an allocation that cannot be met returns no memory instead of
                         stopping the firmware with "Out of memory"
  --realtime             pace the run to the wall clock
  --progress             show the simulated time, the share of --until done and the speed on
                         one updating line on standard error (the default when it is a
                         terminal)
  --speed F              pace the run at F times real time, 0 < F <= 1000 (e.g. 0.1 for slow
                         motion); the window's default is 1
  --window               show the panel in a window, paced to the wall clock, with the
                         board's keys around it; the keyboard and mouse press them (below).
                         The run still ends at --until, or when the window is closed
  --keep-open            keep the window open after the run until it is closed; needs --window
  --scale N              window pixels per panel pixel, a whole number 1-8 (default 2), made
                         smaller to fit the screen; needs --window
  --verbose              also the notes that are seldom news, e.g. the console text the
                         firmware wrote before its console started
  -h, --help             print this text and exit

Times are seconds: digits with an optional decimal point (10, 10.5), to the nanosecond.

Keys (in any case): )" +
         key_names() + R"(
A held key reads 0 on its pin; released, its pull-up makes it read 1.

In the window (--window) a key is held while its host key or its button under the mouse is:
)" + key_bindings_help() +
         R"(
Key script: one entry per line, T in seconds:
  T press KEY, T release KEY   hold or let go of KEY
  T snapshot NAME              the glass at T as NAME.png in --out DIR
  T expect TEXT                fail unless the console shows TEXT by T (escapes: \# \\ \r \n \t)
'#' starts a comment, on a line of its own or after the entry; blank lines are ignored. E.g.:
  # time(s) what
  11.0 press A
  11.2 snapshot a-held        # A's square is red
  11.4 expect gpio =21        # the key test prints a held key's GPIO
  11.5 release A
Events run in time order; events at the same time keep their command-line and script order.
Each event sets its key's state: a release ends any hold of that key. Anything after --until,
and a release of a key not held, is warned of.

Output files (--out DIR):
  frame-NNN.png   the panel after every whole-panel transfer, from frame-001.png
  snap-T.png      --snapshot-at's pictures; a script's snapshots under their own names
  final.png       the panel at the end of the run
  final.diff.png  with --expect-png, when the final panel differs
  report.json     sim_time_s, console (the firmware's text), spi_hz, bus_bytes, full_frames,
                  window_writes, backlight ([[t_s, level], ...]: the backlight's PWM compare
                  level, out of 65536, at every change, from the PWM's start at 0), warnings
                  ([{"t_s": ..., "text": ...}]: what the panel's protocol checker saw), end
                  ("until", "exit", "panic", "window-closed", "fail-text", "signal" or
                  "out-of-host-memory"), exit_status (the firmware's), panic (its text),
                  frames (the picture files written), frame_times_s (when each was complete),
                  snapshots ([{"file": ..., "t_s": ...}]), failures (the failed checks' lines;
                  [] when all passed)
Each file is written under a temporary name and renamed once complete; an output that is a
device, FIFO or terminal (/dev/null, /dev/stdout) is written to directly instead.

Trace (--trace): timescale 1 ns; one-bit wires at their pins' levels:
  )" + wire_names(0, VcdTrace::kFirstKeyWire) +
         "\n  " + wire_names(VcdTrace::kFirstKeyWire, VcdTrace::kWireNames.size()) + R"(
SCK and MOSI are drawn bit by bit: SPI mode 0 (the clock idles low, data is sampled on its
rising edge), most significant bit first; CS low frames the transfers and DC marks each byte
(0 command, 1 data). BL follows the pin: a plain output level, or the PWM waveform itself while
the pin is in PWM function, so its duty is the brightness. A key's wire is 0 while it is held.
Traces grow by about 50 MB a simulated second: --trace-from and --trace-until keep them short.

Exit status:
  0      the run completed (--until reached, the firmware exited with status 0 or the
         window was closed) and every check passed
  1      the firmware stopped with a panic (e.g. "Out of memory"), exited with another status
         (report.json's exit_status says which) or a check failed: one line on standard
         error says which
  2      bad options, an unreadable key script or reference, an unwritable output or a full
         disk, or the host ran out of memory (one line)
  128+N  ended by signal N (130 for Ctrl-C, 143 for SIGTERM): the run stops at its next step
         of simulated time and writes every output complete; a second signal stops at once,
         leaving only complete files
)";
}

}  // namespace lcdsim
