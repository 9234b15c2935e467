#include "options.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "keys.h"
#include "name_hint.h"
#include "quote.h"
#include "seconds.h"
#include "window_scale.h"

namespace lcdsim {

namespace {

using Id = OptionId;

std::string unknown_option(std::string_view name) {
  std::vector<std::string_view> names;
  for (const OptionSpec &spec : option_table()) {
    names.push_back(spec.name);
    if (!spec.alias.empty()) names.push_back(spec.alias);
  }
  return "lcdsim: unknown option " + quoted(name) + did_you_mean(name, names) + " (see --help)";
}

// A speed factor: a plain decimal number, kMinSpeed <= F <= kMaxSpeed. Compared as written
// before any conversion, so that no text can give a factor outside the range.
std::optional<double> parse_speed(std::string_view text) {
  bool ok = !text.empty() && text.size() <= 32 &&
            text.find_first_not_of("0123456789.") == std::string_view::npos &&
            text.find('.') == text.rfind('.') && text != ".";
  if (!ok) return std::nullopt;
  const double f = std::strtod(std::string(text).c_str(), nullptr);
  if (!(f >= kMinSpeed) || f > kMaxSpeed) return std::nullopt;
  return f;
}

// One line for entries after the end of the run, however many: the count and the first.
std::string late_line(const LateEntries &late, const char *kind, const std::string &until,
                      const char *one, const char *many) {
  if (late.count == 1) {
    return "lcdsim: " + late.first + " comes after --until " + until + " s: " + one;
  }
  return "lcdsim: " + std::to_string(late.count) + " " + kind + " come after --until " + until +
         " s: " + many + " (the first: " + late.first + ")";
}

// Looks over the key events, snapshots and expectations for what cannot be meant: anything after
// the end of the run, a release of a key that is not held.
std::vector<std::string> check_schedule(const Options &options, const LateEntries &late_events,
                                        const LateEntries &late_snapshots) {
  std::vector<std::string> warnings;
  const sim::Time end = seconds_to_time(options.until_s);
  const std::string until = seconds_text(end);
  LateEntries stray;
  std::vector<bool> held(128, false);
  KeySchedule::Reader events = options.keys.read();
  while (const std::optional<KeyEvent> e = events.next()) {
    if (!e->held && !held[e->gpio]) {
      const std::string key(key_name(e->gpio));
      stray.add(options.keys.where(*e), "release " + key + " at " + seconds_text(e->t) +
                                            " s, but " + key + " is not held then");
    }
    held[e->gpio] = e->held;
  }
  if (stray.count == 1) warnings.push_back("lcdsim: " + stray.first);
  if (stray.count > 1) {
    warnings.push_back("lcdsim: " + std::to_string(stray.count) +
                       " releases of keys that are not held (the first: " + stray.first + ")");
  }
  if (late_events.count > 0) {
    warnings.push_back(
        late_line(late_events, "key events", until, "it never happens", "they never happen"));
  }
  if (late_snapshots.count > 0) {
    warnings.push_back(
        late_line(late_snapshots, "snapshots", until, "it never happens", "they never happen"));
  }
  LateEntries late_expects;
  for (const TimedExpect &expect : options.expects) {
    if (expect.t > end)
      late_expects.add(expect.where, "expect at " + seconds_text(expect.t) + " s");
  }
  for (const TimedPngExpect &expect : options.png_expects) {
    if (expect.t > end) {
      late_expects.add(expect.where, "expect-png at " + seconds_text(expect.t) + " s");
    }
  }
  if (late_expects.count > 0) {
    warnings.push_back(
        late_line(late_expects, "expectations", until, "it will fail", "they will fail"));
  }
  if (!options.trace_path.empty() && options.trace_from_s > 0 &&
      seconds_to_time(options.trace_from_s) >= end) {
    warnings.push_back("lcdsim: --trace-from " +
                       seconds_text(seconds_to_time(options.trace_from_s)) +
                       " s comes at or after --until " + until + " s: the trace holds no change");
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

// A --hold or a --keys, taken once --until is known.
struct KeySource {
  HoldResult hold;
  std::string script;  // the script's path; empty for a hold
};

}  // namespace

ParseResult parse_options(int argc, const char *const *argv) {
  ParseResult result;
  Options options;
  bool trace_until_given = false;
  bool trace_from_given = false;
  bool scale_given = false;
  bool standard_input_taken = false;
  std::vector<KeySource> key_sources;
  LateEntries late_snapshots;
  std::vector<TimedSnapshot> snapshots_at;  // --snapshot-at's, kept once --until is known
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
    const OptionSpec *spec = find_option(name);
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
        key_sources.push_back(KeySource{std::move(hold), ""});
        break;
      }
      case Id::keys:
        if (value.empty()) return refuse("lcdsim: --keys: the file name is empty");
        if (value == "-") {
          if (standard_input_taken) {
            return refuse("lcdsim: --keys -: standard input can be read only once");
          }
          standard_input_taken = true;
        }
        key_sources.push_back(KeySource{HoldResult{}, std::string(value)});
        if (value != "-") options.key_files.emplace_back(value);
        break;
      case Id::snapshot_at: {
        std::size_t start = 0;
        for (;;) {
          const std::size_t comma = value.find(',', start);
          const std::string_view item = value.substr(start, comma - start);
          SecondsResult t = parse_seconds(item);
          if (!t.ns) return refuse("lcdsim: --snapshot-at: " + t.problem);
          // Each time names only its own item, so that n times cost n items, not n copies of
          // the whole list.
          snapshots_at.push_back(TimedSnapshot{*t.ns, "snap-" + seconds_text(*t.ns) + ".png",
                                               "--snapshot-at " + quoted(item)});
          if (snapshots_at.size() > kMaxTimedChecks) {
            return refuse("lcdsim: --snapshot-at: more than " + std::to_string(kMaxTimedChecks) +
                          " times");
          }
          if (comma == std::string_view::npos) break;
          start = comma + 1;
        }
        break;
      }
      case Id::expect_text:
      case Id::fail_text: {
        if (value.empty()) return refuse("lcdsim: " + opt + ": the text is empty");
        std::string problem;
        std::optional<std::string> text = unescape(value, problem);
        if (!text) return refuse("lcdsim: " + opt + ": " + problem);
        (spec->id == Id::expect_text ? options.expect_text : options.fail_text)
            .push_back(std::move(*text));
        break;
      }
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
      case Id::window_ready:
        options.window_ready = true;
        break;
      case Id::speed: {
        std::optional<double> f = parse_speed(value);
        if (!f) {
          return refuse("lcdsim: --speed: " + quoted(value) + " is not a factor from " +
                        limit_text(kMinSpeed) + " to " + limit_text(kMaxSpeed) + " (e.g. 0.5, 2)");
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
      case Id::version:
        options.version = true;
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
  if (options.window_ready && !options.window) {
    return refuse("lcdsim: --window-ready needs --window");
  }

  // The key sources, in the order given, now that the end of the run is known.
  const sim::Time end = seconds_to_time(options.until_s);
  LateEntries late_events;
  for (KeySource &source : key_sources) {
    std::string error;
    if (source.script.empty()) {
      const HoldResult &h = source.hold;
      error = options.keys.add_hold(h.press, h.release, h.gpio, h.where, end, late_events);
    } else {
      KeyScriptResult read = read_key_script(source.script, end);
      if (!read.script) return refuse(read.error);
      KeyScript &script = *read.script;
      error = options.keys.add_script(std::move(script.events),
                                      source.script == "-" ? "standard input" : source.script);
      auto append = [](auto &to, auto &from) {
        to.insert(to.end(), std::make_move_iterator(from.begin()),
                  std::make_move_iterator(from.end()));
      };
      append(options.snapshots, script.snapshots);
      append(options.expects, script.expects);
      append(options.png_expects, script.png_expects);
      append(options.typing, script.typing);
      if (!script.waits.empty()) options.waits.push_back(std::move(script.waits));
      if (late_events.count == 0) late_events.first = script.late_events.first;
      late_events.count += script.late_events.count;
      if (late_snapshots.count == 0) late_snapshots.first = script.late_snapshots.first;
      late_snapshots.count += script.late_snapshots.count;
    }
    if (!error.empty()) return refuse(error);
    if (options.keys.size() > kMaxKeyEvents) {
      return refuse("lcdsim: more than " + std::to_string(kMaxKeyEvents) +
                    " key events before --until");
    }
    if (options.snapshots.size() + options.expects.size() + options.png_expects.size() >
        kMaxTimedChecks) {
      return refuse("lcdsim: more than " + std::to_string(kMaxTimedChecks) +
                    " snapshots and expectations");
    }
  }
  for (TimedSnapshot &snap : snapshots_at) {
    if (snap.t > end) {
      late_snapshots.add(snap.where,
                         "snapshot " + snap.name + " at " + seconds_text(snap.t) + " s");
    } else {
      options.snapshots.push_back(std::move(snap));
    }
  }
  snapshots_at = {};
  // Every snapshot, those after a wait too: where they go and their names are known now.
  std::vector<const TimedSnapshot *> all_snapshots;
  for (const TimedSnapshot &snap : options.snapshots) all_snapshots.push_back(&snap);
  for (const std::vector<ScriptWait> &waits : options.waits) {
    for (const ScriptWait &w : waits) {
      for (const TimedSnapshot &snap : w.snapshots) all_snapshots.push_back(&snap);
    }
  }
  if (!all_snapshots.empty() && options.out_dir.empty()) {
    return refuse("lcdsim: " + all_snapshots.front()->where +
                  ": snapshots need --out DIR to go into");
  }
  // Two snapshots under one name: the later would silently replace the earlier.
  std::map<std::string_view, const TimedSnapshot *> taken;
  for (const TimedSnapshot *each : all_snapshots) {
    const TimedSnapshot &snap = *each;
    const auto [it, fresh] = taken.emplace(snap.name, &snap);
    if (!fresh) {
      return refuse("lcdsim: " + snap.where + ": snapshot " + snap.name + " is already taken at " +
                    seconds_text(it->second->t) + " s by " + it->second->where);
    }
  }
  auto by_time = [](const auto &a, const auto &b) { return a.t < b.t; };
  std::stable_sort(options.snapshots.begin(), options.snapshots.end(), by_time);
  std::stable_sort(options.expects.begin(), options.expects.end(), by_time);
  std::stable_sort(options.png_expects.begin(), options.png_expects.end(), by_time);
  result.warnings = check_schedule(options, late_events, late_snapshots);
  result.options = std::move(options);
  return result;
}

}  // namespace lcdsim
