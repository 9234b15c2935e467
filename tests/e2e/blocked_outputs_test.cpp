// lcdsim with an output or an input that nothing takes or gives: standard output a pipe nobody
// reads or one whose reader has gone, a bus log into a FIFO nobody reads or opens, a reference
// picture from a FIFO nobody writes, a long transfer traced bit by bit. A first signal ends
// each run within a second or two, with exit status 130 and the outputs written; a reader that
// closes standard output ends only the console's copy there.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "png_picture.h"
#include "report_field.h"
#include "temp_dir.h"

namespace {

using testsupport::read_text;
using testsupport::report_field;
using testsupport::TempDir;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// A program started with standard output on the given descriptor (or a file in dir), standard
// error in dir/stderr; killed if a test ends without waiting for it.
class Started {
 public:
  Started(const std::string &program, std::vector<std::string> args, const TempDir &dir, int out_fd,
          const std::string &firmware = "")
      : dir_(dir) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (!firmware.empty()) ::setenv("WAITING_FIRMWARE", firmware.c_str(), 1);
    const int out = out_fd >= 0 ? out_fd : ::creat((dir / "stdout").c_str(), 0600);
    const int err = ::creat((dir / "stderr").c_str(), 0600);
    if (out < 0 || err < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0) {
      ::_exit(126);
    }
    args.insert(args.begin(), program);
    std::vector<char *> argv;
    for (std::string &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ~Started() {
    if (pid_ > 0 && status_ < 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Started(const Started &) = delete;
  Started &operator=(const Started &) = delete;

  void send(int signo) const { ::kill(pid_, signo); }
  // The exit status, 1000 + a signal that killed it, or -1 when it had not ended by `limit`
  // (it is then killed).
  int wait(std::chrono::seconds limit) {
    const Clock::time_point until = Clock::now() + limit;
    for (;;) {
      int raw = 0;
      const pid_t got = ::waitpid(pid_, &raw, WNOHANG);
      if (got == pid_) {
        status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 1000 + WTERMSIG(raw);
        return status_;
      }
      if (Clock::now() > until) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        status_ = -1;
        return status_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::string err() const { return read_text(dir_ / "stderr"); }
  std::string out() const { return read_text(dir_ / "stdout"); }

 private:
  const TempDir &dir_;
  pid_t pid_ = -1;
  int status_ = -1;
};

// Bytes waiting in a pipe or FIFO.
int queued(int fd) {
  int n = 0;
  return ::ioctl(fd, FIONREAD, &n) == 0 ? n : 0;
}

// Waits up to 30 s for ready().
template <typename Ready>
bool eventually(Ready ready) {
  const Clock::time_point until = Clock::now() + std::chrono::seconds(30);
  while (!ready()) {
    if (Clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

enum class Stuck {
  StdoutUnread,        // standard output a pipe nobody reads
  BusLogUnread,        // --bus-log a FIFO a reader holds open and never reads
  BusLogUnopened,      // --bus-log a FIFO nobody opens
  ReferenceUnwritten,  // --expect-png a FIFO nobody writes
  LongTracedWrite,     // 100 MiB in one spi_write_blocking, traced bit by bit
};

struct StuckCase {
  const char *name;
  Stuck stuck;
  const char *says;  // on standard error, besides the stop
};

void PrintTo(const StuckCase &c, std::ostream *os) {
  *os << c.name;
}

class FirstSignal : public ::testing::TestWithParam<StuckCase> {};

TEST_P(FirstSignal, EndsARunStuckOnAnOutputOrInput) {
  const StuckCase &c = GetParam();
  TempDir dir;
  const std::string fifo = dir / "fifo";
  int fds[2] = {-1, -1};  // a pipe for standard output, or the FIFO's reader
  std::vector<std::string> args{"--until", "86400", "--out", dir / "out"};
  std::string program = LCDSIM_PATH;
  std::string firmware;
  switch (c.stuck) {
    case Stuck::StdoutUnread:
      ASSERT_EQ(::pipe(fds), 0);
      program = WAITING_LCDSIM_PATH;
      firmware = "chatter";
      break;
    case Stuck::BusLogUnread:
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      fds[0] = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
      args.insert(args.end(), {"--bus-log", fifo});
      break;
    case Stuck::BusLogUnopened:
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      args.insert(args.end(), {"--bus-log", fifo});
      break;
    case Stuck::ReferenceUnwritten:
      ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
      args.insert(args.end(), {"--expect-png", fifo});
      break;
    case Stuck::LongTracedWrite:
      program = WAITING_LCDSIM_PATH;
      firmware = "flood";
      args.insert(args.end(), {"--trace", "/dev/null"});
      break;
  }
  Started run(program, args, dir, fds[1], firmware);
  if (fds[1] >= 0) ::close(fds[1]);
  // Until it is stuck: the pipe or FIFO full, or the transfer under way; a wait on a reader or
  // a writer that never comes needs no sign.
  if (c.stuck == Stuck::StdoutUnread || c.stuck == Stuck::BusLogUnread) {
    ASSERT_TRUE(eventually([&] { return queued(fds[0]) >= 60'000; })) << run.err();
  } else if (c.stuck == Stuck::LongTracedWrite) {
    ASSERT_TRUE(eventually([&] { return run.out().find("flooding") != std::string::npos; }));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const Clock::time_point sent = Clock::now();
  run.send(SIGINT);
  EXPECT_EQ(run.wait(std::chrono::seconds(10)), 130) << run.err();
  EXPECT_LT(Clock::now() - sent, std::chrono::seconds(2)) << "the signal took long to act";
  if (fds[0] >= 0) ::close(fds[0]);
  const std::string report = read_text(dir / "out/report.json");
  EXPECT_EQ(report_field(report, "end"), "signal") << report;
  EXPECT_EQ(report_field(report, "lcdsim_exit_code"), "130") << report;
  EXPECT_NE(testsupport::read_png(dir / "out/final.png").width, 0) << "final.png";
  const std::string err = run.err();
  EXPECT_NE(err.find(c.says), std::string::npos) << err;
  EXPECT_NE(err.find("lcdsim: stopped by SIGINT at "), std::string::npos) << err;
  for (const auto &entry : fs::directory_iterator(dir / "out")) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
        << "temporary left: " << entry.path();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stuck, FirstSignal,
    ::testing::ValuesIn(std::vector<StuckCase>{
        {"StandardOutputNobodyReads", Stuck::StdoutUnread,
         "bytes of the console were not written to standard output: nothing read them before "
         "the stop"},
        {"BusLogFifoNobodyReads", Stuck::BusLogUnread, ": nothing read it"},
        {"BusLogFifoNobodyOpens", Stuck::BusLogUnopened, ": no reader opened it"},
        {"ReferenceFifoNobodyWrites", Stuck::ReferenceUnwritten, "at 0 s of simulated time"},
        {"LongTracedTransfer", Stuck::LongTracedWrite, "lcdsim: stopped by SIGINT"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

struct ClosedCase {
  const char *name;
  bool verbose;
};

void PrintTo(const ClosedCase &c, std::ostream *os) {
  *os << c.name;
}

class ClosedStandardOutput : public ::testing::TestWithParam<ClosedCase> {};

// lcdsim | head -1: the reader goes; the run goes on to its end and its usual exit status, the
// console kept whole in report.json, and what standard output did not take counted there.
TEST_P(ClosedStandardOutput, EndsOnlyTheConsolesCopy) {
  const ClosedCase &c = GetParam();
  TempDir dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  std::vector<std::string> args{"--until", "1", "--out", dir / "out"};
  if (c.verbose) args.push_back("--verbose");
  Started run(LCDSIM_PATH, args, dir, fds[1]);
  ::close(fds[1]);
  EXPECT_EQ(run.wait(std::chrono::seconds(60)), 0) << run.err();
  const std::string report = read_text(dir / "out/report.json");
  EXPECT_EQ(report_field(report, "end"), "until");
  // The console, kept whole in the report; none of it written, as the run's first write
  // already found the reader gone.
  std::string console = report_field(report, "console");
  EXPECT_EQ(console.rfind("DEV_Module_Init OK \\r\\n", 0), 0u) << report;
  for (const char *escape : {"\\r", "\\n"}) {
    for (std::size_t at; (at = console.find(escape)) != std::string::npos;) console.erase(at, 1);
  }
  EXPECT_EQ(report_field(report, "console_unwritten_bytes"), std::to_string(console.size()));
  EXPECT_EQ(run.err().find("lcdsim: standard output was closed: " + std::to_string(console.size()) +
                           " bytes of the console were not written there") != std::string::npos,
            c.verbose)
      << run.err();
  if (!c.verbose) {
    EXPECT_EQ(run.err(), "");
  }
}

INSTANTIATE_TEST_SUITE_P(Readers, ClosedStandardOutput,
                         ::testing::Values(ClosedCase{"NoNewsUnlessAsked", false},
                                           ClosedCase{"SaidUnderVerbose", true}),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
