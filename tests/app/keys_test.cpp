#include "keys.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/wiring.h"
#include "temp_dir.h"

namespace lcdsim {
namespace {

using testsupport::TempDir;
using testsupport::write_text;

constexpr sim::Time kS = 1'000'000'000;

// The board's key table, as the board's documentation gives it.
struct KeyCase {
  const char *name;
  unsigned gpio;
};
const KeyCase kBoardKeys[] = {{"A", 21},      {"B", 20},     {"X", 5},     {"Y", 9},
                              {"up", 15},     {"down", 6},   {"left", 16}, {"right", 13},
                              {"select", 19}, {"start", 26}, {"L", 23},    {"R", 4}};

TEST(FindKeyTest, EveryKeyMapsToItsGpio) {
  for (const KeyCase &k : kBoardKeys) {
    std::optional<unsigned> gpio = find_key(k.name);
    ASSERT_TRUE(gpio.has_value()) << k.name;
    EXPECT_EQ(*gpio, k.gpio) << k.name;
    EXPECT_NE((" " + key_names() + " ").find(std::string(" ") + k.name + " "), std::string::npos)
        << k.name << " missing from key_names()";
  }
}

TEST(FindKeyTest, NearMissesAreNotKeys) {
  for (const char *name : {"", "A ", " A", "start\n", "AB", "KEY_A", "sel", "lef"}) {
    EXPECT_FALSE(find_key(name).has_value()) << "'" << name << "'";
    EXPECT_FALSE(canonical_key(name).has_value()) << "'" << name << "'";
  }
}

// People type key names as they see them on the board or in the help: any case will do.
TEST(FindKeyTest, AnyCaseFindsTheKeyByItsOwnName) {
  const std::pair<const char *, const char *> cases[] = {
      {"a", "A"}, {"Up", "up"},     {"UP", "up"}, {"Select", "select"},
      {"l", "L"}, {"LEFT", "left"}, {"r", "R"},   {"sTaRt", "start"}};
  for (const auto &[typed, name] : cases) {
    ASSERT_EQ(canonical_key(typed), std::optional<std::string_view>(name)) << typed;
    EXPECT_EQ(find_key(typed), find_key(name)) << typed;
  }
}

TEST(DidYouMeanTest, NamesTheNearestWhenItIsASlip) {
  const std::vector<std::string_view> words{"--until", "--trace", "--trace-until", "--window"};
  EXPECT_EQ(did_you_mean("--untill", words), " (did you mean '--until'?)");
  EXPECT_EQ(did_you_mean("--tarce", words), " (did you mean '--trace'?)");
  EXPECT_EQ(did_you_mean("--WINDOW", words), " (did you mean '--window'?)");
  EXPECT_EQ(did_you_mean("--trace-untl", words), " (did you mean '--trace-until'?)");
  EXPECT_EQ(did_you_mean("--colour", words), "");
  EXPECT_EQ(did_you_mean("x", words), "");
  EXPECT_EQ(did_you_mean("x", {}), "");
}

TEST(SecondsTextTest, WritesTheFewestExactDigits) {
  EXPECT_EQ(seconds_text(0), "0");
  EXPECT_EQ(seconds_text(12 * kS), "12");
  EXPECT_EQ(seconds_text(11 * kS + kS / 5), "11.2");
  EXPECT_EQ(seconds_text(1), "0.000000001");
  EXPECT_EQ(seconds_text(86400 * kS - 1), "86399.999999999");
}

struct SecondsCase {
  const char *name;
  const char *text;
  std::optional<sim::Time> ns;  // nothing: refused
  const char *problem = "";     // part of the refusal
};

void PrintTo(const SecondsCase &c, std::ostream *os) {
  *os << c.name;
}

class ParseSecondsTest : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(ParseSecondsTest, ReadsOrRefuses) {
  const SecondsCase &c = GetParam();
  SecondsResult r = parse_seconds(c.text);
  EXPECT_EQ(r.ns, c.ns);
  if (c.ns) {
    EXPECT_EQ(r.problem, "");
  } else {
    EXPECT_NE(r.problem.find(std::string("'") + c.text + "'"), std::string::npos) << r.problem;
    EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
  }
}

const SecondsCase kSeconds[] = {
    {"Zero", "0", 0},
    {"Whole", "12", 12 * kS},
    {"Half", "10.5", 10 * kS + kS / 2},
    {"LeadingDot", ".5", kS / 2},
    {"TrailingDot", "5.", 5 * kS},
    {"LeadingZeros", "007.25", 7 * kS + kS / 4},
    {"OneNanosecond", "0.000000001", 1},
    {"NineDecimals", "1.123456789", kS + 123456789},
    {"Largest", "86400", 86400 * kS},
    {"LargestWithZeroDecimals", "86400.000000000", 86400 * kS},
    {"Empty", "", std::nullopt, "not a number"},
    {"Dot", ".", std::nullopt, "not a number"},
    {"Negative", "-1", std::nullopt, "not a number"},
    {"Exponent", "1e3", std::nullopt, "not a number"},
    {"NaN", "nan", std::nullopt, "not a number"},
    {"Infinity", "inf", std::nullopt, "not a number"},
    {"Unit", "5s", std::nullopt, "not a number"},
    {"Comma", "1,5", std::nullopt, "not a number"},
    {"TwoDots", "1..5", std::nullopt, "not a number"},
    {"TenDecimals", "0.0000000001", std::nullopt, "finer than a nanosecond"},
    {"JustPastLargest", "86400.000000001", std::nullopt, "more than 86400"},
    {"ManyDigits", "123456789012345678901234567890", std::nullopt, "more than 86400"},
};

INSTANTIATE_TEST_SUITE_P(Keys, ParseSecondsTest, ::testing::ValuesIn(kSeconds),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SecondsToTimeTest, RoundsToTheNearestNanosecond) {
  struct Case {
    double s;
    sim::Time ns;
  } cases[] = {{0, 0},
               {0.1, 100'000'000},
               {11.5, 11 * kS + kS / 2},
               {1e-9, 1},
               {0.4e-9, 0},
               {0.6e-9, 1},
               {86400, 86400 * kS},
               {-1, 0},
               {std::nan(""), 0},
               {std::numeric_limits<double>::infinity(), std::numeric_limits<sim::Time>::max()}};
  for (const Case &c : cases) EXPECT_EQ(seconds_to_time(c.s), c.ns) << c.s;
}

struct Ev {
  sim::Time t;
  const char *key;
  unsigned gpio;
  bool held;
};

void expect_events(const std::vector<KeyEvent> &got, const std::vector<Ev> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(got[i].t, want[i].t);
    EXPECT_EQ(key_name(got[i].gpio), want[i].key);
    EXPECT_EQ(got[i].gpio, want[i].gpio);
    EXPECT_EQ(got[i].held, want[i].held);
  }
}

struct ScriptCase {
  const char *name;
  std::string text;
  std::vector<Ev> events;
};

void PrintTo(const ScriptCase &c, std::ostream *os) {
  *os << c.name;
}

class KeyScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(KeyScriptTest, Reads) {
  const ScriptCase &c = GetParam();
  std::istringstream in(c.text);
  KeyScriptResult r = parse_key_script(in, "keys.txt");
  ASSERT_TRUE(r.events.has_value()) << r.error;
  EXPECT_EQ(r.error, "");
  expect_events(*r.events, c.events);
}

const ScriptCase kScripts[] = {
    {"Empty", "", {}},
    {"OnlyCommentsAndBlanks", "# nothing\n\n   \n\t# indented comment\n", {}},
    {"PressAndRelease",
     "10.0 press A\n10.5 release A\n",
     {{10 * kS, "A", 21, true}, {10 * kS + kS / 2, "A", 21, false}}},
    {"CommentAfterEntry",
     "11 press R   # steps the backlight down\n11.4 release R#no space\n",
     {{11 * kS, "R", 4, true}, {11 * kS + 400'000'000, "R", 4, false}}},
    {"TabsAndRunsOfSpaces", "\t1 \t press\t\tselect  \n", {{kS, "select", 19, true}}},
    {"WindowsLineEnds",
     "1 press up\r\n2 release up\r\n",
     {{kS, "up", 15, true}, {2 * kS, "up", 15, false}}},
    {"NoNewlineAtEnd", "3 press start", {{3 * kS, "start", 26, true}}},
    {"KeptInScriptOrder",
     "5 press B\n1 press X\n5 release B\n",
     {{5 * kS, "B", 20, true}, {kS, "X", 5, true}, {5 * kS, "B", 20, false}}},
    {"EveryKey",
     "0 press A\n0 press B\n0 press X\n0 press Y\n0 press up\n0 press down\n0 press left\n"
     "0 press right\n0 press select\n0 press start\n0 press L\n0 press R\n",
     {{0, "A", 21, true},
      {0, "B", 20, true},
      {0, "X", 5, true},
      {0, "Y", 9, true},
      {0, "up", 15, true},
      {0, "down", 6, true},
      {0, "left", 16, true},
      {0, "right", 13, true},
      {0, "select", 19, true},
      {0, "start", 26, true},
      {0, "L", 23, true},
      {0, "R", 4, true}}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyScriptTest, ::testing::ValuesIn(kScripts),
                         [](const auto &info) { return std::string(info.param.name); });

struct ScenarioCase {
  const char *name;
  std::string text;
  std::vector<std::pair<sim::Time, std::string>> snapshots;  // (t, file)
  std::vector<std::pair<sim::Time, std::string>> expects;    // (t, text)
};

void PrintTo(const ScenarioCase &c, std::ostream *os) {
  *os << c.name;
}

class ScenarioScriptTest : public ::testing::TestWithParam<ScenarioCase> {};

TEST_P(ScenarioScriptTest, ReadsSnapshotsAndExpectations) {
  const ScenarioCase &c = GetParam();
  std::istringstream in(c.text);
  KeyScriptResult r = parse_key_script(in, "scene.txt");
  ASSERT_TRUE(r.events.has_value()) << r.error;
  std::vector<std::pair<sim::Time, std::string>> snapshots, expects;
  for (const TimedSnapshot &snap : r.snapshots) snapshots.emplace_back(snap.t, snap.name);
  for (const TimedExpect &x : r.expects) expects.emplace_back(x.t, x.text);
  EXPECT_EQ(snapshots, c.snapshots);
  EXPECT_EQ(expects, c.expects);
  for (const TimedSnapshot &snap : r.snapshots) EXPECT_EQ(snap.where.rfind("scene.txt:", 0), 0u);
}

const ScenarioCase kScenarios[] = {
    {"SnapshotGetsPngAdded", "11.2 snapshot held\n", {{11 * kS + kS / 5, "held.png"}}, {}},
    {"SnapshotKeepsItsPng", "1 snapshot a.png\n", {{kS, "a.png"}}, {}},
    {"ExpectTakesTheRestOfTheLine", "2 expect key test  \n", {}, {{2 * kS, "key test"}}},
    {"ExpectStopsAtAComment", "2 expect OK # the banner\n", {}, {{2 * kS, "OK"}}},
    {"ExpectEscapes", "3 expect \\# 1\\r\\n\\t\\\\\n", {}, {{3 * kS, "# 1\r\n\t\\"}}},
    {"ScriptOrderKept",
     "5 expect b\n1 expect a\n4 snapshot y\n2 snapshot x\n",
     {{4 * kS, "y.png"}, {2 * kS, "x.png"}},
     {{5 * kS, "b"}, {kS, "a"}}},
};

INSTANTIATE_TEST_SUITE_P(Keys, ScenarioScriptTest, ::testing::ValuesIn(kScenarios),
                         [](const auto &info) { return std::string(info.param.name); });

struct BadScriptCase {
  const char *name;
  std::string text;
  unsigned line;
  const char *says;
};

void PrintTo(const BadScriptCase &c, std::ostream *os) {
  *os << c.name;
}

class BadKeyScriptTest : public ::testing::TestWithParam<BadScriptCase> {};

TEST_P(BadKeyScriptTest, RefusedWithLineNumber) {
  const BadScriptCase &c = GetParam();
  std::istringstream in(c.text);
  KeyScriptResult r = parse_key_script(in, "my keys.txt");
  EXPECT_FALSE(r.events.has_value());
  const std::string where = "lcdsim: my keys.txt:" + std::to_string(c.line) + ": ";
  EXPECT_EQ(r.error.rfind(where, 0), 0u) << r.error;
  EXPECT_NE(r.error.find(c.says), std::string::npos) << r.error;
  for (char ch : r.error) {
    const auto u = static_cast<unsigned char>(ch);
    EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "one printable line: " << r.error;
  }
}

const BadScriptCase kBadScripts[] = {
    {"UnknownKey", "1 press A\n\n# fine so far\n2 press Q\n", 4, "unknown key 'Q'"},
    {"KeySlipGetsAHint", "1 press rigth\n", 1, "unknown key 'rigth' (did you mean 'right'?)"},
    {"BadTime", "1 press A\nsoon release A\n", 2, "bad time: 'soon' is not a number"},
    {"NegativeTime", "-1 press A\n", 1, "bad time: '-1'"},
    {"ExponentTime", "1e1 press A\n", 1, "bad time: '1e1'"},
    {"TimeTooLate", "90000 press A\n", 1, "more than 86400"},
    {"UnknownVerb", "1 push A\n", 1, "unknown verb 'push' (press, release, snapshot or expect)"},
    {"VerbSlipGetsAHint", "1 snapshto x\n", 1, "(did you mean 'snapshot'?)"},
    {"SnapshotWithoutName", "1 snapshot\n", 1, "missing file name after 'snapshot'"},
    {"SnapshotNameWithSpace", "1 snapshot a b\n", 1, "extra field 'b'"},
    {"SnapshotInAFolder", "1 snapshot ../up\n", 1, "'../up' is not a plain file name"},
    {"SnapshotDotDot", "1 snapshot ..\n", 1, "'..' is not a plain file name"},
    {"ExpectWithoutText", "1 expect   # nothing\n", 1, "missing text after 'expect'"},
    {"ExpectBadEscape", "1 expect a\\qb\n", 1, "unknown escape in 'a\\qb'"},
    {"ExpectLoneBackslash", "1 expect a\\\n", 1, "unknown escape"},
    {"VerbsAreCaseSensitive", "1 Press A\n", 1, "unknown verb 'Press'"},
    {"OnlyATime", "1\n", 1, "missing verb"},
    {"MissingKey", "1 release\n", 1, "missing key after 'release'"},
    {"MissingKeyBeforeComment", "1 press # A\n", 1, "missing key after 'press'"},
    {"ExtraField", "1 press A now\n", 1, "extra field 'now'"},
    {"TwoEventsOnALine", "1 press A 2 release A\n", 1, "extra field '2'"},
    {"FirstFaultWins", "x press A\n1 press Q\n", 1, "bad time"},
    {"EscapeSequenceInKey", "1 press A\x1b[2J\n", 1, "unknown key 'A\\x1b[2J'"},
    {"ControlCharacterInVerb",
     "1 pr\x01"
     "ess A\n",
     1, "unknown verb 'pr\\x01ess'"},
    {"LineNumbersCountBlankLines", "\n\n\n\n1 press Z\n", 5, "unknown key 'Z'"},
};

INSTANTIATE_TEST_SUITE_P(Keys, BadKeyScriptTest, ::testing::ValuesIn(kBadScripts),
                         [](const auto &info) { return std::string(info.param.name); });

// Every event of a schedule, in the order its reader gives them.
std::vector<KeyEvent> read_all(const KeySchedule &keys, std::string *error = nullptr) {
  std::vector<KeyEvent> events;
  KeySchedule::Reader reader = keys.read();
  while (const std::optional<KeyEvent> e = reader.next()) events.push_back(*e);
  if (error != nullptr) *error = reader.error();
  return events;
}

TEST(KeyScheduleTest, ReadsAFileAndNamesItInErrors) {
  TempDir dir;
  write_text(dir / "good.keys", "1 press L\n2 release L\n");
  write_text(dir / "bad.keys", "1 press L\n2 hold L\n");
  KeySchedule keys;
  std::vector<TimedSnapshot> snapshots;
  std::vector<TimedExpect> expects;
  EXPECT_EQ(keys.add_script(dir / "good.keys", snapshots, expects), "");
  const std::vector<KeyEvent> events = read_all(keys);
  expect_events(events, {{kS, "L", 23, true}, {2 * kS, "L", 23, false}});
  EXPECT_EQ(keys.where(events.at(1)), dir / "good.keys:2");

  EXPECT_EQ(keys.add_script(dir / "bad.keys", snapshots, expects),
            "lcdsim: " + (dir / "bad.keys") +
                ":2: unknown verb 'hold' (press, release, snapshot or expect)");
}

TEST(KeyScheduleTest, UnreadableFileGivesReason) {
  TempDir dir;
  write_text(dir / "plain", "x");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {{dir / "missing.keys", "No such file or directory"},
               {dir.path(), "Is a directory"},
               {dir / "plain/under-a-file.keys", "Not a directory"}};
  for (const Case &c : cases) {
    KeySchedule keys;
    std::vector<TimedSnapshot> snapshots;
    std::vector<TimedExpect> expects;
    EXPECT_EQ(keys.add_script(c.path, snapshots, expects),
              "lcdsim: cannot read key script " + c.path + ": " + c.reason);
    EXPECT_TRUE(keys.empty());
  }
}

// Sources merge by time; at equal times the source given first goes first, and within a source
// its own order holds. Scripts are long enough that their lines straddle the blocks they are
// read in.
struct MergeCase {
  const char *name;
  std::vector<std::string> scripts;  // "hold:KEY@T1-T2" is a --hold; anything else a script
};

void PrintTo(const MergeCase &c, std::ostream *os) {
  *os << c.name;
}

class KeyScheduleMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(KeyScheduleMergeTest, GivesTheStableSortOfAllSources) {
  const MergeCase &c = GetParam();
  TempDir dir;
  KeySchedule keys;
  std::vector<KeyEvent> expected;
  std::vector<TimedSnapshot> snapshots;
  std::vector<TimedExpect> expects;
  for (std::size_t i = 0; i < c.scripts.size(); ++i) {
    const std::string &text = c.scripts[i];
    const auto source = static_cast<std::uint16_t>(i);
    if (text.rfind("hold:", 0) == 0) {
      const std::size_t at = text.find('@'), dash = text.find('-', at);
      const sim::Time press = *parse_seconds(text.substr(at + 1, dash - at - 1)).ns;
      const sim::Time release = *parse_seconds(text.substr(dash + 1)).ns;
      const unsigned gpio = *find_key(text.substr(5, at - 5));
      keys.add_hold(press, release, gpio, "--hold");
      expected.push_back({press, 0, source, static_cast<std::uint8_t>(gpio), true});
      expected.push_back({release, 0, source, static_cast<std::uint8_t>(gpio), false});
      continue;
    }
    const std::string path = dir / ("s" + std::to_string(i) + ".keys");
    write_text(path, text);
    ASSERT_EQ(keys.add_script(path, snapshots, expects), "");
    std::istringstream in(text);
    KeyScriptResult parsed = parse_key_script(in, path);
    ASSERT_TRUE(parsed.events.has_value()) << parsed.error;
    for (KeyEvent e : *parsed.events) {
      e.source = source;
      expected.push_back(e);
    }
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const KeyEvent &a, const KeyEvent &b) { return a.t < b.t; });
  std::string error;
  const std::vector<KeyEvent> got = read_all(keys, &error);
  EXPECT_EQ(error, "");
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(got[i].t, expected[i].t);
    EXPECT_EQ(got[i].gpio, expected[i].gpio);
    EXPECT_EQ(got[i].held, expected[i].held);
    EXPECT_EQ(got[i].source, expected[i].source);
    EXPECT_EQ(got[i].line, expected[i].line);
  }
}

