/*
 * Checks the run report: its JSON text, the escaping and number formats inside it, and the log of
 * backlight levels that feeds it. A small strict JSON reader parses what to_json and json_escape
 * produce, so the tests compare decoded values and key order and not just raw text. valid_utf8 is
 * a separate check on the bytes, since the reader copies bytes of 0x80 and above without looking
 * at them. sample_report supplies a filled report that several tests extend with optional fields.
 * The backlight tests send PWM writes through the observer interface and read back the entries
 * that were kept.
 */
#include "report.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include <algorithm>

namespace lcdsim {
namespace {

// A strict little JSON reader, enough to prove the report is well formed and to read it back:
// no trailing commas, no raw control characters, nothing after the value.
struct Json {
  // Selects which of the fields below holds the value; a default Json is null, which is also what
  // a failed lookup returns.
  enum Kind { kNull, kBool, kNumber, kString, kArray, kObject } kind = kNull;
  bool boolean = false;
  std::string text;  // a string's decoded bytes (UTF-8), or a number's literal
  std::vector<Json> items;
  std::vector<std::pair<std::string, Json>> members;  // in file order

  // Linear search that returns the first member with the key. A missing key marks the test as
  // failed but lets it run on, so the caller still needs a valid reference; the static null value
  // outlives the call and provides it.
  const Json &at(const std::string &key) const {
    for (const auto &m : members) {
      if (m.first == key) return m.second;
    }
    static const Json missing;
    ADD_FAILURE() << "no key " << key;
    return missing;
  }
  // Meant for kNumber values: std::stod throws on text that does not start with a number, such as
  // the empty text of a null.
  double number() const { return std::stod(text); }
};

class JsonReader {
 public:
  explicit JsonReader(std::string s) : s_(std::move(s)) {}

  // The value, or nothing with error() saying where it went wrong.
  std::optional<Json> read() {
    // One value is parsed, then trailing blanks are skipped; anything left over is an error, so
    // two values in a row are refused.
    Json v;
    if (!value(v)) return std::nullopt;
    blanks();
    if (i_ != s_.size()) {
      fail("text after the value");
      return std::nullopt;
    }
    return v;
  }
  const std::string &error() const { return error_; }

