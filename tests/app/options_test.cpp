#include "options.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app_info.h"
#include "help.h"
#include "keys.h"
#include "lcdsim_options.h"
#include "seconds.h"
#include "temp_dir.h"

namespace lcdsim {
namespace {

using testsupport::TempDir;
using testsupport::write_text;

constexpr sim::Time kS = 1'000'000'000;

// A key event as the test expects it; the GPIO comes from the board's key table in the docs.
struct Ev {
  sim::Time t;
  const char *key;
  unsigned gpio;
  bool held;
};

struct Expect {
  double until_s = 12;
  std::vector<Ev> events;
  std::string out_dir;
  std::string trace_path;
  double trace_until_s = -1;
  std::size_t heap_bytes = 0;
  bool malloc_returns_null = false;
  bool realtime = false;
  bool progress = false;
  bool window = false;
  unsigned scale = 2;
  bool help = false;
  bool version = false;
  bool keep_open = false;
  bool window_ready = false;
  double speed = 0;
  double stall_after_s = 3;
  std::vector<std::string> expect_text, fail_text;
  std::string expect_png, bus_log, record, record_keys;
  bool console_pty = false;
  bool verbose = false;
  std::string frames = "all";
  bool fail_on_warning = false;
  double trace_from_s = 0;
  std::vector<std::pair<sim::Time, std::string>> snapshots;  // (t, file name), by time
  std::vector<std::pair<sim::Time, std::string>> expects;    // (t, text), by time
  std::vector<std::string> warnings;                         // parts of each warning, in order

  Expect &set_until(double s) { return until_s = s, *this; }
  Expect &set_frames(std::string f) { return frames = std::move(f), *this; }
  Expect &set_fail_on_warning() { return fail_on_warning = true, *this; }
  Expect &set_events(std::vector<Ev> e) { return events = std::move(e), *this; }
  Expect &set_out(std::string d) { return out_dir = std::move(d), *this; }
  Expect &set_trace(std::string p, double cut = -1) {
    return trace_path = std::move(p), trace_until_s = cut, *this;
  }
  Expect &set_heap(std::size_t b) { return heap_bytes = b, *this; }
  Expect &set_malloc_null() { return malloc_returns_null = true, *this; }
  Expect &set_realtime() { return realtime = true, *this; }
  Expect &set_progress() { return progress = true, *this; }
  Expect &set_help() { return help = true, *this; }
  Expect &set_version() { return version = true, *this; }
  Expect &set_window(unsigned s = 2) { return window = true, scale = s, *this; }
  Expect &set_keep_open() { return keep_open = true, *this; }
  Expect &set_window_ready() { return window_ready = true, *this; }
  Expect &set_speed(double f) { return speed = f, *this; }
  Expect &set_stall_after(double s) { return stall_after_s = s, *this; }
  Expect &set_expect_text(std::vector<std::string> t) { return expect_text = std::move(t), *this; }
  Expect &set_fail_text(std::vector<std::string> t) { return fail_text = std::move(t), *this; }
  Expect &set_expect_png(std::string f) { return expect_png = std::move(f), *this; }
  Expect &set_bus_log(std::string f) { return bus_log = std::move(f), *this; }
  Expect &set_record(std::string f) { return record = std::move(f), *this; }
  Expect &set_record_keys(std::string f) { return record_keys = std::move(f), *this; }
  Expect &set_console_pty() { return console_pty = true, *this; }
  Expect &set_verbose() { return verbose = true, *this; }
  Expect &set_trace_from(double s) { return trace_from_s = s, *this; }
  Expect &set_snapshots(std::vector<std::pair<sim::Time, std::string>> v) {
    return snapshots = std::move(v), *this;
  }
  Expect &set_expects(std::vector<std::pair<sim::Time, std::string>> v) {
    return expects = std::move(v), *this;
  }
  Expect &set_warnings(std::vector<std::string> w) { return warnings = std::move(w), *this; }
};

struct ValidCase {
  const char *name;
  std::vector<std::string> args;  // "$DIR" is replaced by the test's folder
  Expect expect;
};

void PrintTo(const ValidCase &c, std::ostream *os) {
  *os << c.name;
}

// Writes the scripts the cases name, then runs parse_options over "lcdsim" + args.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_text(dir_ / "at5.keys", "5 press Y\n5 release Y\n");
    write_text(dir_ / "late.keys", "# late events first, early ones after\n9 press B\n1 press X\n");
    write_text(dir_ / "bad.keys", "1 press A\n2 press Q\n");
    write_text(dir_ / "scene.keys",
               "11 press a\n11.2 snapshot a-held\n11.5 release A\n11.6 expect ready # ok\n");
    write_text(dir_ / "stray.keys", "1 release B\n13 press X\n14 snapshot late\n");
    write_text(dir_ / "late.png.keys",
               "1 expect-png a.png\n13 expect-png b.png 5\n14 expect gone\n15 release A\n");
    write_text(dir_ / "bom.keys",
               "\xEF\xBB\xBF"
               "2 press A\n");
    write_text(dir_ / "release.keys", "0.5 release B\n");
  }
  ParseResult parse(std::vector<std::string> args) {
    std::vector<std::string> storage{"lcdsim"};
    for (std::string &a : args) {
      for (std::size_t p; (p = a.find("$DIR")) != std::string::npos;) a.replace(p, 4, dir_.path());
      storage.push_back(a);
    }
    std::vector<const char *> argv;
    for (const std::string &s : storage) argv.push_back(s.c_str());
    argv.push_back(nullptr);
    return parse_options(static_cast<int>(storage.size()), argv.data());
  }
  TempDir dir_;
};

