#include "key_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "key_test_support.h"
#include "seconds.h"
#include "temp_dir.h"

namespace lcdsim {
namespace {

using keytest::Ev;
using keytest::expect_events;
using keytest::in_order;
using keytest::kS;
using testsupport::TempDir;
using testsupport::write_text;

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
  ASSERT_TRUE(r.script.has_value()) << r.error;
  EXPECT_EQ(r.error, "");
  expect_events(r.script->events, c.events);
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
    {"SortedByTimeEqualTimesInScriptOrder",
     "5 press B\n1 press X\n5 release B\n",
     {{kS, "X", 5, true}, {5 * kS, "B", 20, true}, {5 * kS, "B", 20, false}}},
    {"ByteOrderMarkSkipped",
     "\xEF\xBB\xBF"
     "1 press A\n",
     {{kS, "A", 21, true}}},
    // One key at one time: the board sees only the last; the first says whether it was held.
    {"ManyEventsOfAKeyAtOneTimeKeepTheFirstAndLast",
     "1 press A\n1 release A\n1 press B\n1 press A\n1 release A\n2 press A\n",
     {{kS, "A", 21, true}, {kS, "A", 21, false}, {kS, "B", 20, true}, {2 * kS, "A", 21, true}}},
    {"EventsOfAKeyAtOtherTimesAreKept",
     "1 press A\n2 release A\n1 release A\n2 press A\n",
     {{kS, "A", 21, true},
      {kS, "A", 21, false},
      {2 * kS, "A", 21, false},
      {2 * kS, "A", 21, true}}},
    // A line back in time to a key whose pair at that time was already stored away.
    {"BackInTimeToAnEarlierPairReplacesItsLast",
     "1 press A\n1 release A\n2 press B\n1 press A\n",
     {{kS, "A", 21, true}, {kS, "A", 21, true}, {2 * kS, "B", 20, true}}},
    {"BackInTimeThenOnwards",
     "3 press A\n1 press B\n4 release A\n2 release B\n4 press X\n",
     {{kS, "B", 20, true},
      {2 * kS, "B", 20, false},
      {3 * kS, "A", 21, true},
      {4 * kS, "A", 21, false},
      {4 * kS, "X", 5, true}}},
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
  std::vector<std::pair<sim::Time, std::string>> snapshots;         // (t, file)
  std::vector<std::pair<sim::Time, std::string>> expects;           // (t, text)
  std::vector<std::pair<sim::Time, std::string>> png_expects = {};  // (t, "FILE N")
  std::vector<std::pair<sim::Time, std::string>> typing = {};       // (t, bytes)
};

void PrintTo(const ScenarioCase &c, std::ostream *os) {
  *os << c.name;
}

class ScenarioScriptTest : public ::testing::TestWithParam<ScenarioCase> {};

TEST_P(ScenarioScriptTest, ReadsSnapshotsAndExpectations) {
  const ScenarioCase &c = GetParam();
  std::istringstream in(c.text);
  KeyScriptResult r = parse_key_script(in, "scene.txt");
  ASSERT_TRUE(r.script.has_value()) << r.error;
  std::vector<std::pair<sim::Time, std::string>> snapshots, expects, pngs;
  for (const TimedSnapshot &snap : r.script->snapshots) snapshots.emplace_back(snap.t, snap.name);
  for (const TimedExpect &x : r.script->expects) expects.emplace_back(x.t, x.text);
  for (const TimedPngExpect &x : r.script->png_expects) {
    pngs.emplace_back(x.t, x.file + " " + std::to_string(x.max_differing));
  }
  EXPECT_EQ(snapshots, c.snapshots);
  EXPECT_EQ(expects, c.expects);
  EXPECT_EQ(pngs, c.png_expects);
  std::vector<std::pair<sim::Time, std::string>> typing;
  for (const TimedTyping &x : r.script->typing) typing.emplace_back(x.t, x.bytes);
  EXPECT_EQ(typing, c.typing);
  for (const TimedSnapshot &snap : r.script->snapshots) {
    EXPECT_EQ(snap.where.rfind("scene.txt:", 0), 0u);
  }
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
    {"ExpectPngWithoutCount", "4 expect-png ref/held.png\n", {}, {}, {{4 * kS, "ref/held.png 0"}}},
    {"ExpectPngWithCount",
     "4.5 expect-png a.png 120 # nearly\n",
     {},
     {},
     {{4 * kS + kS / 2, "a.png 120"}}},
    {"ExpectPngWholeGlassMayDiffer", "1 expect-png a.png 57600\n", {}, {}, {{kS, "a.png 57600"}}},
    {"TypeTakesExpectsEscapesInScriptOrder",
     "2 type r\\n # restart\n1 type p  q\n1.5 expect x\n",
     {},
     {{kS + kS / 2, "x"}},
     {},
     {{2 * kS, "r\n"}, {kS, "p  q"}}},
    {"SnapshotNamesNearLcdsimsOwnAreFine",
     "1 snapshot frame-x\n2 snapshot finals\n3 snapshot report-1\n4 snapshot frame-\n",
     {{kS, "frame-x.png"},
      {2 * kS, "finals.png"},
      {3 * kS, "report-1.png"},
      {4 * kS, "frame-.png"}},
     {}},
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
  EXPECT_FALSE(r.script.has_value());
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
    {"UnknownVerb", "1 push A\n", 1,
     "unknown verb 'push' (press, release, snapshot, expect, expect-png or type)"},
    {"VerbSlipGetsAHint", "1 snapshto x\n", 1, "(did you mean 'snapshot'?)"},
    {"TypeWithoutText", "1 type  # nothing\n", 1, "missing text after 'type'"},
    {"TypeLoneEscape", "1 type abc\\\n", 1, "escape"},
    {"VerbSlipNearExpectPng", "1 expect_png x\n", 1, "(did you mean 'expect-png'?)"},
    {"SnapshotWithoutName", "1 snapshot\n", 1, "missing name after 'snapshot'"},
    {"SnapshotNameWithSpace", "1 snapshot a b\n", 1, "extra field 'b'"},
    {"SnapshotInAFolder", "1 snapshot ../up\n", 1, "'../up' is not a plain file name"},
    {"SnapshotDotDot", "1 snapshot ..\n", 1, "'..' is not a plain file name"},
    {"SnapshotWithANul", std::string("1 snapshot mydata.txt\0\n", 23), 1,
     "snapshot name 'mydata.txt\\x00' holds a control character"},
    {"SnapshotWithAnEscape", "1 snapshot a\x1b[2J\n", 1, "holds a control character"},
    {"SnapshotWithDel", "1 snapshot a\x7f\n", 1, "holds a control character"},
    {"SnapshotNamedAsAFrame", "11 snapshot frame-001\n", 1,
     "'frame-001' is one of lcdsim's own outputs"},
    {"SnapshotNamedAsALaterFrame", "11 snapshot frame-12345.png\n", 1,
     "'frame-12345' is one of lcdsim's own outputs"},
    {"SnapshotNamedFinal", "1 snapshot final\n", 1, "'final' is one of lcdsim's own outputs"},
    {"SnapshotNamedFinalPng", "1 snapshot final.png\n", 1, "'final' is one of"},
    {"SnapshotNamedAsTheDiff", "1 snapshot final.diff\n", 1, "'final.diff' is one of"},
    {"SnapshotNamedAsADiff", "1 snapshot expect-1.diff\n", 1, "'expect-1.diff' is one of"},
    {"SnapshotNamedReport", "1 snapshot report\n", 1, "'report' is one of"},
    {"SnapshotJustPng", "1 snapshot .png\n", 1, "'' is not a plain file name"},
    {"ExpectPngWithoutFile", "1 expect-png\n", 1, "missing picture file after 'expect-png'"},
    {"ExpectPngBadCount", "1 expect-png a.png many\n", 1, "'many' is not a number of pixels"},
    {"ExpectPngCountPastTheGlass", "1 expect-png a.png 57601\n", 1, "'57601' is not a number"},
    {"ExpectPngNegativeCount", "1 expect-png a.png -1\n", 1, "'-1' is not a number"},
    {"ExpectPngHugeCount", "1 expect-png a.png 99999999999999999999\n", 1, "is not a number"},
    {"ExpectPngExtraField", "1 expect-png a.png 3 4\n", 1, "extra field '4'"},
    {"ByteOrderMarkOnlyAtTheStart",
     "1 press A\n\xEF\xBB\xBF"
     "2 press B\n",
     2, "bad time"},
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
    {"WaitWithoutText", "1 press A\nwait   # for what?\n", 2, "missing text after 'wait'"},
    {"WaitWithATimeOfItsOwn", "1 wait ready\n", 1, "a wait has no time of its own"},
    {"WaitBadEscape", "wait a\\qb\n", 1, "unknown escape in 'a\\qb'"},
    {"FaultAfterAWaitNamesItsLine", "wait ready\n0.5 press Q\n", 2, "unknown key 'Q'"},
};

INSTANTIATE_TEST_SUITE_P(Keys, BadKeyScriptTest, ::testing::ValuesIn(kBadScripts),
                         [](const auto &info) { return std::string(info.param.name); });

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
    const KeyScriptResult r = read_key_script(c.path);
    EXPECT_FALSE(r.script.has_value());
    EXPECT_EQ(r.error, "lcdsim: cannot read key script " + c.path + ": " + c.reason);
  }
}

