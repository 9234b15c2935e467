#include "key_script.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "keys.h"
#include "name_hint.h"
#include "quote.h"
#include "seconds.h"

namespace lcdsim {

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !is_blank(line[i])) ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

// Where an entry ends: the first '#' not escaped by a backslash.
std::size_t comment_start(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
    } else if (line[i] == '#') {
      return i;
    }
  }
  return std::string_view::npos;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

bool ends_with(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Why a snapshot's file name (with its ".png") cannot be one: empty when it can.
std::string snapshot_name_problem(std::string_view file) {
  const std::string_view stem = file.substr(0, file.size() - 4);
  for (char c : file) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      return "snapshot name " + quoted(stem) + " holds a control character";
    }
  }
  if (file.find('/') != std::string_view::npos || stem == "." || stem == ".." || stem.empty()) {
    return "snapshot name " + quoted(stem) +
           " is not a plain file name (snapshots go into --out DIR)";
  }
  const bool frame = stem.substr(0, 6) == "frame-" && stem.size() > 6 &&
                     stem.find_first_not_of("0123456789", 6) == std::string_view::npos;
  if (frame || stem == "final" || ends_with(stem, ".diff") || stem == "report") {
    return "snapshot name " + quoted(stem) + " is one of lcdsim's own outputs (frame-NNN, final, " +
           "report, or ending in .diff)";
  }
  return "";
}

// A whole number of pixels, at most the glass's.
std::optional<std::uint32_t> parse_pixels(std::string_view text) {
  constexpr std::uint32_t kGlassPixels = 240 * 240;
  if (text.empty() || text.size() > 5 ||
      text.find_first_not_of("0123456789") != std::string_view::npos) {
    return std::nullopt;
  }
  std::uint32_t n = 0;
  for (char c : text) n = n * 10 + static_cast<std::uint32_t>(c - '0');
  if (n > kGlassPixels) return std::nullopt;
  return n;
}

}  // namespace

std::optional<std::string> unescape(std::string_view text, std::string &problem) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      out += text[i];
      continue;
    }
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    switch (next) {
      case '#':
        out += '#';
        break;
      case '\\':
        out += '\\';
        break;
      case 'r':
        out += '\r';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      default:
        problem = "unknown escape in " + quoted(text) + " (\\# \\\\ \\r \\n \\t)";
        return std::nullopt;
    }
    ++i;
  }
  return out;
}

void LateEntries::add(const std::string &where, const std::string &what) {
  if (count++ == 0) first = where + ": " + what;
}

KeyScriptReader::KeyScriptReader(std::string name, sim::Time until, ScriptBudget *budget)
    : name_(std::move(name)), until_(until), budget_(budget ? budget : &own_budget_) {}

bool KeyScriptReader::keeps(std::size_t text) {
  budget_->kept_text += text + name_.size() + 11;  // and where: "NAME:LINE"
  if (budget_->kept_text <= kMaxKeptText) return true;
  return refuse("the scripts' lines keep more than " + std::to_string(kMaxKeptText >> 20) +
                " MiB of text in all (expect, wait and type texts, snapshot and picture names)");
}

std::string KeyScriptReader::where() const {
  return name_ + ":" + std::to_string(number_);
}

bool KeyScriptReader::refuse(const std::string &problem) {
  error_ = "lcdsim: " + escaped(name_) + ":" + std::to_string(number_) + ": " + problem;
  return false;
}

std::size_t KeyScriptReader::checks() const {
  const auto count = [](const auto &s) {
    return s.snapshots.size() + s.expects.size() + s.png_expects.size() + s.typing.size();
  };
  return checks_before_ + (waiting() ? count(script_.waits.back()) : count(script_));
}

bool KeyScriptReader::key_event(sim::Time t, unsigned gpio, bool held) {
  if (t > until_ && !waiting()) {
    script_.late_events.add(where(), std::string(held ? "press " : "release ") +
                                         std::string(key_name(gpio)) + " at " + seconds_text(t) +
                                         " s");
    return true;
  }
  const KeyEvent e(t, number_, 0, gpio, held);
  if (events_.adds(e) && events_before_ + events_.size() >= kMaxKeyEvents) {
    return refuse("more than " + std::to_string(kMaxKeyEvents) +
                  " key events before the end of the run");
  }
  events_.add(e);
  return true;
}

