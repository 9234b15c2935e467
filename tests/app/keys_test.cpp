#include "keys.h"

#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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
    EXPECT_EQ(got[i].key, want[i].key);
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

TEST(LoadKeyScriptTest, ReadsAFileAndNamesItInErrors) {
  TempDir dir;
  write_text(dir / "good.keys", "1 press L\n2 release L\n");
  write_text(dir / "bad.keys", "1 press L\n2 hold L\n");
  KeyScriptResult good = load_key_script(dir / "good.keys");
  ASSERT_TRUE(good.events.has_value()) << good.error;
  expect_events(*good.events, {{kS, "L", 23, true}, {2 * kS, "L", 23, false}});

  KeyScriptResult bad = load_key_script(dir / "bad.keys");
  EXPECT_FALSE(bad.events.has_value());
  EXPECT_EQ(bad.error, "lcdsim: " + (dir / "bad.keys") +
                           ":2: unknown verb 'hold' (press, release, snapshot or expect)");
}

// A device that never ends must not fill the memory before the parse even starts.
TEST(LoadKeyScriptTest, EndlessFileIsRefusedAtTheSizeLimit) {
  KeyScriptResult r = load_key_script("/dev/zero");
  EXPECT_FALSE(r.events.has_value());
  EXPECT_EQ(r.error, "lcdsim: key script /dev/zero is larger than 1 MiB");
}

TEST(LoadKeyScriptTest, UnreadableFileGivesReason) {
  TempDir dir;
  write_text(dir / "plain", "x");
  struct Case {
    std::string path;
    std::string reason;
  } cases[] = {{dir / "missing.keys", "No such file or directory"},
               {dir.path(), "Is a directory"},
               {dir / "plain/under-a-file.keys", "Not a directory"}};
  for (const Case &c : cases) {
    KeyScriptResult r = load_key_script(c.path);
    EXPECT_FALSE(r.events.has_value()) << c.path;
    EXPECT_EQ(r.error, "lcdsim: cannot read key script " + c.path + ": " + c.reason);
  }
}

}  // namespace
}  // namespace lcdsim
