#include "options.h"

#include <algorithm>
#include <map>
#include <string_view>

#include "keys.h"
#include "name_hint.h"
#include "option_values.h"
#include "quote.h"
#include "seconds.h"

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

// One argument read as an option: the option and its value, or why it is neither.
struct OptionArgument {
  const OptionSpec *spec = nullptr;
  std::string_view value;
  std::string error;
};

// Reads the option at argv[i] and its value: after '=' or, moving i on, the next argument.
OptionArgument read_option(int argc, const char *const *argv, int &i) {
  OptionArgument result;
  const std::string_view arg = argv[i];
  std::string_view name = arg;
  std::optional<std::string_view> inline_value;
  if (arg.substr(0, 2) == "--") {
    const std::size_t eq = arg.find('=');
    if (eq != std::string_view::npos) {
      name = arg.substr(0, eq);
      inline_value = arg.substr(eq + 1);
    }
  } else if (arg != "-h") {
    result.error = arg.size() > 1 && arg[0] == '-'
                       ? unknown_option(arg)
                       : "lcdsim: unexpected argument " + quoted(arg) + " (see --help)";
    return result;
  }
  const OptionSpec *spec = find_option(name);
  if (spec == nullptr) {
    result.error = unknown_option(name);
  } else if (spec->value.empty()) {
    if (inline_value) result.error = "lcdsim: " + std::string(spec->name) + " takes no value";
  } else if (!inline_value) {
    if (i + 1 >= argc || argv[i + 1] == nullptr || looks_like_option(argv[i + 1])) {
      result.error = "lcdsim: " + std::string(spec->name) + " needs a value (" + spec->value + ")";
    } else {
      inline_value = std::string_view(argv[++i]);
    }
  }
  result.spec = spec;
  result.value = inline_value.value_or(std::string_view{});
  return result;
}

// Reads the options in order, up to the end or a --help or --version. Returns "" or the error
// for the first argument refused.
std::string read_arguments(int argc, const char *const *argv, OptionReading &reading) {
  for (int i = 1; i < argc && argv[i] != nullptr && !reading.stopped; ++i) {
    const OptionArgument arg = read_option(argc, argv, i);
    if (!arg.error.empty()) return arg.error;
    std::string error = take_value(*arg.spec, arg.value, reading);
    if (!error.empty()) return error;
    reading.given.insert(arg.spec->id);
  }
  return "";
}

// The options that mean something only with another one.
std::string check_combinations(const OptionReading &reading) {
  const Options &options = reading.options;
  const auto given = [&reading](OptionId id) { return reading.given.count(id) > 0; };
  const bool trace = !options.trace_path.empty();
  if (given(Id::trace_until) && !trace) return "lcdsim: --trace-until needs --trace FILE.vcd";
  if (given(Id::trace_from) && !trace) return "lcdsim: --trace-from needs --trace FILE.vcd";
  if (given(Id::trace_from) && given(Id::trace_until) &&
      options.trace_from_s >= options.trace_until_s) {
    return "lcdsim: --trace-from must come before --trace-until";
  }
  if (given(Id::scale) && !options.window) return "lcdsim: --scale needs --window";
  if (options.keep_open && !options.window) return "lcdsim: --keep-open needs --window";
  if (options.window_ready && !options.window) return "lcdsim: --window-ready needs --window";
  if (given(Id::record_keys) && !options.window) return "lcdsim: --record-keys needs --window";
  return "";
}

