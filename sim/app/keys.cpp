#include "keys.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string_view key_name(unsigned gpio) {
  for (const auto &key : sim::wiring::kKeys) {
    if (key.gpio == gpio) return key.name;
  }
  return "?";
}

namespace {

// One line of a key script, read.
struct ScriptLine {
  enum class Kind { nothing, key, snapshot, expect } kind = Kind::nothing;
  sim::Time t = 0;
  unsigned gpio = 0;
  bool held = false;
  std::string text;     // the snapshot's file or the expected text
  std::string problem;  // why the line is refused; empty when it is not
};

ScriptLine parse_line(std::string_view line) {
  ScriptLine result;
  auto refuse = [&result](std::string problem) {
    result.problem = std::move(problem);
    return result;
  };
  std::string_view entry = line.substr(0, comment_start(line));
  auto fields = split_fields(entry);
  if (fields.empty()) return result;
  SecondsResult time = parse_seconds(fields[0]);
  if (!time.ns) return refuse("bad time: " + time.problem);
  result.t = *time.ns;
  if (fields.size() < 2) {
    return refuse("missing verb (expected: T press|release KEY, T snapshot NAME or T expect TEXT)");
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
    result.kind = ScriptLine::Kind::snapshot;
    result.text = std::move(file);
    return result;
  }
  if (verb == "expect") {
    // The text is the rest of the entry, after the verb.
    const std::size_t at = entry.find("expect") + 6;
    const std::string_view raw = trim(entry.substr(at));
    if (raw.empty()) return refuse("missing text after 'expect'");
    std::string problem;
    std::optional<std::string> text = unescape(raw, problem);
    if (!text) return refuse(problem);
    result.kind = ScriptLine::Kind::expect;
    result.text = std::move(*text);
    return result;
  }
  const bool held = verb == "press";
  if (!held && verb != "release") {
    return refuse("unknown verb " + quoted(verb) +
                  did_you_mean(verb, {"press", "release", "snapshot", "expect"}) +
                  " (press, release, snapshot or expect)");
  }
  if (fields.size() < 3) return refuse("missing key after " + quoted(verb));
  std::optional<unsigned> gpio = find_key(fields[2]);
  if (!gpio) return refuse(unknown_key(fields[2]));
  if (fields.size() > 3)
    return refuse("extra field " + quoted(fields[3]) + " (comments start with #)");
  result.kind = ScriptLine::Kind::key;
  result.gpio = *gpio;
  result.held = held;
  return result;
}

// What a script's lines give, as parse_key_script and KeySchedule::add_script report it.
struct ScriptContents {
  std::vector<TimedSnapshot> snapshots;
  std::vector<TimedExpect> expects;
  std::string error;
};

// Takes one line into contents; key events go to on_key(line number, event). False, with
// contents.error set, for a faulty line.
template <typename OnKey>
bool take_line(std::string_view line, std::uint32_t number, const std::string &name,
               ScriptContents &contents, OnKey &&on_key) {
  ScriptLine parsed = parse_line(line);
  const auto where = [&] { return name + ":" + std::to_string(number); };
  switch (parsed.kind) {
    case ScriptLine::Kind::nothing:
      if (parsed.problem.empty()) return true;
      contents.error =
          "lcdsim: " + escaped(name) + ":" + std::to_string(number) + ": " + parsed.problem;
      return false;
    case ScriptLine::Kind::key:
      on_key(KeyEvent{parsed.t, number, 0, static_cast<std::uint8_t>(parsed.gpio), parsed.held});
      return true;
    case ScriptLine::Kind::snapshot:
      contents.snapshots.push_back(TimedSnapshot{parsed.t, std::move(parsed.text), where()});
      return true;
    case ScriptLine::Kind::expect:
      contents.expects.push_back(TimedExpect{parsed.t, std::move(parsed.text), where()});
      return true;
  }
  return true;
}

}  // namespace