// n lines pressing and releasing the keys in turn, a second apart, from `from` seconds, padded
// with a comment so that lines cross 64 KiB blocks at odd places.
std::string in_order(unsigned n, unsigned from) {
  std::string text;
  const char *keys[] = {"A", "B", "X", "Y"};
  for (unsigned i = 0; i < n; ++i) {
    text += std::to_string(from + i / 2) + (i % 2 ? ".5 release " : " press ") + keys[i / 2 % 4] +
            "   # " + std::string(i % 37, '-') + "\n";
  }
  return text;
}

const MergeCase kMerges[] = {
    {"OneScriptAcrossBlocks", {in_order(6000, 0)}},
    {"OutOfOrderScriptIsSorted", {"5 press B\n1 press X\n5 release B\n1 release X\n"}},
    {"HoldsAndScriptsAtEqualTimes",
     {"hold:L@1-3", in_order(4000, 1), "hold:R@1-2", "3 press up\n1 press down\n",
      in_order(3000, 1)}},
    {"ScriptWithoutTrailingNewline", {"1 press A\n2 release A"}},
    {"ScriptWithOnlyComments", {"# nothing\n\n", "hold:A@0-1"}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyScheduleMergeTest, ::testing::ValuesIn(kMerges),
                         [](const auto &info) { return std::string(info.param.name); });

// What is held in memory is bounded: a device that never ends is refused at the size limit, and
// so is a line without end in a file that could be read again.
TEST(KeyScheduleTest, EndlessInputIsRefusedAtTheSizeLimit) {
  TempDir dir;
  write_text(dir / "one-line.keys", "1 press A\n" + std::string(kMaxKeyScriptBytes + 1, ' '));
  write_text(dir / "long.keys", in_order(100'000, 0));  // over the limit, in lines of it
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {{"/dev/zero", "lcdsim: key script /dev/zero is larger than 1 MiB"},
               {dir / "one-line.keys",
                "lcdsim: " + (dir / "one-line.keys") + ":2: the line is longer than 1 MiB"},
               {dir / "long.keys", ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    KeySchedule keys;
    std::vector<TimedSnapshot> snapshots;
    std::vector<TimedExpect> expects;
    EXPECT_EQ(keys.add_script(c.path, snapshots, expects), c.error);
  }
}

// A script that changes between its check and its reading is never read as if it had not.
TEST(KeyScheduleTest, ScriptChangedAfterTheCheckIsReported) {
  TempDir dir;
  const std::string path = dir / "long.keys";
  const std::string text = in_order(8000, 0);
  struct Case {
    const char *name;
    std::string replacement;
  } cases[] = {{"ByteChanged",
                [&] {
                  std::string t = text;
                  t[100000] = t[100000] == '-' ? '#' : '-';
                  return t;
                }()},
               {"Cut", text.substr(0, 70000)},
               {"Grown", text + "9999 press A\n"}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    write_text(path, text);
    KeySchedule keys;
    std::vector<TimedSnapshot> snapshots;
    std::vector<TimedExpect> expects;
    ASSERT_EQ(keys.add_script(path, snapshots, expects), "");
    ASSERT_EQ(read_all(keys).size(), 8000u);
    // Rewritten in place: the open file sees the new bytes.
    {
      std::FILE *f = std::fopen(path.c_str(), "r+b");
      ASSERT_NE(f, nullptr);
      ASSERT_EQ(std::fwrite(c.replacement.data(), 1, c.replacement.size(), f),
                c.replacement.size());
      std::fclose(f);
      ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(c.replacement.size())), 0);
    }
    std::string error;
    const std::vector<KeyEvent> got = read_all(keys, &error);
    EXPECT_NE(error.find("the key script changed after it was checked"), std::string::npos)
        << error;
    EXPECT_EQ(error.rfind("lcdsim: " + path + ": ", 0), 0u) << error;
    // Only events of blocks as they were checked come out: the first block's.
    EXPECT_LT(got.size(), 8000u);
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].line, i + 1);
  }
}