 private:
  // Returns false so that a parser can fail in one statement. Only the first message is kept,
  // because it is the one nearest the cause, and the offset is where reading stood at that moment.
  bool fail(const std::string &what) {
    if (error_.empty()) error_ = what + " at offset " + std::to_string(i_);
    return false;
  }
  void blanks() {
    while (i_ < s_.size() &&
           (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\r' || s_[i_] == '\t')) {
      ++i_;
    }
  }
  // Moves past the word only on a full match, so a failed attempt leaves the position unchanged
  // for the next one. The position must not be past the end, or substr throws; value() checks that
  // first.
  bool literal(std::string_view word) {
    if (s_.substr(i_, word.size()) != word) return false;
    i_ += word.size();
    return true;
  }
  // Chooses the parser from the first character after blanks. Arrays and objects call back into
  // this method for their elements, so nesting depth is recursion depth.
  bool value(Json &v) {
    blanks();
    if (i_ >= s_.size()) return fail("end of text");
    char c = s_[i_];
    if (c == '{') return object(v);
    if (c == '[') return array(v);
    if (c == '"') {
      v.kind = Json::kString;
      return string(v.text);
    }
    // The comma operator sets the kind first and then returns true. For false, the boolean member
    // keeps its default.
    if (literal("null")) return v.kind = Json::kNull, true;
    if (literal("true")) return v.kind = Json::kBool, v.boolean = true, true;
    if (literal("false")) return v.kind = Json::kBool, true;
    // Whatever matched nothing above is tried as a number, so an unknown word such as nan is
    // reported as a bad value.
    return number(v);
  }
  // Follows the JSON number grammar and stores the literal instead of a double, so a test can
  // compare all 20 digits of a 64-bit counter that a double would round.
  bool number(Json &v) {
    std::size_t start = i_;
    // Consumes a run of digits and tells whether there was at least one, which the grammar demands
    // after a point and in an exponent.
    auto digits = [&] {
      std::size_t from = i_;
      while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') ++i_;
      return i_ > from;
    };
    if (i_ < s_.size() && s_[i_] == '-') ++i_;
    // A leading zero stands alone: of 012 only the 0 is consumed, and the caller then fails on the
    // 1 that follows.
    if (i_ < s_.size() && s_[i_] == '0') {
      ++i_;
    } else if (!digits()) {
      return fail("bad value");
    }
    if (i_ < s_.size() && s_[i_] == '.') {
      ++i_;
      if (!digits()) return fail("bad fraction");
    }
    if (i_ < s_.size() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (!digits()) return fail("bad exponent");
    }
    v.kind = Json::kNumber;
    v.text = std::string(s_.substr(start, i_ - start));
    return true;
  }
  // Three bytes are enough here, because the code point comes from four hex digits and is at most
  // 0xFFFF, and the caller has already refused surrogates. For example 0xE9 gives 0xC0 | 3 = 0xC3
  // and 0x80 | 0x29 = 0xA9.
  static void put_utf8(std::string &out, unsigned cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  // Appends the decoded bytes to out. The caller must have seen the opening quote at the current
  // position, as it is skipped without a check. On failure out may hold part of the string.
  bool string(std::string &out) {
    ++i_;  // the opening quote
    while (true) {
      if (i_ >= s_.size()) return fail("unterminated string");
      // Unsigned, because with a signed char the bytes of 0x80 and above would be negative and
      // fail the control character test below.
      unsigned char c = static_cast<unsigned char>(s_[i_++]);
      if (c == '"') return true;
      if (c < 0x20) return fail("raw control character in string");
      if (c != '\\') {
        out += static_cast<char>(c);
        continue;
      }
      if (i_ >= s_.size()) return fail("unterminated escape");
      char e = s_[i_++];
      switch (e) {
        case '"':
          out += '"';
          break;
        case '\\':
          out += '\\';
          break;
        case '/':
          out += '/';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          // Checked once up front, so the loop can read four characters without testing for the
          // end each time.
          if (i_ + 4 > s_.size()) return fail("short \\u escape");
          unsigned cp = 0;
          for (int k = 0; k < 4; ++k) {
            char h = s_[i_++];
            // 16 is no hex digit's value, so it marks a character outside the three ranges.
            unsigned d = h >= '0' && h <= '9'   ? static_cast<unsigned>(h - '0')
                         : h >= 'a' && h <= 'f' ? static_cast<unsigned>(h - 'a' + 10)
                         : h >= 'A' && h <= 'F' ? static_cast<unsigned>(h - 'A' + 10)
                                                : 16;
            if (d == 16) return fail("bad hex digit");
            cp = cp * 16 + d;
          }
          // Surrogates are refused even in pairs, so a report that wrote a character above U+FFFF
          // as two escapes would not be accepted.
          if (cp >= 0xD800 && cp <= 0xDFFF) return fail("surrogate escape");
          put_utf8(out, cp);
          break;
        }
        default:
          return fail("bad escape");
      }
    }
  }
  bool array(Json &v) {
    v.kind = Json::kArray;
    ++i_;
    blanks();
    // The empty array is handled before the loop, because inside the loop a value is required.
    // That is what makes a trailing comma fail: after the comma in [1,] the bracket is parsed as a
    // value.
    if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
    while (true) {
      Json item;
      if (!value(item)) return false;
      v.items.push_back(std::move(item));
      blanks();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
      return fail("expected , or ]");
    }
  }
  // Members are appended in the order read and duplicates are kept, so comparing the list of keys
  // also catches a key written twice.
  bool object(Json &v) {
    v.kind = Json::kObject;
    ++i_;
    blanks();
    if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
    while (true) {
      blanks();
      // A key is required on each round, including after a comma, so a trailing comma before the
      // closing brace is an error.
      if (i_ >= s_.size() || s_[i_] != '"') return fail("expected a key");
      std::string key;
      if (!string(key)) return false;
      blanks();
      if (i_ >= s_.size() || s_[i_] != ':') return fail("expected :");
      ++i_;
      Json item;
      if (!value(item)) return false;
      v.members.emplace_back(std::move(key), std::move(item));
      blanks();
      if (i_ < s_.size() && s_[i_] == ',') {
        ++i_;
        continue;
      }
      if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
      return fail("expected , or }");
    }
  }

  std::string s_;
  // Offset of the next unread byte, shared by all the parsing methods, which move it forward and
  // never back.
  std::size_t i_ = 0;
  std::string error_;
};

// Decodes UTF-8 code point by code point; false at the first malformed sequence.
bool valid_utf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned b = static_cast<unsigned char>(s[i]);
    // n is the number of continuation bytes announced by the lead byte: 0 for ASCII, then 1, 2 or
    // 3. A stray continuation byte, or a lead byte of 0xF8 and above, gives -1.
    int n = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    // The sequence occupies bytes i to i + n, so i + n must still be inside the text. This also
    // protects the reads in the loop below.
    if (n < 0 || i + static_cast<std::size_t>(n) >= s.size()) return false;
    // The mask keeps the payload bits of the lead byte: 0x1F for n = 1, 0x0F for 2 and 0x07 for 3.
    unsigned cp = n == 0 ? b : b & (0x3F >> n);
    for (int k = 1; k <= n; ++k) {
      unsigned c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      if ((c >> 6) != 2) return false;
      cp = cp << 6 | (c & 0x3F);
    }
    // Smallest code point that needs each length; anything lower is an overlong form. The bytes C0
    // AF decode to 0x2F, which is below 0x80, and are refused.
    const unsigned least[] = {0, 0x80, 0x800, 0x10000};
    if (cp < least[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(n) + 1;
  }
  return true;
}

struct EscapeCase {
  const char *name;
  std::string in;
  std::string out;
};

void PrintTo(const EscapeCase &c, std::ostream *os) {
  *os << c.name;
}

class JsonEscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscapeTest, Escapes) {
  const EscapeCase &c = GetParam();
  std::string escaped = json_escape(c.in);
  EXPECT_EQ(escaped, c.out);
  // The output has to be valid UTF-8 even when the input was not.
  EXPECT_TRUE(valid_utf8(escaped));
  // And it reads back: as itself where the input was text, as U+00XX where it was a stray byte.
  JsonReader reader("\"" + escaped + "\"");
  std::optional<Json> back = reader.read();
  ASSERT_TRUE(back.has_value()) << reader.error();
  if (valid_utf8(c.in)) {
    EXPECT_EQ(back->text, c.in);
  }
}

const EscapeCase kEscapes[] = {
    {"Plain", "LCD_1in3_test Demo", "LCD_1in3_test Demo"},
    {"Empty", "", ""},
    {"Quote", "say \"hi\"", "say \\\"hi\\\""},
    {"Backslash", "a\\b", "a\\\\b"},
    {"ConsoleLineEnd", "gpio =21\r\n", "gpio =21\\r\\n"},
    {"Tab", "a\tb", "a\\tb"},
    {"BackspaceAndFormFeed", "\b\f", "\\b\\f"},
    {"OtherControls", std::string("\x01\x1f", 2) + std::string(1, '\0'), "\\u0001\\u001f\\u0000"},
    {"Delete", "\x7f", "\\u007f"},
    {"SlashStaysPlain", "a/b", "a/b"},
    {"TwoByteUtf8", "caf\xc3\xa9", "caf\xc3\xa9"},
    {"ThreeByteUtf8", "\xe2\x82\xac 5", "\xe2\x82\xac 5"},
    {"FourByteUtf8", "\xf0\x9d\x84\x9e", "\xf0\x9d\x84\x9e"},
    {"HighestCodePoint", "\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},
    {"LoneContinuationByte", "a\x80z", "a\\u0080z"},
    {"ByteFF", "\xff", "\\u00ff"},
    {"TruncatedAtEnd", "ok\xc3", "ok\\u00c3"},
    {"TruncatedThreeByte", "\xe2\x82z", "\\u00e2\\u0082z"},
    {"OverlongSlash", "\xc0\xaf", "\\u00c0\\u00af"},
    {"OverlongThreeByte", "\xe0\x80\xaf", "\\u00e0\\u0080\\u00af"},
    {"Surrogate", "\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},
    {"PastU10FFFF", "\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"},
    {"F5NeverStartsASequence", "\xf5\x80\x80\x80", "\\u00f5\\u0080\\u0080\\u0080"},
    {"ValidAfterInvalid", "\xff\xc3\xa9", "\\u00ff\xc3\xa9"},
};

INSTANTIATE_TEST_SUITE_P(Report, JsonEscapeTest, ::testing::ValuesIn(kEscapes),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(JsonSecondsTest, NanosecondsWithoutTrailingZeros) {
  // Negative zero loses its sign, small values are written without an exponent, and NaN and
  // infinity become null, since JSON has no number for them.
  struct Case {
    double s;
    const char *text;
  } cases[] = {{0, "0"},
               {-0.0, "0"},
               {12, "12"},
               {11.5, "11.5"},
               {1e-9, "0.000000001"},
               {0.123456789, "0.123456789"},
               {10.12, "10.12"},
               {86400, "86400"},
               {86399.999999999, "86399.999999999"},
               {std::nan(""), "null"},
               {std::numeric_limits<double>::infinity(), "null"}};
  for (const Case &c : cases) EXPECT_EQ(json_seconds(c.s), c.text) << c.s;
}

// The keys, in order, of a report that has no optional field set; tests with optional fields
// either insert into this order or spell out their own.
const char *const kReportKeys[] = {"sim_time_s",  "console",          "spi_hz",      "bus_bytes",
                                   "full_frames", "window_writes",    "backlight",   "warnings",
                                   "end",         "lcdsim_exit_code", "exit_status", "panic",
                                   "frames",      "frame_times_s",    "snapshots",   "failures"};

// Values are picked to be awkward: nine decimals, the largest 64-bit count, a negative exit
// status, and strings holding quotes, backslashes, control characters and a byte that is not
// UTF-8.
Report sample_report() {
  Report r;
  r.sim_time_s = 11.123456789;
  r.console = "LCD_1in3_test Demo\r\n\"q\" \\ \x01 caf\xc3\xa9 \xff";
  r.spi_hz = 9375000;
  r.bus_bytes = std::numeric_limits<std::uint64_t>::max();
  r.full_frames = 6;
  r.window_writes = 1200;
  r.backlight = {{0, 0}, {0.5, 62500}, {10.000000001, 57600}};
  r.warnings = {{1.25, "pixel stream short by 2 bytes"}, {2, "tab\there \"x\""}};
  r.end = "panic";
  r.lcdsim_exit_code = 1;
  r.exit_status = -3;
  r.panic = "Out of memory";
  r.frames = {"frame-001.png", "frame-002.png", "final.png"};
  r.frame_times_s = {0.25, 0.5, 11.123456789};
  r.snapshots = {{"snap-11.2.png", 11.2}, {"a \"held\".png", 11.4}};
  r.failures = {"lcdsim: --expect-text failed: the console does not show 'x'"};
  return r;
}

TEST(ReportJsonTest, IsValidJsonWithKeysInOrderAndValuesReadBack) {
  const Report r = sample_report();
  const std::string text = to_json(r);
  EXPECT_TRUE(valid_utf8(text));
  JsonReader reader(text);
  std::optional<Json> j = reader.read();
  // Has to be an ASSERT: the lines below dereference j, which is empty when the text does not
  // parse.
  ASSERT_TRUE(j.has_value()) << reader.error() << "\n" << text;
  ASSERT_EQ(j->kind, Json::kObject);

  // The size check comes first so that the loop cannot index past the members, and together they
  // rule out extra, missing or reordered keys.
  ASSERT_EQ(j->members.size(), std::size(kReportKeys));
  for (std::size_t i = 0; i < std::size(kReportKeys); ++i) {
    EXPECT_EQ(j->members[i].first, kReportKeys[i]);
  }
  EXPECT_EQ(j->at("sim_time_s").text, "11.123456789");
  // The stray 0xff byte comes back as U+00FF; everything else as it was.
  EXPECT_EQ(j->at("console").text, "LCD_1in3_test Demo\r\n\"q\" \\ \x01 caf\xc3\xa9 \xc3\xbf");
  EXPECT_EQ(j->at("spi_hz").text, "9375000");
  // Compared as text, because a double would round this to 18446744073709551616.
  EXPECT_EQ(j->at("bus_bytes").text, "18446744073709551615");
  EXPECT_EQ(j->at("full_frames").text, "6");
  EXPECT_EQ(j->at("window_writes").text, "1200");

  const Json &backlight = j->at("backlight");
  ASSERT_EQ(backlight.kind, Json::kArray);
  ASSERT_EQ(backlight.items.size(), r.backlight.size());
  for (std::size_t i = 0; i < r.backlight.size(); ++i) {
    ASSERT_EQ(backlight.items[i].items.size(), 2u);
    EXPECT_DOUBLE_EQ(backlight.items[i].items[0].number(), r.backlight[i].first);
    EXPECT_EQ(backlight.items[i].items[1].text, std::to_string(r.backlight[i].second));
  }
  // EXPECT_DOUBLE_EQ above accepts a few units of rounding, so the literal is checked as well to
  // show that the last nanosecond is written.
  EXPECT_EQ(backlight.items[2].items[0].text, "10.000000001");

  const Json &warnings = j->at("warnings");
  ASSERT_EQ(warnings.items.size(), r.warnings.size());
  for (std::size_t i = 0; i < r.warnings.size(); ++i) {
    const Json &w = warnings.items[i];
    // With the size confirmed, the members are checked by position, which fixes their order as
    // well as their names.
    ASSERT_EQ(w.members.size(), 2u);
    EXPECT_EQ(w.members[0].first, "t_s");
    EXPECT_EQ(w.members[1].first, "text");
    EXPECT_DOUBLE_EQ(w.members[0].second.number(), r.warnings[i].t_s);
    EXPECT_EQ(w.members[1].second.text, r.warnings[i].text);
  }
  EXPECT_EQ(j->at("end").text, "panic");
  EXPECT_EQ(j->at("lcdsim_exit_code").text, "1");
  EXPECT_EQ(j->at("exit_status").text, "-3");
  EXPECT_EQ(j->at("panic").text, "Out of memory");
  const Json &frames = j->at("frames");
  ASSERT_EQ(frames.items.size(), r.frames.size());
  for (std::size_t i = 0; i < r.frames.size(); ++i) EXPECT_EQ(frames.items[i].text, r.frames[i]);
  const Json &times = j->at("frame_times_s");
  ASSERT_EQ(times.items.size(), r.frame_times_s.size());
  for (std::size_t i = 0; i < r.frame_times_s.size(); ++i) {
    EXPECT_DOUBLE_EQ(times.items[i].number(), r.frame_times_s[i]);
  }
  const Json &snapshots = j->at("snapshots");
  ASSERT_EQ(snapshots.items.size(), r.snapshots.size());
  for (std::size_t i = 0; i < r.snapshots.size(); ++i) {
    EXPECT_EQ(snapshots.items[i].at("file").text, r.snapshots[i].first);
    EXPECT_DOUBLE_EQ(snapshots.items[i].at("t_s").number(), r.snapshots[i].second);
  }
  ASSERT_EQ(j->at("failures").items.size(), 1u);
  EXPECT_EQ(j->at("failures").items[0].text, r.failures[0]);
}

TEST(ReportJsonTest, EmptyListsAndNonFiniteTimeStayValid) {
  Report r;
  r.sim_time_s = std::nan("");
  r.end = "until";
  // Puts a non-finite time inside a list entry too, so that null is checked in nested objects and
  // not just at the top level.
  r.warnings = {{std::numeric_limits<double>::infinity(), ""}};
  const std::string text = to_json(r);
  JsonReader reader(text);
  std::optional<Json> j = reader.read();
  ASSERT_TRUE(j.has_value()) << reader.error() << "\n" << text;
  EXPECT_EQ(j->at("sim_time_s").kind, Json::kNull);
  // Empty lists are still written as arrays with their keys present, so a reader of the report
  // needs no test for a missing list.
  EXPECT_EQ(j->at("backlight").kind, Json::kArray);
  EXPECT_TRUE(j->at("backlight").items.empty());
  EXPECT_TRUE(j->at("frames").items.empty());
  EXPECT_TRUE(j->at("frame_times_s").items.empty());
  EXPECT_TRUE(j->at("snapshots").items.empty());
  EXPECT_TRUE(j->at("failures").items.empty());
  ASSERT_EQ(j->at("warnings").items.size(), 1u);
  EXPECT_EQ(j->at("warnings").items[0].at("t_s").kind, Json::kNull);
  EXPECT_EQ(j->at("console").text, "");
  EXPECT_EQ(j->at("panic").text, "");
}

TEST(ReportJsonTest, WhatALongRunLeftOutIsCountedBesideItsList) {
  Report r = sample_report();
  // Each nonzero count adds a key directly after the list or text it belongs to. The reports in
  // the tests above leave the counts unset, and there the keys do not appear.
  r.console_omitted_bytes = 12345;
  r.backlight_omitted = 7;
  r.warnings_omitted = 2;
  const std::string text = to_json(r);
  JsonReader reader(text);
  std::optional<Json> j = reader.read();
  ASSERT_TRUE(j.has_value()) << reader.error() << "\n" << text;
  std::vector<std::string> keys;
  for (const auto &m : j->members) keys.push_back(m.first);
  const std::vector<std::string> want = {
      "sim_time_s",       "console",          "console_omitted_bytes",
      "spi_hz",           "bus_bytes",        "full_frames",
      "window_writes",    "backlight",        "backlight_omitted",
      "warnings",         "warnings_omitted", "end",
      "lcdsim_exit_code", "exit_status",      "panic",
      "frames",           "frame_times_s",    "snapshots",
      "failures"};
  EXPECT_EQ(keys, want);
  EXPECT_EQ(j->at("console_omitted_bytes").text, "12345");
  EXPECT_EQ(j->at("backlight_omitted").text, "7");
  EXPECT_EQ(j->at("warnings_omitted").text, "2");
}

// The firmware's name, the app, the text dropped before the console started, a failed output and
// a crash appear only when there is something to say, each beside what it belongs to.
TEST(ReportJsonTest, NameDroppedTextOutputErrorAndCrashAppearBesideTheirFields) {
  Report r = sample_report();
  r.crash = "SIGSEGV (bad address 0x0) in \"draw\"()";
  r.firmware = "my \"app\"";
  r.app = AppInfo{"my \"app\"", "1.0 \\beta\""};
  r.console_dropped = "banner\r\n";
  r.console_dropped_bytes = 9000;
  r.output_error = "lcdsim: cannot write out/frame-002.png: No space left on device";
  const std::string text = to_json(r);
  JsonReader reader(text);
  std::optional<Json> j = reader.read();
  ASSERT_TRUE(j.has_value()) << reader.error() << "\n" << text;
  std::vector<std::string> keys;
  for (const auto &m : j->members) keys.push_back(m.first);
  std::vector<std::string> want(std::begin(kReportKeys), std::end(kReportKeys));
  // The offset counts from the plain order, where console is at index 1, so this must run before
  // the next insert shifts everything by two.
  want.insert(want.begin() + 2, {"console_dropped", "console_dropped_bytes"});
  want.insert(want.begin(), {"firmware", "app"});
  // Placed by searching for the neighbouring key instead of by number, since the earlier inserts
  // have moved the positions.
  want.insert(std::find(want.begin(), want.end(), "lcdsim_exit_code") + 1, "output_error");
  want.insert(std::find(want.begin(), want.end(), "panic") + 1, "crash");
  EXPECT_EQ(keys, want);
  EXPECT_EQ(j->at("crash").text, r.crash);
  EXPECT_EQ(j->at("firmware").text, r.firmware);
  const Json &app = j->at("app");
  ASSERT_EQ(app.kind, Json::kObject) << text;
  ASSERT_EQ(app.members.size(), 2u) << text;
  EXPECT_EQ(app.members[0].first, "name");
  EXPECT_EQ(app.members[0].second.text, r.app.name);
  EXPECT_EQ(app.members[1].first, "version");
  EXPECT_EQ(app.members[1].second.text, r.app.version);
  EXPECT_EQ(j->at("console_dropped").text, r.console_dropped);
  EXPECT_EQ(j->at("console_dropped_bytes").text, "9000");
  EXPECT_EQ(j->at("output_error").text, r.output_error);
}

// GPIO 7 drives the backlight: PWM slice 3, channel B (1).
struct PwmWrite {
  // Simulated time in nanoseconds; the expected entries below give the same moment in seconds, so
  // 500'000'000 becomes 0.5.
  sim::Time t;
  unsigned slice;
  unsigned channel;
  std::uint16_t level;
};

struct BacklightCase {
  const char *name;
  std::vector<PwmWrite> writes;
  std::vector<std::pair<double, std::uint16_t>> entries;
};

void PrintTo(const BacklightCase &c, std::ostream *os) {
  *os << c.name;
}

class BacklightLogTest : public ::testing::TestWithParam<BacklightCase> {};

TEST_P(BacklightLogTest, KeepsEveryChange) {
  const BacklightCase &c = GetParam();
  BacklightLog log;
  // Writes arrive through the base interface, while the results are read from the log itself.
  sim::BoardObserver &observer = log;
  for (const PwmWrite &w : c.writes) observer.on_pwm_level(w.t, w.slice, w.channel, w.level);
  // The sizes must match before the loop indexes both lists.
  ASSERT_EQ(log.entries().size(), c.entries.size());
  for (std::size_t i = 0; i < c.entries.size(); ++i) {
    EXPECT_DOUBLE_EQ(log.entries()[i].first, c.entries[i].first) << i;
    EXPECT_EQ(log.entries()[i].second, c.entries[i].second) << i;
  }
}

// An entry is kept when the level differs from the last one kept, and the first write counts even
// at level 0. In RepeatsDropped the writes at 1, 2 and 3 ns share a level, so one entry at 1e-9 s
// stands for them. Writes to another slice or channel are ignored and do not disturb the
// comparison: in the last case 9, a foreign 4 and 9 again give a single entry.
const BacklightCase kBacklight[] = {
    {"NothingWritten", {}, {}},
    {"InitZeroIsKept", {{1000, 3, 1, 0}}, {{1e-6, 0}}},
    {"InitThenLevel", {{0, 3, 1, 0}, {500'000'000, 3, 1, 62500}}, {{0, 0}, {0.5, 62500}}},
    {"RepeatsDropped",
     {{0, 3, 1, 0}, {1, 3, 1, 62500}, {2, 3, 1, 62500}, {3, 3, 1, 62500}},
     {{0, 0}, {1e-9, 62500}}},
    {"ReturnToEarlierLevelKept",
     {{0, 3, 1, 62500}, {10, 3, 1, 57600}, {20, 3, 1, 62500}},
     {{0, 62500}, {1e-8, 57600}, {2e-8, 62500}}},
    {"OtherChannelOfTheSliceIgnored", {{0, 3, 0, 0}, {5, 3, 0, 100}, {7, 3, 1, 0}}, {{7e-9, 0}}},
    {"OtherSlicesIgnored",
     {{0, 0, 1, 5}, {1, 11, 1, 6}, {2, 7, 1, 7}, {3, 3, 1, 8}, {4, 2, 1, 8}},
     {{3e-9, 8}}},
    {"OtherChannelDoesNotBreakDedupe", {{0, 3, 1, 9}, {1, 3, 0, 4}, {2, 3, 1, 9}}, {{0, 9}}},
};

INSTANTIATE_TEST_SUITE_P(Report, BacklightLogTest, ::testing::ValuesIn(kBacklight),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(BacklightLogCap, KeepsTheFirstChangesAndTheLatestAndCountsTheRest) {
  // The limit of 3 includes the slot for the latest change.
  BacklightLog log(3);
  sim::BoardObserver &observer = log;
  for (std::uint16_t level = 1; level <= 6; ++level) {
    // Multiplying by a sim::Time keeps the product in that type; 6'000'000'000 would not fit in 32
    // bits.
    observer.on_pwm_level(level * sim::Time{1'000'000'000}, 3, 1, level);
  }
  // Levels 1 and 2 fill the first two slots and the third ends up holding level 6. Levels 3, 4 and
  // 5 are dropped, hence the count of 3.
  const std::vector<std::pair<double, std::uint16_t>> want = {{1, 1}, {2, 2}, {6, 6}};
  EXPECT_EQ(log.entries(), want) << "the last entry is the final level";
  EXPECT_EQ(log.omitted(), 3u);
}

}  // namespace
}  // namespace lcdsim
