// lcdsim and firmware that waits: a polling loop sees a held key at its time and ends at
// --until without one; a loop with no SDK call ends as stalled; a first signal ends either,
// with every output written and the console on standard output.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "report_field.h"
#include "temp_dir.h"

namespace {

using testsupport::read_text;
using testsupport::TempDir;
namespace fs = std::filesystem;

// The waiting firmware's lcdsim in the background: its output in dir.
class Running {
 public:
  Running(const char *firmware, const std::vector<std::string> &args, const TempDir &dir)
      : dir_(dir) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setenv("WAITING_FIRMWARE", firmware, 1);
      std::vector<std::string> all{WAITING_LCDSIM_PATH};
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char *> argv;
      for (std::string &a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      if (std::freopen((dir / "stdout").c_str(), "w", stdout) == nullptr) ::_exit(126);
      if (std::freopen((dir / "stderr").c_str(), "w", stderr) == nullptr) ::_exit(126);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~Running() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  // Waits (up to a minute) until the firmware has printed text.
  bool wait_for_output(const std::string &text) {
    for (int i = 0; i < 6000; ++i) {
      if (out().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void send(int signo) { ::kill(pid_, signo); }
  int wait() {
    int raw = 0;
    if (::waitpid(pid_, &raw, 0) != pid_) return -1;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
    return status_;
  }
  std::string out() const { return read_text(dir_ / "stdout"); }
  std::string err() const { return read_text(dir_ / "stderr"); }

 private:
  const TempDir &dir_;
  pid_t pid_ = -1;
  int status_ = -1;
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
  Running run(c.firmware, args, dir);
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
         "waiting for A\nA pressed\n"},
        {"PollingWithoutTheKeyEndsAtUntil",
         "poll",
         {"--until", "0.3"},
         0,
         "until",
         0.3,
         0.3,
         "waiting for A\n"},
        {"SpinningEndsAsStalled", "spin", {"--until", "3"}, 1, "stalled", 0, 0.001, "spinning\n"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(Waiting, StallIsOneLineThatSaysWhatToDo) {
  TempDir dir;
  Running run("spin", {"--until", "3"}, dir);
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
  Running run(c.firmware, args, dir);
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
        {"InterruptPolling", "poll", SIGINT, "waiting for A\n", {}},
        {"InterruptSpinning", "spin", SIGINT, "spinning\n", {}},
        {"TerminateSpinning", "spin", SIGTERM, "spinning\n", {}},
        // Each paced step of the sleep lasts ten seconds here.
        {"InterruptSleepingAtTheSlowestSpeed", "sleep", SIGINT, "sleeping\n", {"--speed", "0.001"}},
        {"InterruptPollingAtTheSlowestSpeed",
         "poll",
         SIGINT,
         "waiting for A\n",
         {"--speed", "0.001"}},
        {"InterruptPollingInRealTime", "poll", SIGTERM, "waiting for A\n", {"--realtime"}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
