#include "keys.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include "board/wiring.h"
#include "quote.h"

namespace lcdsim {

namespace {

constexpr sim::Time kNsPerSecond = 1'000'000'000;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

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

char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Edits (insert, delete, replace) between a and b, letters compared in either case.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t replace = diagonal + (lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, replace});
      diagonal = above;
    }
  }
  return row[b.size()];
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

// An expect line's text with its escapes read; a lone or unknown escape is refused.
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

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

std::optional<std::string_view> canonical_key(std::string_view name) {
  for (const auto &key : sim::wiring::kKeys) {
    if (same_ignoring_case(key.name, name)) return key.name;
  }
  return std::nullopt;
}

std::optional<unsigned> find_key(std::string_view name) {
  for (const auto &key : sim::wiring::kKeys) {
    if (same_ignoring_case(key.name, name)) return key.gpio;
  }
  return std::nullopt;
}

std::string did_you_mean(std::string_view text, const std::vector<std::string_view> &candidates) {
  std::string_view best;
  std::size_t best_distance = std::string_view::npos;
  for (std::string_view c : candidates) {
    const std::size_t d = edit_distance(text, c);
    if (d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  // About a third of the candidate's letters wrong, at least one: more is another word (and a
  // one-letter name is never a slip for another).
  const std::size_t limit = std::max<std::size_t>(1, (best.size() + 1) / 3);
  if (best_distance == std::string_view::npos || best_distance > limit ||
      best_distance >= best.size()) {
    return "";
  }
  return " (did you mean " + quoted(best) + "?)";
}

std::string unknown_key(std::string_view name) {
  std::vector<std::string_view> names;
  for (const auto &key : sim::wiring::kKeys) names.push_back(key.name);
  return "unknown key " + quoted(name) + did_you_mean(name, names) + " (keys: " + key_names() + ")";
}

std::string key_names() {
  std::string names;
  for (const auto &key : sim::wiring::kKeys) {
    if (!names.empty()) names += ' ';
    names += key.name;
  }
  return names;
}

SecondsResult parse_seconds(std::string_view text) {
  SecondsResult result;
  std::size_t dot = text.find('.');
  std::string_view whole = text.substr(0, dot);
  std::string_view fraction =
      dot == std::string_view::npos ? std::string_view{} : text.substr(dot + 1);
  bool digits_only = true;
  for (char c : whole) digits_only = digits_only && is_digit(c);
  for (char c : fraction) digits_only = digits_only && is_digit(c);
  if (!digits_only || whole.size() + fraction.size() == 0) {
    result.problem =
        quoted(text) +
        " is not a number of seconds (digits with an optional decimal point, e.g. 10.5)";
    return result;
  }
  if (fraction.size() > 9) {
    result.problem = quoted(text) + " is finer than a nanosecond (at most 9 decimals)";
    return result;
  }
  // Stop accumulating once past the limit, so that no number of digits can overflow.
  sim::Time seconds = 0;
  for (char c : whole) {
    seconds = seconds * 10 + static_cast<sim::Time>(c - '0');
    if (seconds > kMaxSeconds) break;
  }
  sim::Time nanos = 0;
  for (std::size_t i = 0; i < 9; ++i) {
    nanos = nanos * 10 + (i < fraction.size() ? static_cast<sim::Time>(fraction[i] - '0') : 0);
  }
  if (seconds > kMaxSeconds || (seconds == kMaxSeconds && nanos > 0)) {
    result.problem = quoted(text) + " is more than " + std::to_string(kMaxSeconds) + " seconds";
    return result;
  }
  result.ns = seconds * kNsPerSecond + nanos;
  return result;
}

std::string seconds_text(sim::Time t) {
  std::string text = std::to_string(t / kNsPerSecond);
  const sim::Time nanos = t % kNsPerSecond;
  if (nanos == 0) return text;
  std::string fraction = std::to_string(nanos);
  fraction.insert(0, 9 - fraction.size(), '0');
  while (fraction.back() == '0') fraction.pop_back();
  return text + "." + fraction;
}

sim::Time seconds_to_time(double seconds) {
  if (!(seconds > 0)) return 0;  // also NaN
  double ns = std::round(seconds * 1e9);
  if (!(ns < 1.8e19))
    return std::numeric_limits<sim::Time>::max();  // past the clock's range (and +inf)
  return static_cast<sim::Time>(ns);
}

KeyScriptResult parse_key_script(std::istream &in, const std::string &name) {
  KeyScriptResult result;
  std::vector<KeyEvent> events;
  std::string line;
  unsigned number = 0;
  auto refuse = [&](const std::string &message) {
    result.error = "lcdsim: " + escaped(name) + ":" + std::to_string(number) + ": " + message;
    return result;
  };
  while (std::getline(in, line)) {
    ++number;
    std::string_view entry(line);
    entry = entry.substr(0, comment_start(entry));
    auto fields = split_fields(entry);
    if (fields.empty()) continue;
    const std::string where = name + ":" + std::to_string(number);
    SecondsResult time = parse_seconds(fields[0]);
    if (!time.ns) return refuse("bad time: " + time.problem);
    if (fields.size() < 2) {
      return refuse(
          "missing verb (expected: T press|release KEY, T snapshot NAME or T expect TEXT)");
    }
    const std::string_view verb = fields[1];
    if (verb == "snapshot") {
      if (fields.size() < 3) return refuse("missing file name after 'snapshot'");
      if (fields.size() > 3) {
        return refuse("extra field " + quoted(fields[3]) + " (a snapshot name has no spaces)");
      }
      std::string file(fields[2]);
      if (file.find('/') != std::string::npos || file == "." || file == "..") {
        return refuse("snapshot name " + quoted(file) +
                      " is not a plain file name (snapshots go into --out DIR)");
      }
      if (file.size() < 4 || file.compare(file.size() - 4, 4, ".png") != 0) file += ".png";
      result.snapshots.push_back(TimedSnapshot{*time.ns, file, where});
      continue;
    }
    if (verb == "expect") {
      // The text is the rest of the entry, after the verb.
      const std::size_t at = entry.find("expect") + 6;
      const std::string_view raw = trim(entry.substr(at));
      if (raw.empty()) return refuse("missing text after 'expect'");
      std::string problem;
      std::optional<std::string> text = unescape(raw, problem);
      if (!text) return refuse(problem);
      result.expects.push_back(TimedExpect{*time.ns, *text, where});
      continue;
    }
    bool held = verb == "press";
    if (!held && verb != "release") {
      return refuse("unknown verb " + quoted(verb) +
                    did_you_mean(verb, {"press", "release", "snapshot", "expect"}) +
                    " (press, release, snapshot or expect)");
    }
    if (fields.size() < 3) return refuse("missing key after " + quoted(verb));
    std::optional<std::string_view> key = canonical_key(fields[2]);
    if (!key) return refuse(unknown_key(fields[2]));
    if (fields.size() > 3) {
      return refuse("extra field " + quoted(fields[3]) + " (comments start with #)");
    }
    events.push_back(KeyEvent{*time.ns, *find_key(*key), held, std::string(*key), where});
  }
  if (in.bad()) {
    result.error = "lcdsim: cannot read key script " + escaped(name) + ": read error";
    return result;
  }
  result.events = std::move(events);
  return result;
}

KeyScriptResult load_key_script(const std::string &path) {
  auto cannot_read = [&](int err) {
    KeyScriptResult result;
    result.error = "lcdsim: cannot read key script " + escaped(path) + ": " + std::strerror(err);
    return result;
  };
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return cannot_read(errno);
  std::string text;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    // A script is a few lines; a device that never ends (/dev/zero) must not fill the memory.
    if (got > kMaxKeyScriptBytes - text.size()) {
      std::fclose(file);
      KeyScriptResult result;
      result.error = "lcdsim: key script " + escaped(path) + " is larger than " +
                     std::to_string(kMaxKeyScriptBytes >> 20) + " MiB";
      return result;
    }
    text.append(chunk, got);
  }
  // A folder opens but does not read (EISDIR): keep errno before fclose can change it.
  int err = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  if (err != 0) return cannot_read(err);
  std::istringstream in(text);
  return parse_key_script(in, path);
}

}  // namespace lcdsim