// What is held in memory is bounded: a line without end is refused at the line limit, whether
// from a device that never ends or a file; a long script of short lines is read whole.
TEST(KeyScheduleTest, EndlessLineIsRefusedAtTheLineLimit) {
  TempDir dir;
  write_text(dir / "one-line.keys", "1 press A\n" + std::string(kMaxKeyScriptLine + 1, ' '));
  write_text(dir / "long.keys", in_order(100'000, 0));
  struct Case {
    std::string path;
    std::string error;
  } cases[] = {{"/dev/zero", "lcdsim: /dev/zero:1: the line is longer than 64 KiB"},
               {dir / "one-line.keys",
                "lcdsim: " + (dir / "one-line.keys") + ":2: the line is longer than 64 KiB"},
               {dir / "long.keys", ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    const KeyScriptResult r = read_key_script(c.path);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(r.script.has_value(), c.error.empty());
  }
}

// A pipe gives what the same file gives, however long: nothing is read twice.
TEST(KeyScheduleTest, PipeAndFileGiveTheSameEvents) {
  TempDir dir;
  const std::string text = in_order(60'000, 0);  // past a pipe's buffer and the old 1 MiB limit
  write_text(dir / "file.keys", text);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  std::thread writer([&] {
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fds[1], text.data() + done, text.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fds[1]);
  });
  const KeyScriptResult piped = read_key_script("/dev/fd/" + std::to_string(fds[0]));
  writer.join();
  ::close(fds[0]);
  const KeyScriptResult filed = read_key_script(dir / "file.keys");
  ASSERT_TRUE(piped.script.has_value()) << piped.error;
  ASSERT_TRUE(filed.script.has_value()) << filed.error;
  ASSERT_EQ(piped.script->events.size(), 60'000u);
  ASSERT_EQ(piped.script->events.size(), filed.script->events.size());
  const std::vector<KeyEvent> from_pipe = keytest::unpacked(piped.script->events);
  const std::vector<KeyEvent> from_file = keytest::unpacked(filed.script->events);
  for (std::size_t i = 0; i < from_file.size(); ++i) {
    const KeyEvent &a = from_pipe[i], &b = from_file[i];
    ASSERT_TRUE(a.t == b.t && a.line == b.line && a.gpio == b.gpio && a.held == b.held) << i;
  }
}

// "-" is standard input, named so in messages.
TEST(KeyScheduleTest, DashReadsStandardInput) {
  TempDir dir;
  write_text(dir / "in.keys", "1 press A\n2 press Q\n");
  const int saved = ::dup(STDIN_FILENO);
  const int fd = ::open((dir / "in.keys").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
  const KeyScriptResult r = read_key_script("-");
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  EXPECT_EQ(r.error.rfind("lcdsim: standard input:2: unknown key 'Q'", 0), 0u) << r.error;
}

// Entries after the end are counted with the first of them, not kept: memory stays bounded
// however many there are.
struct LateCase {
  const char *name;
  std::string text;
  std::size_t kept_events, late_events, kept_snapshots, late_snapshots;
  const char *first_late_event, *first_late_snapshot;
};

void PrintTo(const LateCase &c, std::ostream *os) {
  *os << c.name;
}

std::string repeated(const std::string &line, std::size_t n) {
  std::string text;
  text.reserve(line.size() * n);
  for (std::size_t i = 0; i < n; ++i) text += line;
  return text;
}

class LateEntriesTest : public ::testing::TestWithParam<LateCase> {};

TEST_P(LateEntriesTest, AreCountedNotKept) {
  const LateCase &c = GetParam();
  std::istringstream in(c.text);
  const KeyScriptResult r = parse_key_script(in, "day.keys", 10 * kS);
  ASSERT_TRUE(r.script.has_value()) << r.error;
  EXPECT_EQ(r.script->events.size(), c.kept_events);
  EXPECT_EQ(r.script->late_events.count, c.late_events);
  EXPECT_EQ(r.script->late_events.first, c.first_late_event);
  EXPECT_EQ(r.script->snapshots.size(), c.kept_snapshots);
  EXPECT_EQ(r.script->late_snapshots.count, c.late_snapshots);
  EXPECT_EQ(r.script->late_snapshots.first, c.first_late_snapshot);
}

const LateCase kLate[] = {
    {"NoneLate", "1 press A\n10 release A\n10 snapshot end\n", 2, 0, 1, 0, "", ""},
    {"OneLate", "1 press A\n10.5 release A\n", 1, 1, 0, 0, "day.keys:2: release A at 10.5 s", ""},
    {"ManyLatePresses", "1 press A\n" + repeated("11 press B\n", 200'000), 1, 200'000, 0, 0,
     "day.keys:2: press B at 11 s", ""},
    {"LateSnapshots", "12 snapshot a\n1 snapshot b\n13 snapshot c\n", 0, 0, 1, 2, "",
     "day.keys:1: snapshot a.png at 12 s"},
    {"PairsAtOneInstant", repeated("5 press A\n5 release A\n", 500'000), 2, 0, 0, 0, "", ""},
};

INSTANTIATE_TEST_SUITE_P(Keys, LateEntriesTest, ::testing::ValuesIn(kLate),
                         [](const auto &info) { return std::string(info.param.name); });

// Past the most events, a script is refused with one line, not read on into memory.
TEST(KeyScriptTest, MoreEventsThanTheLimitAreRefused) {
  std::string text;
  text.reserve((kMaxKeyEvents + 1) * 16);
  for (std::size_t i = 0; i <= kMaxKeyEvents; ++i) {
    text += std::to_string(i / 1000) + "." + std::to_string(100 + i % 1000).substr(1) +
            (i % 2 ? " release A\n" : " press A\n");
  }
  std::istringstream in(text);
  const KeyScriptResult r = parse_key_script(in, "big.keys");
  EXPECT_EQ(r.error, "lcdsim: big.keys:" + std::to_string(kMaxKeyEvents + 1) + ": more than " +
                         std::to_string(kMaxKeyEvents) + " key events before the end of the run");
}

}  // namespace
}  // namespace lcdsim

namespace lcdsim {
namespace {

// A script's waits as text: each wait's text, timeout and start, then the lines after it with
// their times from the moment the text shows.
std::string describe_waits(const KeyScript &script) {
  std::string out;
  for (const ScriptWait &w : script.waits) {
    out += "wait '" + w.text + "'";
    if (w.timeout) out += " within " + seconds_text(*w.timeout);
    out += " from " + seconds_text(w.begins) + " (" + w.where + "):";
    for (const KeyEvent &e : w.events) {
      out += std::string(e.held ? " press " : " release ") + std::string(key_name(e.gpio)) + "@" +
             seconds_text(e.t);
    }
    for (const TimedSnapshot &s : w.snapshots)
      out += " snapshot " + s.name + "@" + seconds_text(s.t);
    for (const TimedExpect &e : w.expects) out += " expect '" + e.text + "'@" + seconds_text(e.t);
    for (const TimedPngExpect &e : w.png_expects) {
      out += " expect-png " + e.file + "@" + seconds_text(e.t);
    }
    for (const TimedTyping &t : w.typing) out += " type '" + t.bytes + "'@" + seconds_text(t.t);
    out += "\n";
  }
  return out;
}

struct WaitCase {
  const char *name;
  std::string text;
  sim::Time until;
  std::size_t events_before;  // key events before the first wait
  std::string waits;          // describe_waits
  std::uint64_t late = 0;     // late key events and snapshots
};

void PrintTo(const WaitCase &c, std::ostream *os) {
  *os << c.name;
}

class ScriptWaitTest : public ::testing::TestWithParam<WaitCase> {};

TEST_P(ScriptWaitTest, SplitsTheScriptAtItsWaits) {
  const WaitCase &c = GetParam();
  std::istringstream in(c.text);
  KeyScriptResult r = parse_key_script(in, "k", c.until);
  ASSERT_TRUE(r.script.has_value()) << r.error;
  EXPECT_EQ(r.script->events.size(), c.events_before);
  EXPECT_EQ(describe_waits(*r.script), c.waits);
  EXPECT_EQ(r.script->late_events.count + r.script->late_snapshots.count, c.late);
}

constexpr sim::Time kNoEnd = std::numeric_limits<sim::Time>::max();

const WaitCase kWaits[] = {
    {"TextThenTimeout", "1 press A\nwait ready> 2.5\n0.5 release A\n", kNoEnd, 1,
     "wait 'ready>' within 2.5 from 1 (k:2): release A@0.5\n"},
    {"ALoneNumberIsText", "wait 5\n", kNoEnd, 0, "wait '5' from 0 (k:1):\n"},
    {"OnlyTheLastNumberIsTheTimeout", "wait count 3 10\n", kNoEnd, 0,
     "wait 'count 3' within 10 from 0 (k:1):\n"},
    {"EscapesAndAComment", "wait a\\#b\\r\\n   # the prompt\n", kNoEnd, 0,
     "wait 'a#b\r\n' from 0 (k:1):\n"},
    // The wait begins once the lines before it have all happened, whatever their order.
    {"BeginsAtTheLatestLineBeforeIt", "3 press A\n1 snapshot s\n2 expect x\nwait go\n", kNoEnd, 1,
     "wait 'go' from 3 (k:4):\n"},
    {"TwoWaitsInARow", "wait a\nwait b 1\n0.2 expect c\n", kNoEnd, 0,
     "wait 'a' from 0 (k:1):\nwait 'b' within 1 from 0 (k:2): expect 'c'@0.2\n"},
    {"EachWaitHasItsOwnLines",
     "wait a\n2 press A\n1 press B\n0.5 type hi\\n\nwait b\n0.1 snapshot s\n0.2 expect-png r.png "
     "3\n",
     kNoEnd, 0,
     "wait 'a' from 0 (k:1): press B@1 press A@2 type 'hi\n'@0.5\nwait 'b' from 2 (k:5): "
     "snapshot s.png@0.1 expect-png r.png@0.2\n"},
    // Before a wait the end of the run is known; after it, not until the text shows.
    {"OnlyLinesBeforeTheFirstWaitAreLate", "5 press A\nwait x\n5 press B\n5 snapshot s\n", kS, 0,
     "wait 'x' from 5 (k:2): press B@5 snapshot s.png@5\n", 1},
    // The first and the last event of a key at one time are kept, in each part of the script.
    {"EventsOfOneKeyAtOneTimePerPart",
     "1 press A\n1 release A\n1 press A\nwait x\n1 press A\n1 release A\n1 press A\n", kNoEnd, 2,
     "wait 'x' from 1 (k:4): press A@1 press A@1\n"},
};

INSTANTIATE_TEST_SUITE_P(Keys, ScriptWaitTest, ::testing::ValuesIn(kWaits),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lcdsim

namespace lcdsim {
namespace {

// The scripts of one run share their limits: the text their lines keep (the host's memory) and
// the bytes read. Real scripts stay far below both; past either, a script is refused at the
// line that passes it, naming that script.
struct LimitCase {
  const char *name;
  std::vector<std::string> scripts;  // read in order, sharing one budget
  std::string error;                 // "" or the refusal after "lcdsim: "
};

void PrintTo(const LimitCase &c, std::ostream *os) {
  *os << c.name;
}

class ScriptLimitTest : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ScriptLimitTest, SharedByTheRunsScripts) {
  const LimitCase &c = GetParam();
  TempDir dir;
  ScriptBudget budget;
  std::string error;
  for (std::size_t i = 0; i < c.scripts.size() && error.empty(); ++i) {
    // From a file, as lcdsim reads it, but under a name of its own: where each line is counts.
    const std::string name = "s" + std::to_string(i) + ".keys";
    write_text(dir / name, c.scripts[i]);
    std::ifstream in(dir / name, std::ios::binary);
    const KeyScriptResult r = parse_key_script(in, name, 100 * kS, &budget);
    EXPECT_EQ(r.script.has_value(), r.error.empty());
    error = r.error;
  }
  EXPECT_EQ(error, c.error.empty() ? "" : "lcdsim: " + c.error);
}

const std::string kKept =
    ": the scripts' lines keep more than 4 MiB of text in all (expect, wait and type texts, "
    "snapshot and picture names)";
const std::string kLongExpect = "1 expect " + std::string(60'000, 'e') + "\n";

const LimitCase kLimits[] = {
    // Long texts: a script of 60,000 waits of 900 bytes made lcdsim hold 150 MiB, one of 2,000
    // expectations of 60 KB 480 MiB.
    {"ManyLongWaits",
     {repeated("wait " + std::string(900, 'w') + "\n", 5'000)},
     "s0.keys:4569" + kKept},
    {"LongExpectations", {repeated(kLongExpect, 2'000)}, "s0.keys:70" + kKept},
    {"ExpectationsUnderTheLimit", {repeated(kLongExpect, 69)}, ""},
    {"TypingCountsToo",
     {repeated("1 type " + std::string(60'000, 't') + "\n", 70)},
     "s0.keys:70" + kKept},
    {"SnapshotNames",
     {repeated("1 snapshot " + std::string(60'000, 'n') + "\n", 70)},
     "s0.keys:70" + kKept},
    {"PictureNames",
     {repeated("1 expect-png " + std::string(60'000, 'p') + "\n", 70)},
     "s0.keys:70" + kKept},
    {"TwoScriptsTogether",
     {repeated(kLongExpect, 40), repeated(kLongExpect, 40)},
     "s1.keys:30" + kKept},
    // Comments keep nothing, but are read.
    {"LongScriptOfComments",
     {repeated("#" + std::string(1022, 'c') + "\n", 65'537)},
     "s0.keys:65537: the key scripts are longer than 64 MiB in all"},
    {"ScriptsLongTogether",
     {repeated("#" + std::string(1022, 'c') + "\n", 40'000),
      repeated("#" + std::string(1022, 'c') + "\n", 40'000)},
     "s1.keys:25537: the key scripts are longer than 64 MiB in all"},
};

INSTANTIATE_TEST_SUITE_P(Keys, ScriptLimitTest, ::testing::ValuesIn(kLimits),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lcdsim