// Hears the key pins' levels.
class KeyPins final : public sim::BoardObserver {
 public:
  struct Change {
    sim::Time t;
    unsigned pin;
    bool level;
    bool operator==(const Change &o) const { return t == o.t && pin == o.pin && level == o.level; }
    friend std::ostream &operator<<(std::ostream &out, const Change &c) {
      return out << "GPIO " << c.pin << (c.level ? " high" : " low") << " at " << c.t << " ns";
    }
  };
  sim::Interests interests() const override {
    sim::Interests i;
    for (const auto &key : sim::wiring::kKeys) i.pins |= sim::Interests::pin(key.gpio);
    return i;
  }
  void on_pin_level(sim::Time t, unsigned pin, bool level) override {
    changes.push_back({t, pin, level});
  }
  std::vector<Change> changes;
};

// The board gets every event at its time, however the run's steps fall against the feed's
// batches: three events share each time, so batches end inside a group, and steps of time cross
// many events.
TEST(KeyFeedTest, EveryEventReachesTheBoardAtItsTime) {
  TempDir dir;
  constexpr unsigned kEvents = 5000;
  std::string text;
  std::vector<KeyPins::Change> expected;
  for (unsigned i = 0; i < kEvents; ++i) {
    const auto &key = sim::wiring::kKeys[i % 12];
    const bool press = (i / 12) % 2 == 0;
    const sim::Time t = sim::Time{1'000'000} * (i / 3);
    text += seconds_text(t) + (press ? " press " : " release ") + std::string(key.name) + "\n";
    expected.push_back({t, key.gpio, !press});  // a held key reads low
  }
  write_text(dir / "feed.keys", text);
  KeySchedule keys;
  std::vector<TimedSnapshot> snapshots;
  std::vector<TimedExpect> expects;
  ASSERT_EQ(keys.add_script(dir / "feed.keys", snapshots, expects), "");

  sim::Board board;
  for (const auto &key : sim::wiring::kKeys) {
    board.gpio_init(key.gpio);
    board.gpio_set_pulls(key.gpio, true, false);
  }
  KeyPins pins;
  board.add_observer(&pins);
  bool failed = false;
  KeyFeed feed(board, keys, [&failed] { failed = true; });
  EXPECT_FALSE(feed.done());
  while (board.now() < sim::Time{2'000'000'000}) board.advance(250'000'000);
  EXPECT_TRUE(feed.done());
  EXPECT_FALSE(failed);
  EXPECT_EQ(feed.error(), "");
  ASSERT_EQ(pins.changes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(pins.changes[i], expected[i]) << "event " << i;
  }
}

}  // namespace
}  // namespace lcdsim