bool KeyScriptReader::take(std::string_view line) {
  ++number_;
  if (number_ == 1 && line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
  if (line.size() > kMaxKeyScriptLine) {
    return refuse("the line is longer than " + std::to_string(kMaxKeyScriptLine >> 10) + " KiB");
  }
  budget_->bytes += line.size() + 1;
  if (budget_->bytes > kMaxKeyScriptBytes) {
    return refuse("the key scripts are longer than " + std::to_string(kMaxKeyScriptBytes >> 20) +
                  " MiB in all");
  }
  const std::string_view entry = line.substr(0, comment_start(line));
  const std::vector<std::string_view> fields = split_fields(entry);
  if (fields.empty()) return true;
  if (fields[0] == "wait") return wait(entry);
  const SecondsResult time = parse_seconds(fields[0]);
  if (!time.ns) return refuse("bad time: " + time.problem);
  const sim::Time t = *time.ns;
  if (fields.size() < 2) return refuse("missing verb after the time");
  const std::string_view verb = fields[1];
  latest_time_ = std::max(latest_time_, t);
  // Only before the first wait is it known whether a line comes after the end of the run.
  const bool late = t > until_ && !waiting();
  ScriptWait *after = waiting() ? &script_.waits.back() : nullptr;
  auto &snapshots = after ? after->snapshots : script_.snapshots;
  auto &expects = after ? after->expects : script_.expects;
  auto &png_expects = after ? after->png_expects : script_.png_expects;
  auto &typing = after ? after->typing : script_.typing;
  const auto no_more_checks = [&] {
    return refuse("more than " + std::to_string(kMaxTimedChecks) + " snapshots and expectations");
  };

  if (verb == "snapshot") {
    if (fields.size() < 3) return refuse("missing name after 'snapshot'");
    if (fields.size() > 3) {
      return refuse("extra field " + quoted(fields[3]) + " (comments start with #)");
    }
    std::string file(fields[2]);
    if (!ends_with(file, ".png")) file += ".png";
    const std::string problem = snapshot_name_problem(file);
    if (!problem.empty()) return refuse(problem);
    if (late) {
      script_.late_snapshots.add(where(), "snapshot " + file + " at " + seconds_text(t) + " s");
      return true;
    }
    if (checks() >= kMaxTimedChecks) return no_more_checks();
    if (!keeps(file.size())) return false;
    snapshots.push_back(TimedSnapshot{t, std::move(file), where()});
    return true;
  }
  if (verb == "expect" || verb == "type") {
    // The text is the rest of the entry, after the verb.
    const std::size_t at = static_cast<std::size_t>(verb.data() - entry.data()) + verb.size();
    const std::string_view raw = trim(entry.substr(at));
    if (raw.empty()) return refuse("missing text after " + quoted(verb));
    std::string problem;
    std::optional<std::string> text = unescape(raw, problem);
    if (!text) return refuse(problem);
    if (checks() >= kMaxTimedChecks) return no_more_checks();
    if (!(verb == "type" && late) && !keeps(text->size())) return false;
    if (verb == "type") {
      if (!late) typing.push_back(TimedTyping{t, std::move(*text), where()});
      return true;
    }
    expects.push_back(TimedExpect{t, std::move(*text), where()});
    return true;
  }
  if (verb == "expect-png") {
    if (fields.size() < 3) return refuse("missing picture file after 'expect-png'");
    if (fields.size() > 4) {
      return refuse("extra field " + quoted(fields[4]) + " (comments start with #)");
    }
    std::uint32_t most = 0;
    if (fields.size() == 4) {
      const std::optional<std::uint32_t> n = parse_pixels(fields[3]);
      if (!n) {
        return refuse(quoted(fields[3]) +
                      " is not a number of pixels that may differ (a whole number, 0-57600)");
      }
      most = *n;
    }
    if (checks() >= kMaxTimedChecks) return no_more_checks();
    if (!keeps(fields[2].size())) return false;
    png_expects.push_back(TimedPngExpect{t, std::string(fields[2]), most, where()});
    return true;
  }
  if (verb == "wait") {
    return refuse("a wait has no time of its own: 'wait TEXT [TIMEOUT]' starts the line");
  }
  const bool held = verb == "press";
  if (!held && verb != "release") {
    return refuse(
        "unknown verb " + quoted(verb) +
        did_you_mean(verb, {"press", "release", "snapshot", "expect", "expect-png", "type"}) +
        " (press, release, snapshot, expect, expect-png or type)");
  }
  if (fields.size() < 3) return refuse("missing key after " + quoted(verb));
  const std::optional<unsigned> gpio = find_key(fields[2]);
  if (!gpio) return refuse(unknown_key(fields[2]));
  if (fields.size() > 3) {
    return refuse("extra field " + quoted(fields[3]) + " (comments start with #)");
  }
  return key_event(t, *gpio, held);
}

bool KeyScriptReader::wait(std::string_view entry) {
  // The text is the rest of the entry after "wait"; a last field that reads as a time is the
  // timeout, when text comes before it.
  std::string_view raw = trim(trim(entry).substr(4));
  std::optional<sim::Time> timeout;
  const std::size_t space = raw.find_last_of(" \t\r\v\f");
  if (space != std::string_view::npos) {
    const SecondsResult seconds = parse_seconds(raw.substr(space + 1));
    if (seconds.ns) {
      timeout = *seconds.ns;
      raw = trim(raw.substr(0, space));
    }
  }
  if (raw.empty()) return refuse("missing text after 'wait'");
  std::string problem;
  std::optional<std::string> text = unescape(raw, problem);
  if (!text) return refuse(problem);
  if (checks() >= kMaxTimedChecks) {
    return refuse("more than " + std::to_string(kMaxTimedChecks) + " snapshots and expectations");
  }
  if (!keeps(text->size())) return false;
  // The lines read so far are complete: those after this wait go with it.
  events_before_ += events_.size();
  (waiting() ? script_.waits.back().events : script_.events) = events_.finish();
  checks_before_ = checks() + 1;
  ScriptWait w;
  w.text = std::move(*text);
  w.timeout = timeout;
  w.begins = latest_time_;
  w.where = where();
  script_.waits.push_back(std::move(w));
  latest_time_ = 0;
  return true;
}

KeyScript KeyScriptReader::finish() {
  (waiting() ? script_.waits.back().events : script_.events) = events_.finish();
  return std::move(script_);
}

KeyScriptResult parse_key_script(std::istream &in, const std::string &name, sim::Time until,
                                 ScriptBudget *budget) {
  KeyScriptResult result;
  KeyScriptReader reader(name, until, budget);
  std::string line;
  while (std::getline(in, line)) {
    if (!reader.take(line)) {
      result.error = reader.error();
      return result;
    }
  }
  if (in.bad()) {
    result.error = "lcdsim: cannot read key script " + escaped(name) + ": read error";
    return result;
  }
  result.script = reader.finish();
  return result;
}

KeyScriptResult read_key_script(const std::string &path, sim::Time until, ScriptBudget *budget) {
  KeyScriptResult result;
  const bool standard_input = path == "-";
  const std::string name = standard_input ? "standard input" : path;
  const auto cannot_read = [&](int err) {
    result.error = "lcdsim: cannot read key script " + escaped(name) + ": " + std::strerror(err);
    return result;
  };
  const int fd = standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cannot_read(errno);
  struct Closer {
    int fd;
    bool own;
    ~Closer() {
      if (own) ::close(fd);
    }
  } closer{fd, !standard_input};
  KeyScriptReader reader(name, until, budget);
  std::string buffer;  // the lines not yet taken, from pos
  std::size_t pos = 0;
  char block[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return cannot_read(errno);
    if (n == 0) break;
    buffer.append(block, static_cast<std::size_t>(n));
    for (std::size_t nl; (nl = buffer.find('\n', pos)) != std::string::npos; pos = nl + 1) {
      if (!reader.take(std::string_view(buffer).substr(pos, nl - pos))) {
        result.error = reader.error();
        return result;
      }
    }
    buffer.erase(0, pos);
    pos = 0;
    // A line past the limit is refused as soon as it is seen, not once it ends.
    if (buffer.size() > kMaxKeyScriptLine && !reader.take(buffer)) {
      result.error = reader.error();
      return result;
    }
  }
  if (!buffer.empty() && !reader.take(buffer)) {
    result.error = reader.error();
    return result;
  }
  result.script = reader.finish();
  return result;
}

}  // namespace lcdsim
