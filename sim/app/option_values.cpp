/*
 * Turns the text of one option into a setting, following the value kind in the option's table row.
 * take_value visits that kind with a ValueTaker, whose matching operator checks the text and then
 * either stores the result in Options or queues it in the OptionReading, as holds, key scripts and
 * snapshot times are. The result is an empty string on success and a complete error message
 * otherwise. State that spans several options, such as standard input being taken, lives in the
 * reading.
 */
#include "option_values.h"

#include <cstdlib>
#include <optional>
#include <variant>

#include "keys.h"
#include "quote.h"
#include "seconds.h"
#include "window_scale.h"

namespace lcdsim {

namespace {

// A speed factor: a plain decimal number, kMinSpeed <= F <= kMaxSpeed. Compared as written
// before any conversion, so that no text can give a factor outside the range.
std::optional<double> parse_speed(std::string_view text) {
  // strtod alone would also take signs, exponents, hex, inf and nan, so the characters are first
  // limited to digits and one decimal point. Both .5 and 5. pass; a lone point does not.
  bool ok = !text.empty() && text.size() <= 32 &&
            text.find_first_not_of("0123456789.") == std::string_view::npos &&
            text.find('.') == text.rfind('.') && text != ".";
  if (!ok) return std::nullopt;
  const double f = std::strtod(std::string(text).c_str(), nullptr);
  if (!(f >= kMinSpeed) || f > kMaxSpeed) return std::nullopt;
  return f;
}

// For A@11-11.5 the '@' is at 1 and the first '-' after it at 4, giving key A, press 11 and
// release 11.5, kept as 11000000000 and 11500000000 ns. An empty error in the result means
// success.
HoldResult parse_hold(const std::string &opt, std::string_view value) {
  HoldResult result;
  const std::string prefix = "lcdsim: " + opt + " " + quoted(value) + ": ";
  std::size_t at = value.find('@');
  // Without an '@', dash becomes npos too, so the one test below covers both marks; searching from
  // at + 1 would wrap round to 0 and could find a dash in the key.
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
  // Cannot be empty: canonical_key has just found this spelling in the table that find_key scans.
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
  result.where = opt + " " + quoted(value);
  return result;
}

// A positive whole number of bytes, optionally in KiB (K or k) or MiB (M or m).
std::optional<std::size_t> parse_bytes(std::string_view text, std::string &problem) {
  // 300K gives unit 1024 and digits 300, hence 307200 bytes. A lone K leaves no digits and is
  // refused below.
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
  // Dividing the limit keeps the product below from overflowing: with M the largest value is 1024,
  // so 1024M is accepted and 1025M refused. A value cut short by the break above is over the limit
  // for any unit, so it ends here too.
  if (value > kMaxHeapBytes / unit) {
    problem = quoted(text) + " is more than " + std::to_string(kMaxHeapBytes >> 20) + "M";
    return std::nullopt;
  }
  return value * unit;
}

// Takes one option's value into the reading, by the kind its table row gives: each call returns
// "" or the error.
class ValueTaker {
 public:
  // A ValueTaker serves one visit: it keeps a view of the value and references into the reading,
  // so both must outlive it. The operators are const yet change the reading through those
  // references.
  ValueTaker(const OptionSpec &spec, std::string_view value, OptionReading &reading)
      : opt_(spec.name), value_(value), reading_(reading), options_(reading.options) {}

  std::string operator()(const option_value::Flag &kind) const {
    options_.*kind.field = true;
    return "";
  }
  std::string operator()(const option_value::LastFlag &kind) const {
    options_.*kind.field = true;
    reading_.stopped = true;
    return "";
  }
  std::string operator()(const option_value::RunLength &kind) const {
    return seconds(kind.field, true);
  }
  std::string operator()(const option_value::Seconds &kind) const {
    return seconds(kind.field, false);
  }
  std::string operator()(const option_value::FileName &kind) const {
    return name(kind.field, "file");
  }
  std::string operator()(const option_value::FolderName &kind) const {
    return name(kind.field, "folder");
  }
  std::string operator()(const option_value::Texts &kind) const;
  std::string operator()(const option_value::ByteCount &kind) const;
  std::string operator()(const option_value::SpeedFactor &kind) const;
  std::string operator()(const option_value::WindowScale &kind) const;
  std::string operator()(const option_value::Choice &kind) const;
  std::string operator()(const option_value::KeyHold &kind) const;
  std::string operator()(const option_value::KeyScriptFile &kind) const;
  std::string operator()(const option_value::SnapshotTimes &kind) const;

 private:
  std::string seconds(double Options::*field, bool more_than_zero) const;
  std::string name(std::string Options::*field, const char *what) const;
  std::string refuse(const std::string &problem) const {
    return "lcdsim: " + opt_ + ": " + problem;
  }

