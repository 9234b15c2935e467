// lcdsim and firmware that waits: a polling loop sees a held key at its time and ends at
// --until without one; a loop with no SDK call ends as stalled; a sleep loop ends at --until
// though it is noexcept or catches everything; a first signal ends any of them, with every
// output written and the console on standard output.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "report_field.h"
#include "running.h"
#include "temp_dir.h"

namespace {

using testsupport::read_text;
using testsupport::TempDir;
namespace fs = std::filesystem;

// The waiting firmware's lcdsim in the background: its output in dir.
struct WaitingRun : testsupport::Running {
  WaitingRun(const char *firmware, const std::vector<std::string> &args, const TempDir &dir)
      : Running(WAITING_LCDSIM_PATH, args, dir, {{"WAITING_FIRMWARE", firmware}}) {}
};

std::string report_of(const TempDir &dir) {
  return read_text(dir / "out/report.json");
}

struct WaitCase {
  const char *name;
  const char *firmware;
  std::vector<std::string> args;
  int status;
  const char *end;
  double earliest, latest;  // sim_time_s
  const char *console;      // what standard output holds
};

void PrintTo(const WaitCase &c, std::ostream *os) {
  *os << c.name;
}

class Waiting : public ::testing::TestWithParam<WaitCase> {};

TEST_P(Waiting, EndsAsTheFirmwareWaitedAndWritesEverything) {
  const WaitCase &c = GetParam();
  TempDir dir;
  std::vector<std::string> args = c.args;
  args.insert(args.end(), {"--out", dir / "out"});
  WaitingRun run(c.firmware, args, dir);
  EXPECT_EQ(run.wait(), c.status) << run.err();
  const std::string report = report_of(dir);
  EXPECT_EQ(testsupport::report_field(report, "end"), c.end) << report;
  const double t = std::stod(testsupport::report_field(report, "sim_time_s"));
  EXPECT_GE(t, c.earliest);
  EXPECT_LE(t, c.latest);
  EXPECT_EQ(run.out(), c.console);
  EXPECT_TRUE(fs::exists(dir / "out/final.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Loops, Waiting,
    ::testing::ValuesIn(std::vector<WaitCase>{
        {"PollingSeesTheHeldKeyAtItsTime",
         "poll",
         {"--hold", "A@1-2", "--until", "3"},
         0,
         "exit",
         1.0,
         1.000001,
         "waiting for A\r\nA pressed\r\n"},
        {"PollingWithoutTheKeyEndsAtUntil",
         "poll",
         {"--until", "0.3"},
         0,
         "until",
         0.3,
         0.3,
         "waiting for A\r\n"},
        {"SpinningEndsAsStalled", "spin", {"--until", "3"}, 1, "stalled", 0, 0.001, "spinning\r\n"},
        // Its calls only write, yet time passes by their costs: the alarm comes at 10 ms.
        {"WritesAloneSeeTheirAlarm",
         "toggle",
         {"--until", "1"},
         0,
         "exit",
         0.010,
         0.010001,
         "toggling\r\ndone\r\n"},
        // The run's end unwinds nothing of the firmware, so neither can hold it off.
        {"NoexceptSleepLoopEndsAtUntil",
         "noexcept",
         {"--until", "0.3"},
         0,
         "until",
         0.3,
         0.3,
         "sleeping in a noexcept loop\r\n"},
        {"SleepLoopThatCatchesEverythingEndsAtUntil",
         "catch",
         {"--until", "0.3"},
         0,
         "until",
         0.3,
         0.3,
         "sleeping in a loop that catches everything\r\n"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// --stall-after sets the watchdog's patience, and the message says it.
TEST(Waiting, StallAfterSetsHowLongTheFirmwareMaySpin) {
  TempDir dir;
  const auto started = std::chrono::steady_clock::now();
  WaitingRun run("spin", {"--until", "3", "--stall-after", "0.5"}, dir);
  EXPECT_EQ(run.wait(), 1);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, std::chrono::milliseconds(500));
  // The ending names the time it waited (0.5 s, not the default 3 s): a loaded machine may take
  // longer to get there, so that is not measured.
  EXPECT_NE(run.err().find(" s: it ran 0.5 s of real time without an SDK call"), std::string::npos)
      << run.err();
}

TEST(Waiting, StallIsOneLineThatSaysWhatToDo) {
  TempDir dir;
  WaitingRun run("spin", {"--until", "3"}, dir);
  EXPECT_EQ(run.wait(), 1);
  const std::string err = run.err();
  EXPECT_EQ(err.find("lcdsim: the firmware stalled at "), 0u) << err;
  EXPECT_NE(err.find("without an SDK call"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
}

struct SignalCase {
  const char *name;
  const char *firmware;
  int signo;
  const char *console;
  std::vector<std::string> pacing;  // extra options
};

void PrintTo(const SignalCase &c, std::ostream *os) {
  *os << c.name;
}

class FirstSignal : public ::testing::TestWithParam<SignalCase> {};

// A run that would go on for a day (or stall after 3 s) ends on the signal instead, with its
// outputs whole and the console on standard output though that is a file.
TEST_P(FirstSignal, EndsAWaitingRun) {
  const SignalCase &c = GetParam();
  TempDir dir;
  std::vector<std::string> args{"--until", "86400", "--out", dir / "out"};
  args.insert(args.end(), c.pacing.begin(), c.pacing.end());
  WaitingRun run(c.firmware, args, dir);
  ASSERT_TRUE(run.wait_for_output(c.console)) << run.err();
  const auto sent = std::chrono::steady_clock::now();
  run.send(c.signo);
  EXPECT_EQ(run.wait(), 128 + c.signo) << run.err();
  // Promised within a second; a paced step that did not wake would take ten here.
  EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(5));
  const std::string report = report_of(dir);
  EXPECT_EQ(testsupport::report_field(report, "end"), "signal") << report;
  EXPECT_EQ(run.out(), c.console);
  EXPECT_TRUE(fs::exists(dir / "out/final.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, FirstSignal,
    ::testing::ValuesIn(std::vector<SignalCase>{
        {"InterruptPolling", "poll", SIGINT, "waiting for A\r\n", {}},
        {"InterruptSpinning", "spin", SIGINT, "spinning\r\n", {}},
        {"TerminateSpinning", "spin", SIGTERM, "spinning\r\n", {}},
        // Each paced step of the sleep lasts ten seconds here.
        {"InterruptSleepingAtTheSlowestSpeed",
         "sleep",
         SIGINT,
         "sleeping\r\n",
         {"--speed", "0.001"}},
        {"InterruptPollingAtTheSlowestSpeed",
         "poll",
         SIGINT,
         "waiting for A\r\n",
         {"--speed", "0.001"}},
        {"InterruptPollingInRealTime", "poll", SIGTERM, "waiting for A\r\n", {"--realtime"}},
        {"InterruptANoexceptSleepLoop", "noexcept", SIGINT, "sleeping in a noexcept loop\r\n", {}},
        {"TerminateASleepLoopThatCatchesEverything",
         "catch",
         SIGTERM,
         "sleeping in a loop that catches everything\r\n",
         {}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