class ValidOptionsTest : public OptionsTest, public ::testing::WithParamInterface<ValidCase> {};

TEST_P(ValidOptionsTest, Parses) {
  const ValidCase &c = GetParam();
  ParseResult r = parse(c.args);
  ASSERT_TRUE(r.options.has_value()) << r.error;
  EXPECT_EQ(r.error, "");
  const Options &o = *r.options;
  const Expect &e = c.expect;
  EXPECT_DOUBLE_EQ(o.until_s, e.until_s);
  EXPECT_EQ(o.out_dir, e.out_dir);
  EXPECT_EQ(o.trace_path, e.trace_path);
  EXPECT_DOUBLE_EQ(o.trace_until_s, e.trace_until_s);
  EXPECT_EQ(o.heap_bytes, e.heap_bytes);
  EXPECT_EQ(o.malloc_returns_null, e.malloc_returns_null);
  EXPECT_EQ(o.realtime, e.realtime);
  EXPECT_EQ(o.progress, e.progress);
  EXPECT_EQ(o.window, e.window);
  EXPECT_EQ(o.scale, e.scale);
  EXPECT_EQ(o.help, e.help);
  EXPECT_EQ(o.version, e.version);
  EXPECT_EQ(o.keep_open, e.keep_open);
  EXPECT_EQ(o.window_ready, e.window_ready);
  EXPECT_DOUBLE_EQ(o.speed, e.speed);
  EXPECT_DOUBLE_EQ(o.stall_after_s, e.stall_after_s);
  EXPECT_EQ(o.expect_text, e.expect_text);
  EXPECT_EQ(o.fail_text, e.fail_text);
  EXPECT_EQ(o.expect_png, e.expect_png);
  EXPECT_EQ(o.bus_log_path, e.bus_log);
  EXPECT_EQ(o.record_path, e.record);
  EXPECT_EQ(o.record_keys_path, e.record_keys);
  EXPECT_EQ(o.console_pty, e.console_pty);
  EXPECT_EQ(o.verbose, e.verbose);
  EXPECT_EQ(o.frames, e.frames);
  EXPECT_EQ(o.fail_on_warning, e.fail_on_warning);
  EXPECT_DOUBLE_EQ(o.trace_from_s, e.trace_from_s);
  std::vector<std::pair<sim::Time, std::string>> snapshots, expects;
  for (const TimedSnapshot &snap : o.snapshots) snapshots.emplace_back(snap.t, snap.name);
  for (const TimedExpect &x : o.expects) expects.emplace_back(x.t, x.text);
  EXPECT_EQ(snapshots, e.snapshots);
  EXPECT_EQ(expects, e.expects);
  ASSERT_EQ(r.warnings.size(), e.warnings.size()) << ::testing::PrintToString(r.warnings);
  for (std::size_t i = 0; i < e.warnings.size(); ++i) {
    std::string want = e.warnings[i];
    for (std::size_t p; (p = want.find("$DIR")) != std::string::npos;)
      want.replace(p, 4, dir_.path());
    EXPECT_EQ(r.warnings[i].rfind("lcdsim: ", 0), 0u) << r.warnings[i];
    EXPECT_NE(r.warnings[i].find(want), std::string::npos)
        << "'" << want << "' not in: " << r.warnings[i];
  }
  std::vector<KeyEvent> events;
  KeySchedule::Reader reader = o.keys.read();
  while (const std::optional<KeyEvent> event = reader.next()) events.push_back(*event);
  ASSERT_EQ(events.size(), e.events.size());
  for (std::size_t i = 0; i < e.events.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(events[i].t, e.events[i].t);
    EXPECT_EQ(key_name(events[i].gpio), e.events[i].key);
    EXPECT_EQ(events[i].gpio, e.events[i].gpio);
    EXPECT_EQ(events[i].held, e.events[i].held);
  }
}

