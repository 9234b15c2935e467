// A session's outcome and its exit code: the table every ending follows, and runs of small
// firmwares whose ending is forced from outside.

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "report_field.h"
#include "run_outcome.h"
#include "session.h"
#include "temp_dir.h"

namespace lcdsim {
namespace {

struct ExitCase {
  const char *name;
  Outcome outcome;
  int expected;
};

std::ostream &operator<<(std::ostream &os, const ExitCase &c) {
  return os << c.name;
}

Outcome ending(EndReason end, int status = 0, int signal = 0, bool checks_failed = false,
               bool output_failed = false) {
  Outcome o;
  o.end = end;
  o.firmware_status = status;
  o.signal = signal;
  o.checks_failed = checks_failed;
  o.output_failed = output_failed;
  return o;
}

class ExitCodeTest : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCodeTest, FollowsTheOutcome) {
  EXPECT_EQ(exit_code(GetParam().outcome), GetParam().expected);
}

const ExitCase kExitCases[] = {
    {"UntilPassed", ending(EndReason::Until), 0},
    {"ExitZero", ending(EndReason::Exit, 0), 0},
    {"ExitNonZero", ending(EndReason::Exit, 3), 1},
    {"StatusOfAnotherEndIgnored", ending(EndReason::Until, 3), 0},
    {"Panic", ending(EndReason::Panic), 1},
    {"Crashed", ending(EndReason::Crashed), 1},
    {"OutputFailedOverACrash", ending(EndReason::Crashed, 0, 0, false, true), 2},
    {"Stalled", ending(EndReason::Stalled), 1},
    {"WindowClosed", ending(EndReason::WindowClosed), 0},
    {"FailTextIsACheck", ending(EndReason::FailText, 0, 0, true), 1},
    {"UntilWithAFailedCheck", ending(EndReason::Until, 0, 0, true), 1},
    {"Sigint", ending(EndReason::Signal, 0, 2), 130},
    {"SigtermOverAFailedCheck", ending(EndReason::Signal, 0, 15, true), 143},
    {"SignalNumberOfAnotherEndIgnored", ending(EndReason::Until, 0, 2), 0},
    {"WriteFailed", ending(EndReason::WriteFailed), 2},
    {"OutputFailedAfterUntil", ending(EndReason::Until, 0, 0, false, true), 2},
    {"OutputFailedOverASignal", ending(EndReason::Signal, 0, 2, false, true), 2},
    {"OutputFailedOverAPanic", ending(EndReason::Panic, 0, 0, true, true), 2},
    {"OutOfHostMemory", ending(EndReason::OutOfHostMemory), 2},
};

INSTANTIATE_TEST_SUITE_P(Endings, ExitCodeTest, ::testing::ValuesIn(kExitCases),
                         [](const auto &info) { return std::string(info.param.name); });

// A firmware that only waits, and one that is sent SIGINT as it starts.
int waits() {
  for (;;) sim::Board::active().sleep_ms(10);
}

int interrupted() {
  // The firmware's thread blocks the stop signals (they are the caller's to take): this one is
  // let through here so that the handler has run before the firmware goes on.
  sigset_t sigint;
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  pthread_sigmask(SIG_UNBLOCK, &sigint, nullptr);
  std::raise(SIGINT);
  return waits();
}

// A console that is sent SIGINT when lcdsim flushes it: once the run is over, before any output
// is written.
class SignalOnFlush : public std::streambuf {
 public:
  explicit SignalOnFlush(bool armed) : armed_(armed) {}

 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  int sync() override {
    if (armed_) {
      armed_ = false;
      std::raise(SIGINT);
    }
    return 0;
  }

 private:
  bool armed_;
};

struct SignalCase {
  const char *name;
  int (*firmware)();
  bool after_the_run;  // the signal comes once the run is over
  EndReason end;
  const char *report_end;
  int exit_code;
  const char *says;  // on the notes stream
};

std::ostream &operator<<(std::ostream &os, const SignalCase &c) {
  return os << c.name;
}

class SessionSignalTest : public ::testing::TestWithParam<SignalCase> {};

// The ending is settled when the run is over: the report and the exit code agree whenever the
// signal comes.
TEST_P(SessionSignalTest, ReportAndExitCodeAgree) {
  const SignalCase &c = GetParam();
  testsupport::TempDir dir;
  Options options;
  options.until_s = 0.1;
  options.out_dir = dir / "out";
  SignalOnFlush flush(c.after_the_run);
  std::ostream console(&flush);
  std::ostringstream notes;
  SessionIo io;
  io.console = &console;
  io.notes = &notes;
  std::string error;
  std::unique_ptr<Session> session = Session::open(options, io, &error);
  ASSERT_TRUE(session) << error;
  const Outcome outcome = session->run(c.firmware);
  EXPECT_EQ(outcome.end, c.end);
  EXPECT_EQ(exit_code(outcome), c.exit_code);
  EXPECT_NE(notes.str().find(c.says), std::string::npos) << notes.str();
  const std::string report = testsupport::read_text(dir / "out/report.json");
  EXPECT_EQ(testsupport::report_field(report, "end"), c.report_end) << report;
  EXPECT_EQ(testsupport::report_field(report, "lcdsim_exit_code"), std::to_string(c.exit_code));
}

const SignalCase kSignalCases[] = {
    {"DuringTheRun", interrupted, false, EndReason::Signal, "signal", 130,
     "lcdsim: stopped by SIGINT at 0.01 s of simulated time\n"},
    {"AfterTheRun", waits, true, EndReason::Until, "until", 0,
     "lcdsim: SIGINT came after the run had ended: the outputs are complete\n"},
};

INSTANTIATE_TEST_SUITE_P(Endings, SessionSignalTest, ::testing::ValuesIn(kSignalCases),
                         [](const auto &info) { return std::string(info.param.name); });

// Notes that are sent SIGINT at their first line.
class SignalOnNote : public std::streambuf {
 protected:
  int_type overflow(int_type c) override {
    signal_once();
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char *, std::streamsize n) override {
    signal_once();
    return n;
  }

