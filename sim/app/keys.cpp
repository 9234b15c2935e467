#include "keys.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include "board/wiring.h"

namespace lcdsim {

namespace {

constexpr sim::Time kNsPerSecond = 1'000'000'000;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string quoted(std::string_view text) {
  return "'" + std::string(text) + "'";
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

}  // namespace

std::optional<unsigned> find_key(std::string_view name) {
  for (const auto &key : sim::wiring::kKeys) {
    if (key.name == name) return key.gpio;
  }
  return std::nullopt;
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
    result.error = "lcdsim: " + name + ":" + std::to_string(number) + ": " + message;
    return result;
  };
  while (std::getline(in, line)) {
    ++number;
    std::string_view entry(line);
    entry = entry.substr(0, entry.find('#'));
    auto fields = split_fields(entry);
    if (fields.empty()) continue;
    SecondsResult time = parse_seconds(fields[0]);
    if (!time.ns) return refuse("bad time: " + time.problem);
    if (fields.size() < 2) return refuse("missing verb and key (expected: T press|release KEY)");
    bool held = fields[1] == "press";
    if (!held && fields[1] != "release") {
      return refuse("unknown verb " + quoted(fields[1]) + " (press or release)");
    }
    if (fields.size() < 3) return refuse("missing key after " + quoted(fields[1]));
    std::optional<unsigned> gpio = find_key(fields[2]);
    if (!gpio) return refuse("unknown key " + quoted(fields[2]) + " (keys: " + key_names() + ")");
    if (fields.size() > 3) {
      return refuse("extra field " + quoted(fields[3]) + " (comments start with #)");
    }
    events.push_back(KeyEvent{*time.ns, *gpio, held, std::string(fields[2])});
  }
  if (in.bad()) {
    result.error = "lcdsim: cannot read key script " + name + ": read error";
    return result;
  }
  result.events = std::move(events);
  return result;
}

KeyScriptResult load_key_script(const std::string &path) {
  auto cannot_read = [&](int err) {
    KeyScriptResult result;
    result.error = "lcdsim: cannot read key script " + path + ": " + std::strerror(err);
    return result;
  };
  std::FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return cannot_read(errno);
  std::string text;
  char chunk[4096];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
  // A folder opens but does not read (EISDIR): keep errno before fclose can change it.
  int err = std::ferror(file) ? (errno != 0 ? errno : EIO) : 0;
  std::fclose(file);
  if (err != 0) return cannot_read(err);
  std::istringstream in(text);
  return parse_key_script(in, path);
}

}  // namespace lcdsim