const ValidCase kValid[] = {
    {"NoArgumentsGiveDefaults", {}, {}},
    {"UntilWhole", {"--until", "3"}, Expect().set_until(3)},
    {"UntilDecimal", {"--until", "2.5"}, Expect().set_until(2.5)},
    {"UntilLeadingDot", {"--until", ".25"}, Expect().set_until(0.25)},
    {"UntilEqualsForm", {"--until=0.000000001"}, Expect().set_until(1e-9)},
    {"UntilLargest", {"--until", "86400"}, Expect().set_until(86400)},
    {"UntilLastOneWins", {"--until", "3", "--until", "4"}, Expect().set_until(4)},
    {"HoldPressesThenReleases",
     {"--hold", "A@11-11.5"},
     Expect().set_events({{11 * kS, "A", 21, true}, {11 * kS + kS / 2, "A", 21, false}})},
    {"HoldFromZero",
     {"--hold=select@0-0.000000001"},
     Expect().set_events({{0, "select", 19, true}, {1, "select", 19, false}})},
    {"HoldsSortedByTime",
     {"--hold", "B@3-4", "--hold", "A@1-2"},
     Expect().set_events({{1 * kS, "A", 21, true},
                          {2 * kS, "A", 21, false},
                          {3 * kS, "B", 20, true},
                          {4 * kS, "B", 20, false}})},
    {"EqualTimesKeepCommandLineOrder",
     {"--hold", "R@1-2", "--hold", "L@1-2"},
     Expect().set_events({{1 * kS, "R", 4, true},
                          {1 * kS, "L", 23, true},
                          {2 * kS, "R", 4, false},
                          {2 * kS, "L", 23, false}})},
    {"ManyEqualTimesKeepCommandLineOrder",
     {"--hold", "A@1-2",      "--hold", "B@1-2",     "--hold", "X@1-2",    "--hold", "Y@1-2",
      "--hold", "up@1-2",     "--hold", "down@1-2",  "--hold", "left@1-2", "--hold", "right@1-2",
      "--hold", "select@1-2", "--hold", "start@1-2", "--hold", "L@1-2",    "--hold", "R@1-2"},
     Expect().set_events(
         {{kS, "A", 21, true},          {kS, "B", 20, true},          {kS, "X", 5, true},
          {kS, "Y", 9, true},           {kS, "up", 15, true},         {kS, "down", 6, true},
          {kS, "left", 16, true},       {kS, "right", 13, true},      {kS, "select", 19, true},
          {kS, "start", 26, true},      {kS, "L", 23, true},          {kS, "R", 4, true},
          {2 * kS, "A", 21, false},     {2 * kS, "B", 20, false},     {2 * kS, "X", 5, false},
          {2 * kS, "Y", 9, false},      {2 * kS, "up", 15, false},    {2 * kS, "down", 6, false},
          {2 * kS, "left", 16, false},  {2 * kS, "right", 13, false}, {2 * kS, "select", 19, false},
          {2 * kS, "start", 26, false}, {2 * kS, "L", 23, false},     {2 * kS, "R", 4, false}})},
    {"ScriptAndHoldMergeInOrder",
     {"--hold", "X@5-6", "--keys", "$DIR/at5.keys"},
     Expect().set_events({{5 * kS, "X", 5, true},
                          {5 * kS, "Y", 9, true},
                          {5 * kS, "Y", 9, false},
                          {6 * kS, "X", 5, false}})},
    {"ScriptEventsSortedByTime",
     {"--keys=$DIR/late.keys"},
     Expect().set_events({{1 * kS, "X", 5, true}, {9 * kS, "B", 20, true}})},
    {"OutDir", {"--out", "out/run 1"}, Expect().set_out("out/run 1")},
    {"OutDirStartingWithOneDash", {"--out", "-x"}, Expect().set_out("-x")},
    {"OutDirAfterEqualsMayLookLikeAnOption", {"--out=--x"}, Expect().set_out("--x")},
    {"TraceAndCut",
     {"--trace", "bus.vcd", "--trace-until", "0.5"},
     Expect().set_trace("bus.vcd", 0.5)},
    {"TraceCutAtZero", {"--trace-until=0", "--trace=bus.vcd"}, Expect().set_trace("bus.vcd", 0)},
    {"HeapBytes", {"--heap", "4096"}, Expect().set_heap(4096)},
    {"HeapKiB", {"--heap", "300K"}, Expect().set_heap(300 * 1024)},
    {"HeapMiB", {"--heap=2M"}, Expect().set_heap(2 * 1024 * 1024)},
    {"HeapLowercaseKiB", {"--heap", "300k"}, Expect().set_heap(300 * 1024)},
    {"HeapLowercaseMiB", {"--heap", "2m"}, Expect().set_heap(2 * 1024 * 1024)},
    {"HeapLargest", {"--heap", "1024M"}, Expect().set_heap(std::size_t{1} << 30)},
    {"HeapOneByte", {"--heap", "1"}, Expect().set_heap(1)},
    {"Flags", {"--malloc-returns-null", "--realtime"}, Expect().set_malloc_null().set_realtime()},
    {"Progress", {"--progress", "--until", "60"}, Expect().set_progress().set_until(60)},
    {"WindowAtDefaultScale", {"--window"}, Expect().set_window()},
    {"WindowSmallestScale", {"--window", "--scale", "1"}, Expect().set_window(1)},
    {"WindowLargestScale", {"--scale=8", "--window"}, Expect().set_window(8)},
    {"WindowScaleLastOneWins",
     {"--window", "--scale", "3", "--scale", "5"},
     Expect().set_window(5)},
    {"HoldKeyInAnyCase",
     {"--hold", "a@1-2", "--hold", "SELECT@3-4"},
     Expect().set_events({{kS, "A", 21, true},
                          {2 * kS, "A", 21, false},
                          {3 * kS, "select", 19, true},
                          {4 * kS, "select", 19, false}})},
    {"KeepOpen", {"--window", "--keep-open"}, Expect().set_window().set_keep_open()},
    {"WindowReady", {"--window-ready", "--window"}, Expect().set_window().set_window_ready()},
    {"Speed", {"--speed", "0.25"}, Expect().set_speed(0.25)},
    {"StallAfter", {"--stall-after", "0.5"}, Expect().set_stall_after(0.5)},
    {"StallAfterADay", {"--stall-after=86400"}, Expect().set_stall_after(86400)},
    {"SpeedLargest", {"--speed=1000"}, Expect().set_speed(1000)},
    {"ExpectAndFailTextRepeat",
     {"--expect-text", "key test", "--fail-text", "Out of", "--expect-text", "OK "},
     Expect().set_expect_text({"key test", "OK "}).set_fail_text({"Out of"})},
    {"ExpectPng", {"--expect-png", "ref.png"}, Expect().set_expect_png("ref.png")},
    {"BusLog", {"--bus-log=bus.txt"}, Expect().set_bus_log("bus.txt")},
    {"Record", {"--record", "run.gif"}, Expect().set_record("run.gif")},
    {"RecordKeys",
     {"--window", "--record-keys=keys.txt"},
     Expect().set_window().set_record_keys("keys.txt")},
    {"ConsolePty", {"--console-pty"}, Expect().set_console_pty()},
    {"Verbose", {"--verbose"}, Expect().set_verbose()},
    {"TraceFrom",
     {"--trace", "bus.vcd", "--trace-from", "10", "--trace-until", "10.5"},
     Expect().set_trace("bus.vcd", 10.5).set_trace_from(10)},
    {"SnapshotsNamedByTimeAndSorted",
     {"--out", "o", "--snapshot-at", "11.6,11.2", "--snapshot-at", "5"},
     Expect().set_out("o").set_snapshots({{5 * kS, "snap-5.png"},
                                          {11 * kS + kS / 5, "snap-11.2.png"},
                                          {11 * kS + 3 * kS / 5, "snap-11.6.png"}})},
    {"ScenarioScript",
     {"--out", "o", "--keys", "$DIR/scene.keys"},
     Expect()
         .set_out("o")
         .set_events({{11 * kS, "A", 21, true}, {11 * kS + kS / 2, "A", 21, false}})
         .set_snapshots({{11 * kS + kS / 5, "a-held.png"}})
         .set_expects({{11 * kS + 3 * kS / 5, "ready"}})},
    {"WarnsOfStrayEvents",
     {"--out", "o", "--keys", "$DIR/stray.keys"},
     Expect()
         .set_out("o")
         .set_events({{kS, "B", 20, false}})
         .set_warnings({"stray.keys:1: release B at 1 s, but B is not held then",
                        "stray.keys:2: press X at 13 s comes after --until 12 s",
                        "stray.keys:3: snapshot late.png at 14 s comes after --until 12 s"})},
    {"WarnsOfAHoldPastTheEnd",
     {"--until", "2", "--hold", "A@1-3"},
     Expect()
         .set_until(2)
         .set_events({{kS, "A", 21, true}})
         .set_warnings({"--hold 'A@1-3': release A at 3 s comes after --until 2 s"})},
    {"LateEventsOfAllSourcesInOneLine",
     {"--until", "2", "--hold", "A@1-3", "--keys", "$DIR/stray.keys", "--hold", "B@4-5"},
     Expect()
         .set_until(2)
         .set_events({{kS, "A", 21, true}, {kS, "B", 20, false}})
         .set_warnings({"stray.keys:1: release B at 1 s, but B is not held then",
                        "4 key events come after --until 2 s: they never happen (the first: "
                        "--hold 'A@1-3': release A at 3 s)",
                        "stray.keys:3: snapshot late.png at 14 s comes after --until 2 s"})},
    {"LateSnapshotTimesInOneLine",
     {"--out", "o", "--snapshot-at", "1,13,14", "--snapshot-at", "15"},
     Expect()
         .set_out("o")
         .set_snapshots({{kS, "snap-1.png"}})
         .set_warnings({"3 snapshots come after --until 12 s: they never happen (the first: "
                        "--snapshot-at '13': snapshot snap-13.png at 13 s)"})},
    {"LateExpectationsInOneLineAndKept",
     {"--keys", "$DIR/late.png.keys"},
     Expect()
         .set_events({})
         .set_expects({{14 * kS, "gone"}})
         .set_warnings({"late.png.keys:4: release A at 15 s comes after --until 12 s",
                        "2 expectations come after --until 12 s: they will fail (the first: "
                        "$DIR/late.png.keys:3: expect at 14 s)"})},
    {"TraceFromAtTheEndIsWarnedOf",
     {"--until", "2", "--trace", "x.vcd", "--trace-from", "2"},
     Expect().set_until(2).set_trace("x.vcd").set_trace_from(2).set_warnings(
         {"--trace-from 2 s comes at or after --until 2 s"})},
    {"ByteOrderMarkIsSkipped", {"--keys", "$DIR/bom.keys"}, Expect().set_events({{2 * kS, "A", 21, true}})},
    {"HoldsPastTheOldSourceLimitKeepTheirNames",
     [] {
       std::vector<std::string> args;
       for (int i = 0; i < 70'000; ++i) args.insert(args.end(), {"--hold", "A@1-2"});
       args.insert(args.end(), {"--until", "1", "--keys", "$DIR/release.keys"});
       return args;
     }(),
     Expect()
         .set_until(1)
         .set_events([] {
           std::vector<Ev> events{{kS / 2, "B", 20, false}};
           events.resize(70'001, {kS, "A", 21, true});
           return events;
         }())
         .set_warnings(
         {"release.keys:1: release B at 0.5 s", "70000 key events come after --until 1 s"})},
    {"ExpectTextEscapes",
     {"--expect-text", "drawing...\\r\\n", "--fail-text", "a\\tb\\\\"},
     Expect().set_expect_text({"drawing...\r\n"}).set_fail_text({"a\tb\\"})},
    {"Version", {"--version", "--no-such-option"}, Expect().set_version()},
    {"SpeedSlowest", {"--speed", "0.001"}, Expect().set_speed(0.001)},
    {"FramesNone", {"--out", "o", "--frames", "none"}, Expect().set_out("o").set_frames("none")},
    {"FramesAllIsTheDefault", {"--frames=none", "--frames", "all"}, Expect().set_frames("all")},
    {"FailOnWarning", {"--fail-on-warning"}, Expect().set_fail_on_warning()},
    {"LongHelp", {"--help"}, Expect().set_help()},
    {"ShortHelp", {"--until", "5", "-h"}, Expect().set_until(5).set_help()},
    {"HelpStopsReading", {"--help", "--no-such-option"}, Expect().set_help()},
};

INSTANTIATE_TEST_SUITE_P(Options, ValidOptionsTest, ::testing::ValuesIn(kValid),
                         [](const auto &info) { return std::string(info.param.name); });

// The key files are the run's inputs, which the output folder must never clear: every named
// script in order, but not standard input.
TEST_F(OptionsTest, KeyFilesAreTheNamedScripts) {
  const int saved = ::dup(STDIN_FILENO);
  const int fd = ::open((dir_ / "at5.keys").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ::dup2(fd, STDIN_FILENO);
  ::close(fd);
  const ParseResult r =
      parse({"--keys", "$DIR/late.keys", "--keys", "-", "--keys", "$DIR/release.keys"});
  ::dup2(saved, STDIN_FILENO);
  ::close(saved);
  ASSERT_TRUE(r.options.has_value()) << r.error;
  EXPECT_EQ(r.options->key_files,
            (std::vector<std::string>{dir_ / "late.keys", dir_ / "release.keys"}));
  EXPECT_EQ(r.options->keys.size(), 5u) << "the events of all three scripts";
}

struct BadCase {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::string> says;  // substrings the message must hold ("$DIR" replaced)
};

void PrintTo(const BadCase &c, std::ostream *os) {
  *os << c.name;
}

class BadOptionsTest : public OptionsTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadOptionsTest, RefusedWithMessage) {
  const BadCase &c = GetParam();
  ParseResult r = parse(c.args);
  EXPECT_FALSE(r.options.has_value());
  EXPECT_EQ(r.error.rfind("lcdsim: ", 0), 0u) << r.error;
  for (char ch : r.error) {
    const auto u = static_cast<unsigned char>(ch);
    EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "one printable line: " << r.error;
  }
  for (std::string s : c.says) {
    for (std::size_t p; (p = s.find("$DIR")) != std::string::npos;) s.replace(p, 4, dir_.path());
    EXPECT_NE(r.error.find(s), std::string::npos) << "'" << s << "' not in: " << r.error;
  }
}

const std::string kNaN = "is not a number of seconds";

const BadCase kBad[] = {
    {"UnknownOption", {"--frobnicate"}, {"unknown option '--frobnicate'"}},
    {"UnknownOptionWithValue", {"--colour=red"}, {"unknown option '--colour'"}},
    {"UnknownShortOption", {"-x"}, {"unknown option '-x'"}},
    {"OptionNamesAreExact", {"--Until", "3"}, {"unknown option '--Until'"}},
    {"PositionalArgument", {"demo"}, {"unexpected argument 'demo'"}},
    {"LoneDash", {"-"}, {"unexpected argument '-'"}},
    {"MissingValueAtEnd", {"--until"}, {"--until needs a value"}},
    {"MissingValueBeforeOption", {"--out", "--trace", "x.vcd"}, {"--out needs a value"}},
    {"MissingValueBeforeHelp", {"--keys", "-h"}, {"--keys needs a value"}},
    {"FlagWithValue", {"--realtime=yes"}, {"--realtime takes no value"}},
    {"HelpWithValue", {"--help=all"}, {"--help takes no value"}},
    {"UntilExponent", {"--until", "1e"}, {"--until", "'1e' " + kNaN}},
    {"UntilFullExponent", {"--until", "1e3"}, {"'1e3' " + kNaN}},
    {"UntilNegative", {"--until", "-1"}, {"'-1' " + kNaN}},
    {"UntilPlusSign", {"--until", "+1"}, {"'+1' " + kNaN}},
    {"UntilNaN", {"--until", "nan"}, {"'nan' " + kNaN}},
    {"UntilInf", {"--until", "inf"}, {"'inf' " + kNaN}},
    {"UntilTrailingGarbage", {"--until", "12s"}, {"'12s' " + kNaN}},
    {"UntilTwoDots", {"--until", "1.2.3"}, {"'1.2.3' " + kNaN}},
    {"UntilJustADot", {"--until", "."}, {"'.' " + kNaN}},
    {"UntilEmpty", {"--until="}, {"'' " + kNaN}},
    {"UntilSpace", {"--until", " 1"}, {"' 1' " + kNaN}},
    {"UntilHex", {"--until", "0x10"}, {"'0x10' " + kNaN}},
    {"UntilZero", {"--until", "0"}, {"--until", "more than 0"}},
    {"UntilZeroDecimals", {"--until", "0.000"}, {"--until", "more than 0"}},
    {"UntilPastLimit", {"--until", "86400.000000001"}, {"'86400.000000001' is more than 86400"}},
    {"UntilHugeDoesNotOverflow",
     {"--until", "18446744073709551617"},
     {"'18446744073709551617' is more than 86400"}},
    {"UntilFinerThanNs",
     {"--until", "1.0000000001"},
     {"'1.0000000001' is finer than a nanosecond"}},
    {"TraceUntilNegative", {"--trace", "x.vcd", "--trace-until", "-2"}, {"--trace-until", kNaN}},
    {"TraceUntilWithoutTrace", {"--trace-until", "1"}, {"--trace-until needs --trace"}},
    {"HoldUnknownKey", {"--hold", "Q@1-2"}, {"--hold 'Q@1-2'", "unknown key 'Q'", "select start"}},
    {"HoldKeySlipGetsAHint",
     {"--hold", "selct@1-2"},
     {"unknown key 'selct' (did you mean 'select'?)"}},
    {"HoldFarFromAnyKeyGetsNoHint", {"--hold", "enter@1-2"}, {"unknown key 'enter' (keys: "}},
    {"OptionSlipGetsAHint",
     {"--untill", "3"},
     {"unknown option '--untill' (did you mean '--until'?)"}},
    {"OptionCaseSlipGetsAHint", {"--Window"}, {"'--Window' (did you mean '--window'?)"}},
    {"FarFromAnyOptionGetsNoHint",
     {"--frobnicate"},
     {"unknown option '--frobnicate' (see --help)"}},
    {"KeepOpenWithoutWindow", {"--keep-open"}, {"--keep-open needs --window"}},
    {"WindowReadyWithoutWindow", {"--window-ready"}, {"--window-ready needs --window"}},
    {"RecordKeysWithoutWindow", {"--record-keys", "k.txt"}, {"--record-keys needs --window"}},
    {"RecordWithoutAFile", {"--record"}, {"--record needs a value"}},
    {"SpeedZero", {"--speed", "0"}, {"--speed", "'0' is not a factor from 0.001 to 1000"}},
    {"StallAfterZero", {"--stall-after", "0"}, {"--stall-after", "more than 0"}},
    {"StallAfterNotANumber", {"--stall-after", "soon"}, {"--stall-after", "'soon' " + kNaN}},
    {"StallAfterPastADay", {"--stall-after", "86401"}, {"'86401' is more than 86400"}},
    {"SpeedNoOneMeans", {"--speed", "0.0000000000000001"}, {"is not a factor from 0.001"}},
    {"SpeedJustTooSlow", {"--speed", "0.000999"}, {"'0.000999' is not a factor"}},
    {"SpeedLongDigits",
     {"--speed", "0.00000000000000000000000000000000000000000000000001"},
     {"is not a factor"}},
    {"ExpectTextUnknownEscape", {"--expect-text", "a\\qb"}, {"--expect-text: unknown escape"}},
    {"FailTextLoneBackslash", {"--fail-text", "a\\"}, {"--fail-text: unknown escape"}},
    {"StandardInputTwice",
     {"--keys", "-", "--keys=-"},
     {"--keys -: standard input can be read only once"}},
    {"EmptyKeys", {"--keys="}, {"--keys: the file name is empty"}},
    {"ShortOptionNearHelpGetsNoHint", {"-u", "3"}, {"unknown option '-u' (see --help)"}},
    {"VersionWithValue", {"--version=2"}, {"--version takes no value"}},
    {"SpeedTooFast", {"--speed", "1001"}, {"'1001' is not a factor"}},
    {"SpeedNotANumber", {"--speed", "fast"}, {"'fast' is not a factor"}},
    {"SpeedExponent", {"--speed", "1e2"}, {"'1e2' is not a factor"}},
    {"SpeedTwoDots", {"--speed", "1.2.3"}, {"'1.2.3' is not a factor"}},
    {"EmptyExpectText", {"--expect-text="}, {"--expect-text", "empty"}},
    {"EmptyFailText", {"--fail-text", ""}, {"--fail-text", "empty"}},
    {"EmptyExpectPng", {"--expect-png="}, {"--expect-png", "empty"}},
    {"EmptyBusLog", {"--bus-log="}, {"--bus-log", "empty"}},
    {"SnapshotWithoutOut", {"--snapshot-at", "1"}, {"--snapshot-at '1'", "need --out DIR"}},
    {"ScriptSnapshotWithoutOut", {"--keys", "$DIR/scene.keys"}, {"scene.keys:2", "need --out DIR"}},
    {"SnapshotBadTime", {"--out", "o", "--snapshot-at", "1,x"}, {"--snapshot-at", "'x' " + kNaN}},
    {"SnapshotTimeTwice",
     {"--out", "o", "--snapshot-at", "1,1.0"},
     {"--snapshot-at '1.0': snapshot snap-1.png is already taken at 1 s by --snapshot-at '1'"}},
    {"ScriptSnapshotNameTwice",
     {"--out", "o", "--keys", "$DIR/scene.keys", "--keys", "$DIR/scene.keys"},
     {"scene.keys:2: snapshot a-held.png is already taken at 11.2 s by $DIR/scene.keys:2"}},
    {"SnapshotEmptyItem", {"--out", "o", "--snapshot-at", "1,,2"}, {"'' " + kNaN}},
    {"TraceFromWithoutTrace", {"--trace-from", "1"}, {"--trace-from needs --trace"}},
    {"TraceFromAfterUntil",
     {"--trace", "x.vcd", "--trace-from", "2", "--trace-until", "1"},
     {"--trace-from must come before --trace-until"}},
    {"HoldWithoutAt", {"--hold", "A1-2"}, {"--hold 'A1-2'", "not KEY@T1-T2"}},
    {"HoldWithoutRelease", {"--hold", "A@12"}, {"not KEY@T1-T2"}},
    {"HoldBadPress", {"--hold", "A@x-2"}, {"'x' " + kNaN}},
    {"HoldNegativePress", {"--hold", "A@-1-2"}, {"'' " + kNaN}},
    {"HoldBadRelease", {"--hold", "A@1-2s"}, {"'2s' " + kNaN}},
    {"HoldReleaseBeforePress", {"--hold", "A@2-1"}, {"'A@2-1'", "after the press"}},
    {"HoldReleaseAtPress", {"--hold", "A@1-1"}, {"after the press"}},
    {"HoldReleaseAtPressWrittenDifferently", {"--hold", "A@1.5-1.500000000"}, {"after the press"}},
    {"HeapZero", {"--heap", "0"}, {"--heap", "at least 1 byte"}},
    {"HeapZeroKiB", {"--heap", "0K"}, {"at least 1 byte"}},
    {"HeapNegative", {"--heap", "-5"}, {"'-5' is not a byte count"}},
    {"HeapGiBLowercase", {"--heap", "1g"}, {"'1g' is not a byte count"}},
    {"HeapTwoSuffixes", {"--heap", "1kK"}, {"'1kK' is not a byte count"}},
    {"HeapLowercaseTooLarge", {"--heap", "1025m"}, {"'1025m' is more than 1024M"}},
    {"HeapFraction", {"--heap", "1.5M"}, {"'1.5M' is not a byte count"}},
    {"HeapSuffixOnly", {"--heap", "K"}, {"'K' is not a byte count"}},
    {"HeapGiB", {"--heap", "1G"}, {"'1G' is not a byte count"}},
    {"HeapTooLarge", {"--heap", "1025M"}, {"'1025M' is more than 1024M"}},
    {"HeapTooLargeBytes", {"--heap", "1073741825"}, {"'1073741825' is more than 1024M"}},
    {"HeapHugeDoesNotOverflow",
     {"--heap", "99999999999999999999999K"},
     {"'99999999999999999999999K' is more than 1024M"}},
    {"EmptyOut", {"--out="}, {"--out", "empty"}},
    {"EmptyTrace", {"--trace", ""}, {"--trace", "empty"}},
    {"MissingKeyScript",
     {"--keys", "$DIR/none.keys"},
     {"cannot read key script $DIR/none.keys: No such file or directory"}},
    {"KeyScriptIsAFolder", {"--keys", "$DIR"}, {"cannot read key script $DIR: Is a directory"}},
    {"BadKeyScriptLine", {"--keys", "$DIR/bad.keys"}, {"$DIR/bad.keys:2: unknown key 'Q'"}},
    {"ScaleZero",
     {"--window", "--scale", "0"},
     {"--scale", "'0' is not a whole number from 1 to 8"}},
    {"ScaleAboveLargest", {"--window", "--scale", "9"}, {"'9' is not a whole number from 1 to 8"}},
    {"ScaleTwoDigits", {"--window", "--scale", "16"}, {"'16' is not a whole number"}},
    {"ScaleHugeDoesNotOverflow",
     {"--window", "--scale", "4294967298"},
     {"'4294967298' is not a whole number"}},
    {"ScaleFraction", {"--window", "--scale", "1.5"}, {"'1.5' is not a whole number"}},
    {"ScaleNegative", {"--window", "--scale=-2"}, {"'-2' is not a whole number"}},
    {"ScaleEmpty", {"--window", "--scale="}, {"'' is not a whole number"}},
    {"ScaleMissing", {"--scale", "--window"}, {"--scale needs a value"}},
    {"ScaleWithoutWindow", {"--scale", "3"}, {"--scale needs --window"}},
    {"WindowWithValue", {"--window=yes"}, {"--window takes no value"}},
    {"FramesOtherWord", {"--frames", "some"}, {"--frames: 'some' is not all or none"}},
    {"FramesInAnotherCase", {"--frames", "None"}, {"--frames: 'None' is not all or none"}},
    {"FramesMissing", {"--frames"}, {"--frames needs a value"}},
    {"FailOnWarningWithValue", {"--fail-on-warning=1"}, {"--fail-on-warning takes no value"}},
    {"VerboseWithValue", {"--verbose=2"}, {"--verbose takes no value"}},
    // Control characters are escaped: a message is one line whatever the argument holds.
    {"UnknownOptionWithNewline", {"--out\nx"}, {"unknown option '--out\\nx'"}},
    {"ArgumentWithEscapeSequence", {"\x1b[2J"}, {"unexpected argument '\\x1b[2J'"}},
    {"HoldWithTabAndDel", {"--hold", "A\t@1-2\x7f"}, {"--hold 'A\\t@1-2\\x7f'"}},
    {"KeyScriptNameWithNewline",
     {"--keys", "$DIR/no\nne.keys"},
     {"cannot read key script $DIR/no\\nne.keys: No such file"}},
    {"ErrorAfterGoodOptions", {"--until", "3", "--hold", "A@1-2", "--heap", "x"}, {"--heap"}},
    // The texts looked for count toward what the scripts' lines may keep.
    {"TextsLookedForPastTheLimit",
     {"--expect-text", std::string(3 << 20, 'x'), "--fail-text", std::string(2 << 20, 'y')},
     {"--expect-text and --fail-text hold more than 4 MiB of text in all"}},
};

INSTANTIATE_TEST_SUITE_P(Options, BadOptionsTest, ::testing::ValuesIn(kBad),
                         [](const auto &info) { return std::string(info.param.name); });

// Every option of the table is one the parser knows, taking a value exactly when the table says
// so.
TEST(OptionTableTest, ParserKnowsEveryOptionAsTheTableHasIt) {
  for (const OptionSpec &spec : option_table()) {
    const std::string name(spec.name);
    SCOPED_TRACE(name);
    const std::vector<std::string> args = {"lcdsim", name + "=x"};
    const char *argv[] = {args[0].c_str(), args[1].c_str(), nullptr};
    const ParseResult r = parse_options(2, argv);
    if (spec.value.empty()) {
      EXPECT_EQ(r.error, "lcdsim: " + name + " takes no value");
    } else {
      const char *bare[] = {"lcdsim", name.c_str(), nullptr};
      EXPECT_EQ(parse_options(2, bare).error,
                "lcdsim: " + name + " needs a value (" + std::string(spec.value) + ")");
    }
    EXPECT_EQ(find_option(name), &spec);
    if (!spec.alias.empty()) {
      EXPECT_EQ(find_option(spec.alias), &spec);
    }
  }
}

// Each option's help is wrapped to the help's width and indented under its text column.
TEST(OptionTableTest, HelpLinesFitTheWidth) {
  for (const OptionSpec &spec : option_table()) {
    const std::string help = option_help(spec);
    ASSERT_FALSE(help.empty());
    EXPECT_EQ(help.back(), '\n');
    std::size_t start = 0;
    for (std::size_t nl; (nl = help.find('\n', start)) != std::string::npos; start = nl + 1) {
      const std::string line = help.substr(start, nl - start);
      EXPECT_LE(line.size(), 96u) << line;
      if (start > 0) {
        EXPECT_EQ(line.find_first_not_of(' '), 25u) << line;
      }
    }
    // The words are all there, in order.
    std::string words;
    for (std::size_t i = 25; i < help.size(); ++i) {
      if (help[i] == '\n') {
        i += 25;
        words += ' ';
      } else {
        words += help[i];
      }
    }
    EXPECT_NE(help.find(spec.name), std::string::npos);
    EXPECT_NE((words + " ").find(spec.help), std::string::npos) << words;
  }
}

// --version names the app; the simulator under it is named too, unless the app is lcdsim itself.
struct VersionCase {
  const char *name;
  AppInfo app;
  std::string text;
};

void PrintTo(const VersionCase &c, std::ostream *os) {
  *os << c.name;
}

class VersionTextTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionTextTest, NamesTheAppAndTheSimulator) {
  EXPECT_EQ(version_text(GetParam().app), GetParam().text);
}

const std::string kLcdsim(lcdsim_version());
const VersionCase kVersions[] = {
    {"Lcdsim", lcdsim_app(), "lcdsim " + kLcdsim},
    {"AnApp", {"snake", "2.1"}, "snake 2.1 (lcdsim " + kLcdsim + ")"},
    {"AnAppOfLcdsimsVersion", {"snake", kLcdsim}, "snake " + kLcdsim + " (lcdsim " + kLcdsim + ")"},
    {"AnAppWithoutAVersion", {"snake", ""}, "snake (lcdsim " + kLcdsim + ")"},
    {"AnAppCalledLcdsimOfItsOwnVersion", {"lcdsim", "7"}, "lcdsim 7 (lcdsim " + kLcdsim + ")"},
};

INSTANTIATE_TEST_SUITE_P(App, VersionTextTest, ::testing::ValuesIn(kVersions),
                         [](const auto &info) { return std::string(info.param.name); });

// The help text is what a user has to go on: it must name every option and key, the trace's
// wires and the exit codes.
TEST(UsageTest, NamesEveryOptionKeyWireAndExitCode) {
  const std::string text = usage();
  for (const std::string &line : testsupport::lcdsim_option_lines()) {
    EXPECT_NE(text.find(line), std::string::npos) << "no help line starts" << line;
  }
  const char *needed[] = {
      "final.diff.png", "snap-T.png",    "65536",         "zero simulated time",
      "frame_times_s",  "window-closed", "fail-text",     "T snapshot NAME",
      "T expect TEXT",  "F12",           "default 12",    "frame-NNN.png",
      "final.png",      "report.json",   "sim_time_s",    "window_writes",
      "backlight",      "warnings",      "1 ns",          "mode 0",
      "KEY_select",     "KEY_R",         "PWM",           "Out of memory",
      "of KiB with K",  "T press KEY",   "T release KEY", "'#' starts a comment"};
  for (const char *s : needed) EXPECT_NE(text.find(s), std::string::npos) << s;
  EXPECT_NE(text.find("\nKeys (in any case): A B X Y up down left right select start L R\n"),
            std::string::npos);
  for (const char *code : {"  0  ", "  1  ", "  2  "}) {
    EXPECT_NE(text.find(code), std::string::npos) << "exit code" << code;
  }
  for (const char *wire : {"SCK", "MOSI", "CS", "DC", "RST", "BL"}) {
    EXPECT_NE(text.find(wire), std::string::npos) << wire;
  }
}

}  // namespace
}  // namespace lcdsim
