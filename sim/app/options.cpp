#include "options.h"

#include <algorithm>
#include <string_view>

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
  window,
  scale,
  help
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
    {"--trace-until", Id::trace_until, "seconds"},
    {"--heap", Id::heap, "bytes"},
    {"--malloc-returns-null", Id::malloc_null, ""},
    {"--realtime", Id::realtime, ""},
    {"--window", Id::window, ""},
    {"--scale", Id::scale, "a whole number 1-8"},
    {"--help", Id::help, ""},
    {"-h", Id::help, ""},
};

const Spec *find_spec(std::string_view name) {
  for (const Spec &spec : kSpecs) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// An argument that reads as an option is not taken as the previous option's value, so that
// "--out --trace x.vcd" is refused rather than making a folder called "--trace".
bool looks_like_option(std::string_view arg) {
  return arg.substr(0, 2) == "--" || arg == "-h";
}

struct HoldResult {
  std::vector<KeyEvent> events;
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
  std::optional<unsigned> gpio = find_key(key);
  if (!gpio) {
    result.error = prefix + "unknown key " + quoted(key) + " (keys: " + key_names() + ")";
    return result;
  }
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
  result.events.push_back(KeyEvent{*press.ns, *gpio, true, std::string(key)});
  result.events.push_back(KeyEvent{*release.ns, *gpio, false, std::string(key)});
  return result;
}

// A positive whole number of bytes, optionally in KiB (K) or MiB (M).
std::optional<std::size_t> parse_bytes(std::string_view text, std::string &problem) {
  std::size_t unit = 1;
  std::string_view digits = text;
  if (!digits.empty() && (digits.back() == 'K' || digits.back() == 'M')) {
    unit = digits.back() == 'K' ? std::size_t{1} << 10 : std::size_t{1} << 20;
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
                        ? "lcdsim: unknown option " + quoted(arg) + " (see --help)"
                        : "lcdsim: unexpected argument " + quoted(arg) + " (see --help)");
    }
    const Spec *spec = find_spec(name);
    if (spec == nullptr) return refuse("lcdsim: unknown option " + quoted(name) + " (see --help)");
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
      case Id::trace_until: {
        SecondsResult seconds = parse_seconds(value);
        if (!seconds.ns) return refuse("lcdsim: " + opt + ": " + seconds.problem);
        double s = static_cast<double>(*seconds.ns) / 1e9;
        if (spec->id == Id::until) {
          if (*seconds.ns == 0) return refuse("lcdsim: --until: the run must last more than 0 s");
          options.until_s = s;
        } else {
          options.trace_until_s = s;
          trace_until_given = true;
        }
        break;
      }
      case Id::hold: {
        HoldResult hold = parse_hold(value);
        if (!hold.error.empty()) return refuse(hold.error);
        options.key_events.insert(options.key_events.end(), hold.events.begin(), hold.events.end());
        break;
      }
      case Id::keys: {
        KeyScriptResult script = load_key_script(std::string(value));
        if (!script.events) return refuse(script.error);
        options.key_events.insert(options.key_events.end(), script.events->begin(),
                                  script.events->end());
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
  if (scale_given && !options.window) return refuse("lcdsim: --scale needs --window");
  std::stable_sort(options.key_events.begin(), options.key_events.end(),
                   [](const KeyEvent &a, const KeyEvent &b) { return a.t < b.t; });
  result.options = std::move(options);
  return result;
}

std::string usage() {
  return R"(Usage: lcdsim [options]

Runs the 1.3-inch LCD board's demo firmware on a simulated board: an RP2350 (pico2) with a
240 x 240 SPI colour panel, a PWM backlight and twelve keys. Time is simulated: the run stops
after --until seconds of board time and takes far less real time, and every run is
deterministic. Standard output carries the firmware's console, byte for byte; lcdsim's own
notes go to standard error.

Options (a value may also follow '=', as in --until=5):
  --until S              simulated seconds to run, 0 < S <= 86400
                         (default 12: into the key test)
  --hold KEY@T1-T2       hold KEY from T1 to T2 seconds, 0 <= T1 < T2; may repeat
  --keys FILE            press and release keys as the key script FILE says; may repeat
  --out DIR              write frame-NNN.png, final.png and report.json into DIR, created if
                         missing (default: no files)
  --trace FILE.vcd       write a value-change dump of the board's wires (default: none)
  --trace-until S        stop the trace after S seconds, 0 <= S (default: the whole run)
  --heap BYTES           heap size: a whole number of bytes, or of KiB with K or MiB with M,
                         e.g. 300K; at most 1024M (default: what the board leaves free,
                         over 400 KiB)
  --malloc-returns-null  an allocation that cannot be met returns no memory instead of
                         stopping the firmware with "Out of memory"
  --realtime             pace the run to the wall clock
  --window               show the panel in a window, paced to the wall clock, with the
                         board's keys around it; the keyboard and mouse press them (below)
  --scale N              window pixels per panel pixel, a whole number 1-8 (default 2);
                         needs --window
  -h, --help             print this text and exit

Times are seconds: digits with an optional decimal point (10, 10.5), to the nanosecond.

Keys (case-sensitive): )" +
         key_names() + R"(
A held key reads 0 on its pin; released, its pull-up makes it read 1.

In the window (--window) a key is held while its host key or its button under the mouse is:
)" + key_bindings_help() +
         R"(

Key script: one event per line, "T press KEY" or "T release KEY", T in seconds. '#' starts a
comment, on a line of its own or after the entry; blank lines are ignored. For example:
  # time(s) press|release key
  10.0 press A
  10.5 release A   # A's square turns white again
Events run in time order; events at the same time keep their command-line and script order.
Each event sets its key's state: a release ends any hold of that key.

Output files (--out DIR):
  frame-NNN.png   the panel after every whole-panel transfer, from frame-001.png
  final.png       the panel at the end of the run
  report.json     sim_time_s, console (the firmware's text), spi_hz, bus_bytes, full_frames,
                  window_writes, backlight ([[t_s, level], ...]: the backlight's PWM compare
                  level at every change, from the PWM's start at 0), warnings
                  ([{"t_s": ..., "text": ...}]: what the panel's protocol checker saw),
                  end ("until", "exit" or "panic"), exit_status, panic (its text), frames
                  (the picture files written)
Each file is written under a temporary name and renamed once complete.

Trace (--trace): timescale 1 ns; one-bit wires SCK MOSI CS DC RST BL KEY_A KEY_B KEY_X KEY_Y
KEY_up KEY_down KEY_left KEY_right KEY_select KEY_start KEY_L KEY_R, at their pins' levels.
SCK and MOSI are drawn bit by bit: SPI mode 0 (the clock idles low, data is sampled on its
rising edge), most significant bit first; CS low frames the transfers and DC marks each byte
(0 command, 1 data). BL follows the pin: a plain output level, or the PWM waveform itself while
the pin is in PWM function, so its duty is the brightness. A key's wire is 0 while it is held.
Traces grow fast: --trace-until keeps them short.

Exit status:
  0  the run completed (--until reached, or the firmware exited)
  1  the firmware stopped with a panic, e.g. "Out of memory"
  2  bad options, an unreadable key script or an unwritable output (one line on stderr)
)";
}

}  // namespace lcdsim