KeyScriptResult parse_key_script(std::istream &in, const std::string &name) {
  KeyScriptResult result;
  ScriptContents contents;
  std::vector<KeyEvent> events;
  std::string line;
  std::uint32_t number = 0;
  while (std::getline(in, line)) {
    if (!take_line(line, ++number, name, contents,
                   [&events](const KeyEvent &e) { events.push_back(e); })) {
      result.error = contents.error;
      return result;
    }
  }
  if (in.bad()) {
    result.error = "lcdsim: cannot read key script " + escaped(name) + ": read error";
    return result;
  }
  result.events = std::move(events);
  result.snapshots = std::move(contents.snapshots);
  result.expects = std::move(contents.expects);
  return result;
}

// ---- KeySchedule

// An open key script, read in blocks; each block's hash is kept from the first reading so that
// a later one can tell that the file changed.
class ScriptFile {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;

  ScriptFile(std::string path, int fd, bool positional)
      : path_(std::move(path)), fd_(fd), positional_(positional) {}
  ~ScriptFile() { ::close(fd_); }
  ScriptFile(const ScriptFile &) = delete;
  ScriptFile &operator=(const ScriptFile &) = delete;

  const std::string &path() const { return path_; }
  // Whether blocks can be read again by position (a plain file; not a pipe).
  bool positional() const { return positional_; }
  std::vector<std::uint64_t> &hashes() { return hashes_; }
  const std::vector<std::uint64_t> &hashes() const { return hashes_; }