 private:
  void signal_once() {
    if (!sent_) std::raise(SIGINT);
    sent_ = true;
  }
  bool sent_ = false;
};

// The handlers are in place before any output exists: a signal while the session is still being
// set up (here at the console-pty note, once the bus log's file is open) ends the run at its
// first step with every output whole, instead of killing lcdsim with a temporary left behind.
TEST(SessionSignalTest, SignalWhileSettingUpEndsTheRunWithWholeOutputs) {
  testsupport::TempDir dir;
  Options options;
  options.until_s = 1;
  options.out_dir = dir / "out";
  options.bus_log_path = dir / "bus.txt";
  options.console_pty = true;
  std::ostringstream console;
  SignalOnNote on_note;
  std::ostream notes(&on_note);
  SessionIo io;
  io.console = &console;
  io.notes = &notes;
  std::string error;
  std::unique_ptr<Session> session = Session::open(options, io, &error);
  if (!session && error.find("--console-pty") != std::string::npos) GTEST_SKIP() << error;
  ASSERT_TRUE(session) << error;
  const Outcome outcome = session->run(waits);
  EXPECT_EQ(outcome.end, EndReason::Signal);
  EXPECT_EQ(exit_code(outcome), 130);
  session.reset();
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"bus.txt", "out"})) << "a temporary left";
  EXPECT_NE(testsupport::read_text(dir / "bus.txt").find("signal"), std::string::npos);
  const std::string report = testsupport::read_text(dir / "out/report.json");
  EXPECT_EQ(testsupport::report_field(report, "end"), "signal") << report;
}

// Notes that are sent `count` SIGINTs at their first line.
class SignalsOnNote : public std::streambuf {
 public:
  explicit SignalsOnNote(int count) : left_(count) {}

 protected:
  int_type overflow(int_type c) override {
    send();
    return traits_type::not_eof(c);
  }
  std::streamsize xsputn(const char *, std::streamsize n) override {
    send();
    return n;
  }

 private:
  void send() {
    for (; left_ > 0; --left_) std::raise(SIGINT);
  }
  int left_;
};

// A second signal exits at once with 128 + its number, whenever it comes: the report.json left
// behind, if any, gives that code. Each case runs in a child process, which the signal ends.
struct SecondSignalCase {
  const char *name;
  int (*firmware)();
  bool first_after_the_run;  // the first signal comes at the console's flush, once the run is over
  int on_the_first_note;     // signals sent at the first note, written after the report
  bool after_the_session;    // two signals once the session is gone
  bool report_left;          // report.json is there afterwards (saying 130)
};

std::ostream &operator<<(std::ostream &os, const SecondSignalCase &c) {
  return os << c.name;
}

class SecondSignalTest : public ::testing::TestWithParam<SecondSignalCase> {};

TEST_P(SecondSignalTest, LeavesNoReportThatSaysOtherwise) {
  const SecondSignalCase &c = GetParam();
  testsupport::TempDir dir;
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Options options;
    options.until_s = 0.1;
    options.out_dir = dir / "out";
    SignalOnFlush flush(c.first_after_the_run);
    std::ostream console(&flush);
    SignalsOnNote on_note(c.on_the_first_note);
    std::ostream notes(&on_note);
    SessionIo io;
    io.console = &console;
    io.notes = &notes;
    io.signals_to_exit = true;
    std::string error;
    std::unique_ptr<Session> session = Session::open(options, io, &error);
    if (!session) ::_exit(3);
    session->run(c.firmware);
    session.reset();
    if (c.after_the_session) {
      std::raise(SIGINT);
      std::raise(SIGINT);
    }
    ::_exit(4);  // no second signal came
  }
  int raw = 0;
  ASSERT_EQ(::waitpid(child, &raw, 0), child);
  ASSERT_TRUE(WIFEXITED(raw)) << "killed by signal " << WTERMSIG(raw);
  EXPECT_EQ(WEXITSTATUS(raw), 130);
  const std::string report_path = dir / "out/report.json";
  ASSERT_EQ(std::filesystem::exists(report_path), c.report_left);
  if (c.report_left) {
    const std::string report = testsupport::read_text(report_path);
    EXPECT_EQ(testsupport::report_field(report, "lcdsim_exit_code"), "130") << report;
  }
}

const SecondSignalCase kSecondSignals[] = {
    // The run ended by the first: its report says 130, as the second's exit does.
    {"AfterAReportSayingTheSame", interrupted, false, 1, false, true},
    // The first came too late to end the run: the report says 0, so it goes.
    {"AfterAReportSayingAnother", waits, true, 1, false, false},
    // The handlers stay to the end of the process: no signal kills it by the default action.
    {"AfterTheSession", waits, false, 0, true, false},
};

INSTANTIATE_TEST_SUITE_P(Endings, SecondSignalTest, ::testing::ValuesIn(kSecondSignals),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lcdsim