// A key script's events, timed checks, typing and waits, added to the options; its late entries
// counted with the others'. Returns "" or the error.
std::string add_script(Options &options, const std::string &path, KeyScript &script,
                       LateEntries &late_events, LateEntries &late_snapshots) {
  std::string error =
      options.keys.add_script(std::move(script.events), path == "-" ? "standard input" : path);
  const auto append = [](auto &to, auto &from) {
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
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
  return error;
}

// The key sources, in the order given, now that the end of the run is known. Returns "" or the
// error.
std::string add_key_sources(OptionReading &reading, sim::Time end, LateEntries &late_events,
                            LateEntries &late_snapshots) {
  Options &options = reading.options;
  // The texts looked for count with the scripts' toward the text kept.
  ScriptBudget budget;
  for (const auto *texts : {&options.expect_text, &options.fail_text}) {
    for (const std::string &t : *texts) budget.kept_text += t.size();
  }
  if (budget.kept_text > kMaxKeptText) {
    return "lcdsim: --expect-text and --fail-text hold more than " +
           std::to_string(kMaxKeptText >> 20) + " MiB of text in all";
  }
  for (KeySource &source : reading.key_sources) {
    std::string error;
    if (source.script.empty()) {
      const HoldResult &h = source.hold;
      error = options.keys.add_hold(h.press, h.release, h.gpio, h.where, end, late_events);
    } else {
      KeyScriptResult read = read_key_script(source.script, end, &budget);
      if (!read.script) return read.error;
      error = add_script(options, source.script, *read.script, late_events, late_snapshots);
    }
    if (!error.empty()) return error;
    if (options.keys.size() > kMaxKeyEvents) {
      return "lcdsim: more than " + std::to_string(kMaxKeyEvents) + " key events before --until";
    }
    if (options.snapshots.size() + options.expects.size() + options.png_expects.size() >
        kMaxTimedChecks) {
      return "lcdsim: more than " + std::to_string(kMaxTimedChecks) + " snapshots and expectations";
    }
  }
  return "";
}

// The --snapshot-at snapshots by the end of the run kept; those after it counted as late.
void add_snapshot_times(OptionReading &reading, sim::Time end, LateEntries &late_snapshots) {
  for (TimedSnapshot &snap : reading.snapshots_at) {
    if (snap.t > end) {
      late_snapshots.add(snap.where,
                         "snapshot " + snap.name + " at " + seconds_text(snap.t) + " s");
    } else {
      reading.options.snapshots.push_back(std::move(snap));
    }
  }
  reading.snapshots_at = {};
}

// Every snapshot, those after a wait too, needs --out DIR and a name of its own: of two under
// one name, the later would silently replace the earlier. Returns "" or the error.
std::string check_snapshots(const Options &options) {
  std::vector<const TimedSnapshot *> all_snapshots;
  for (const TimedSnapshot &snap : options.snapshots) all_snapshots.push_back(&snap);
  for (const std::vector<ScriptWait> &waits : options.waits) {
    for (const ScriptWait &w : waits) {
      for (const TimedSnapshot &snap : w.snapshots) all_snapshots.push_back(&snap);
    }
  }
  if (!all_snapshots.empty() && options.out_dir.empty()) {
    return "lcdsim: " + all_snapshots.front()->where + ": snapshots need --out DIR to go into";
  }
  std::map<std::string_view, const TimedSnapshot *> taken;
  for (const TimedSnapshot *each : all_snapshots) {
    const TimedSnapshot &snap = *each;
    const auto [it, fresh] = taken.emplace(snap.name, &snap);
    if (!fresh) {
      return "lcdsim: " + snap.where + ": snapshot " + snap.name + " is already taken at " +
             seconds_text(it->second->t) + " s by " + it->second->where;
    }
  }
  return "";
}

void sort_by_time(Options &options) {
  auto by_time = [](const auto &a, const auto &b) { return a.t < b.t; };
  std::stable_sort(options.snapshots.begin(), options.snapshots.end(), by_time);
  std::stable_sort(options.expects.begin(), options.expects.end(), by_time);
  std::stable_sort(options.png_expects.begin(), options.png_expects.end(), by_time);
}

// What the options come to together, once all are read: the checks of one against another, the
// key sources and snapshots by --until, and the warnings. Returns "" or the error.
std::string finish(OptionReading &reading, std::vector<std::string> &warnings) {
  std::string error = check_combinations(reading);
  if (!error.empty()) return error;
  const sim::Time end = seconds_to_time(reading.options.until_s);
  LateEntries late_events, late_snapshots;
  error = add_key_sources(reading, end, late_events, late_snapshots);
  if (!error.empty()) return error;
  add_snapshot_times(reading, end, late_snapshots);
  error = check_snapshots(reading.options);
  if (!error.empty()) return error;
  sort_by_time(reading.options);
  warnings = check_schedule(reading.options, late_events, late_snapshots);
  return "";
}

}  // namespace

ParseResult parse_options(int argc, const char *const *argv) {
  ParseResult result;
  OptionReading reading;
  std::string error = read_arguments(argc, argv, reading);
  if (error.empty() && !reading.stopped) error = finish(reading, result.warnings);
  if (!error.empty()) {
    result.error = std::move(error);
    return result;
  }
  result.options = std::move(reading.options);
  return result;
}

}  // namespace lcdsim