  const std::string opt_;
  const std::string_view value_;
  OptionReading &reading_;
  Options &options_;
};

std::string ValueTaker::seconds(double Options::*field, bool more_than_zero) const {
  SecondsResult seconds = parse_seconds(value_);
  if (!seconds.ns) return refuse(seconds.problem);
  // Tested on whole nanoseconds, before the change to a double in seconds, so 1500000000 becomes
  // 1.5.
  if (more_than_zero && *seconds.ns == 0) return refuse("the run must last more than 0 s");
  options_.*field = static_cast<double>(*seconds.ns) / 1e9;
  return "";
}

std::string ValueTaker::name(std::string Options::*field, const char *what) const {
  if (value_.empty()) return refuse(std::string("the ") + what + " name is empty");
  options_.*field = std::string(value_);
  return "";
}

std::string ValueTaker::operator()(const option_value::Texts &kind) const {
  if (value_.empty()) return refuse("the text is empty");
  std::string problem;
  std::optional<std::string> text = unescape(value_, problem);
  if (!text) return refuse(problem);
  (options_.*kind.field).push_back(std::move(*text));
  return "";
}

std::string ValueTaker::operator()(const option_value::ByteCount &kind) const {
  std::string problem;
  std::optional<std::size_t> bytes = parse_bytes(value_, problem);
  if (!bytes) return refuse(problem);
  options_.*kind.field = *bytes;
  return "";
}

std::string ValueTaker::operator()(const option_value::SpeedFactor &kind) const {
  std::optional<double> f = parse_speed(value_);
  if (!f) {
    return refuse(quoted(value_) + " is not a factor from " + limit_text(kMinSpeed) + " to " +
                  limit_text(kMaxSpeed) + " (e.g. 0.5, 2)");
  }
  options_.*kind.field = *f;
  return "";
}

std::string ValueTaker::operator()(const option_value::WindowScale &kind) const {
  // At most one digit is ever valid, so a long text cannot overflow.
  const bool digit = value_.size() == 1 && value_[0] >= '1' && value_[0] <= '9';
  const unsigned n = digit ? static_cast<unsigned>(value_[0] - '0') : 0;
  if (n == 0 || n > kMaxWindowScale) {
    return refuse(quoted(value_) + " is not a whole number from 1 to " +
                  std::to_string(kMaxWindowScale));
  }
  options_.*kind.field = n;
  return "";
}

// Words must match exactly, case included. Those passed over are collected for the error, so ALL
// given to --frames is refused with both all and none named.
std::string ValueTaker::operator()(const option_value::Choice &kind) const {
  std::string words;
  for (std::string_view word : kind.words) {
    if (value_ == word) {
      options_.*kind.field = std::string(word);
      return "";
    }
    words += (words.empty() ? "" : " or ") + std::string(word);
  }
  return refuse(quoted(value_) + " is not " + words);
}

std::string ValueTaker::operator()(const option_value::KeyHold &) const {
  HoldResult hold = parse_hold(opt_, value_);
  // Returned without refuse, as parse_hold has already put the program and option names in front.
  if (!hold.error.empty()) return hold.error;
  reading_.key_sources.push_back(KeySource{std::move(hold), ""});
  return "";
}

std::string ValueTaker::operator()(const option_value::KeyScriptFile &kind) const {
  if (value_.empty()) return refuse("the file name is empty");
  if (value_ == "-") {
    if (reading_.standard_input_taken) {
      return "lcdsim: " + opt_ + " -: standard input can be read only once";
    }
    reading_.standard_input_taken = true;
  }
  // Holds and scripts share one list, so the order in which they are taken is kept: a hold has an
  // empty file name, a script an empty hold. Standard input is queued here as - but left out of
  // the files list below.
  reading_.key_sources.push_back(KeySource{HoldResult{}, std::string(value_)});
  if (value_ != "-") (options_.*kind.files).emplace_back(value_);
  return "";
}

std::string ValueTaker::operator()(const option_value::SnapshotTimes &) const {
  std::vector<TimedSnapshot> &snapshots = reading_.snapshots_at;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = value_.find(',', start);
    // In 11.2,11.6 the comma is at 4, so the items start at 0 and 5. For the last item comma is
    // npos, and npos - start is at least what remains, so substr takes the rest. After a trailing
    // comma start equals the size, which substr accepts, giving an empty item.
    const std::string_view item = value_.substr(start, comma - start);
    SecondsResult t = parse_seconds(item);
    if (!t.ns) return refuse(t.problem);
    // Each time names only its own item, so that n times cost n items, not n copies of the
    // whole list.
    snapshots.push_back(
        TimedSnapshot{*t.ns, "snap-" + seconds_text(*t.ns) + ".png", opt_ + " " + quoted(item)});
    // Checked after the push, so exactly kMaxTimedChecks times pass. Times the reading already
    // held count too, and those added before an error stay in it.
    if (snapshots.size() > kMaxTimedChecks) {
      return refuse("more than " + std::to_string(kMaxTimedChecks) + " times");
    }
    if (comma == std::string_view::npos) return "";
    start = comma + 1;
  }
}

}  // namespace

// The row's kind picks the operator at run time; a kind added to OptionValue without an operator
// in ValueTaker does not compile.
std::string take_value(const OptionSpec &spec, std::string_view value, OptionReading &reading) {
  return std::visit(ValueTaker(spec, value, reading), spec.take);
}

}  // namespace lcdsim