  // Reads block `index` (the next one, for a file read only once) into out: false with errno
  // set on a read error; an empty out past the end.
  bool read_block(std::size_t index, std::string &out) const {
    out.resize(kBlock);
    std::size_t got = 0;
    while (got < kBlock) {
      const off_t at = static_cast<off_t>(index * kBlock + got);
      const ssize_t n = positional_ ? ::pread(fd_, &out[got], kBlock - got, at)
                                    : ::read(fd_, &out[got], kBlock - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return false;
      if (n == 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return true;
  }

  static std::uint64_t hash(std::string_view bytes) {
    std::uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
    return h ^ bytes.size();
  }

 private:
  std::string path_;
  int fd_;
  bool positional_;
  std::vector<std::uint64_t> hashes_;  // one per block, the last one short
};

namespace {

// A script's lines, block by block: the first reading records each block's hash, a later one
// checks it before any line of the block is used.
class ScriptLines {
 public:
  ScriptLines(ScriptFile &file, bool record) : file_(file), record_(record) {}

  // The next line (without its '\n'), or false at the end or on error().
  bool next(std::string_view &line) {
    for (;;) {
      const std::size_t nl = buffer_.find('\n', pos_);
      if (nl != std::string::npos) {
        line = std::string_view(buffer_).substr(pos_, nl - pos_);
        pos_ = nl + 1;
        ++number_;
        return true;
      }
      if (end_ || !error_.empty()) {
        if (!error_.empty() || pos_ == buffer_.size()) return false;
        line = std::string_view(buffer_).substr(pos_);
        pos_ = buffer_.size();
        ++number_;
        return true;
      }
      buffer_.erase(0, pos_);
      pos_ = 0;
      if (buffer_.size() > kMaxKeyScriptBytes) {
        error_ = "lcdsim: " + escaped(file_.path()) + ":" + std::to_string(number_ + 1) +
                 ": the line is longer than " + std::to_string(kMaxKeyScriptBytes >> 20) + " MiB";
        return false;
      }
      read_block();
    }
  }
  std::uint32_t number() const { return number_; }
  const std::string &error() const { return error_; }

 private:
  void read_block() {
    if (!file_.read_block(block_, chunk_)) {
      const int err = errno != 0 ? errno : EIO;
      error_ =
          "lcdsim: cannot read key script " + escaped(file_.path()) + ": " + std::strerror(err);
      return;
    }
    // What cannot be read twice is kept whole: a device that never ends (/dev/zero) must not
    // fill the memory.
    read_ += chunk_.size();
    if (!file_.positional() && read_ > kMaxKeyScriptBytes) {
      error_ = "lcdsim: key script " + escaped(file_.path()) + " is larger than " +
               std::to_string(kMaxKeyScriptBytes >> 20) + " MiB";
      return;
    }
    std::vector<std::uint64_t> &hashes = file_.hashes();
    if (record_) {
      if (chunk_.empty()) {
        end_ = true;
        return;
      }
      hashes.push_back(ScriptFile::hash(chunk_));
    } else if (block_ == hashes.size() ? !chunk_.empty()
                                       : ScriptFile::hash(chunk_) != hashes[block_]) {
      error_ = "lcdsim: " + escaped(file_.path()) +
               ": the key script changed after it was checked (from line " +
               std::to_string(number_ + 1) + " on); leave it as it is while lcdsim runs";
      return;
    } else if (chunk_.empty()) {
      end_ = true;
      return;
    }
    ++block_;
    buffer_ += chunk_;
  }

  ScriptFile &file_;
  bool record_;
  std::string buffer_;  // the lines not yet taken, from pos_
  std::size_t pos_ = 0;
  std::string chunk_;
  std::size_t block_ = 0;
  std::uint64_t read_ = 0;  // bytes
  std::uint32_t number_ = 0;
  bool end_ = false;
  std::string error_;
};

}  // namespace

struct KeySchedule::Source {
  std::string name;  // a --hold as given, or a script's path
  bool script = false;
  std::vector<KeyEvent> events;      // in time order; a streamed script's stay in its file
  std::shared_ptr<ScriptFile> file;  // set for a script read again as it goes
};

KeySchedule::KeySchedule() = default;
KeySchedule::~KeySchedule() = default;
KeySchedule::KeySchedule(const KeySchedule &) = default;
KeySchedule &KeySchedule::operator=(const KeySchedule &) = default;
KeySchedule::KeySchedule(KeySchedule &&) noexcept = default;
KeySchedule &KeySchedule::operator=(KeySchedule &&) noexcept = default;

void KeySchedule::add_hold(sim::Time press, sim::Time release, unsigned gpio, std::string where) {
  const auto source = static_cast<std::uint16_t>(sources_.size());
  Source s;
  s.name = std::move(where);
  const auto pin = static_cast<std::uint8_t>(gpio);
  s.events = {KeyEvent{press, 0, source, pin, true}, KeyEvent{release, 0, source, pin, false}};
  sources_.push_back(std::move(s));
}

std::string KeySchedule::add_script(const std::string &path, std::vector<TimedSnapshot> &snapshots,
                                    std::vector<TimedExpect> &expects) {
  const auto cannot_read = [&path](int err) {
    return "lcdsim: cannot read key script " + escaped(path) + ": " + std::strerror(err);
  };
  if (sources_.size() >= std::numeric_limits<std::uint16_t>::max()) {
    return "lcdsim: " + escaped(path) + ": too many --hold and --keys options";
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return cannot_read(errno);
  struct stat st {};
  const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  auto file = std::make_shared<ScriptFile>(path, fd, plain);
  const auto source = static_cast<std::uint16_t>(sources_.size());
  Source s;
  s.name = path;
  s.script = true;
  ScriptContents contents;
  // A file that can be read again keeps nothing while its events come in time order.
  bool in_order = true;
  sim::Time last = 0;
  ScriptLines lines(*file, true);
  std::string_view line;
  while (lines.next(line)) {
    const bool ok = take_line(line, lines.number(), path, contents, [&](KeyEvent e) {
      in_order = in_order && e.t >= last;
      last = e.t;
      e.source = source;
      if (!plain) s.events.push_back(e);
    });
    if (!ok) return contents.error;
  }
  if (!lines.error().empty()) return lines.error();
  if (!plain || !in_order) {
    if (plain) {
      // Out of order: its events are kept, sorted, after all.
      ScriptLines again(*file, false);
      ScriptContents ignored;
      while (again.next(line)) {
        take_line(line, again.number(), path, ignored, [&](KeyEvent e) {
          e.source = source;
          s.events.push_back(e);
        });
        ignored = ScriptContents{};
      }
      if (!again.error().empty()) return again.error();
    }
    std::stable_sort(s.events.begin(), s.events.end(),
                     [](const KeyEvent &a, const KeyEvent &b) { return a.t < b.t; });
  } else {
    s.file = std::move(file);
  }
  snapshots.insert(snapshots.end(), contents.snapshots.begin(), contents.snapshots.end());
  expects.insert(expects.end(), contents.expects.begin(), contents.expects.end());
  sources_.push_back(std::move(s));
  return "";
}

std::string KeySchedule::where(const KeyEvent &e) const {
  const Source &s = sources_.at(e.source);
  return s.script ? s.name + ":" + std::to_string(e.line) : s.name;
}

struct KeySchedule::Reader::Cursor {
  const Source *source = nullptr;
  std::size_t next = 0;                // into source->events
  std::unique_ptr<ScriptLines> lines;  // a streamed script's
  std::optional<KeyEvent> head;        // the source's next event
};

KeySchedule::Reader::~Reader() = default;
KeySchedule::Reader::Reader(Reader &&) noexcept = default;

KeySchedule::Reader KeySchedule::read() const {
  return Reader(*this);
}

KeySchedule::Reader::Reader(const KeySchedule &schedule) {
  for (const Source &s : schedule.sources_) {
    Cursor c;
    c.source = &s;
    if (s.file) c.lines = std::make_unique<ScriptLines>(*s.file, false);
    cursors_.push_back(std::move(c));
  }
  for (std::size_t i = 0; i < cursors_.size() && error_.empty(); ++i) advance(cursors_[i], i);
}

void KeySchedule::Reader::advance(Cursor &c, std::size_t index) {
  if (!c.lines) {
    if (c.next < c.source->events.size()) c.head = c.source->events[c.next++];
    return;
  }
  // The line checked before is read again: only its key events are wanted now.
  ScriptContents ignored;
  std::string_view line;
  while (!c.head && c.lines->next(line)) {
    take_line(line, c.lines->number(), c.source->name, ignored, [&](KeyEvent e) {
      e.source = static_cast<std::uint16_t>(index);
      c.head = e;
    });
    ignored = ScriptContents{};
  }
  if (!c.lines->error().empty()) error_ = c.lines->error();
}

std::optional<KeyEvent> KeySchedule::Reader::next() {
  if (!error_.empty()) return std::nullopt;
  // The earliest head; at equal times the source given first.
  std::size_t best = cursors_.size();
  for (std::size_t i = 0; i < cursors_.size(); ++i) {
    const Cursor &c = cursors_[i];
    if (c.head && (best == cursors_.size() || c.head->t < cursors_[best].head->t)) best = i;
  }
  if (best == cursors_.size()) return std::nullopt;
  const KeyEvent event = *cursors_[best].head;
  cursors_[best].head.reset();
  advance(cursors_[best], best);
  if (!error_.empty()) return std::nullopt;
  return event;
}

// ---- KeyFeed

namespace {
// Events handed over at a time: the board's queue stays small and the feed is seldom called on.
constexpr std::size_t kFeedBatch = 1024;
}  // namespace

KeyFeed::KeyFeed(sim::Board &board, const KeySchedule &keys, std::function<void()> failed)
    : board_(board), reader_(keys.read()), failed_(std::move(failed)) {
  next_ = reader_.next();
  refill();
}

void KeyFeed::refill() {
  const sim::Time now = board_.now();
  std::size_t handed = 0;
  // A batch, then any more at the time of its last, and at least one after now: the board
  // calls back at that time, when the rest are all still ahead.
  while (next_ && (handed < kFeedBatch || next_->t == last_ || last_ <= now)) {
    board_.schedule_input(next_->t, next_->gpio, next_->held ? sim::Drive::Low : sim::Drive::None);
    last_ = next_->t;
    ++handed;
    next_ = reader_.next();
  }
  if (!reader_.error().empty()) {
    next_.reset();
    if (failed_) failed_();
    return;
  }
  if (next_) board_.call_at(last_, [this] { refill(); });
}

}  // namespace lcdsim
