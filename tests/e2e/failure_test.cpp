// lcdsim when things go wrong around it: signals, full disks, device nodes, stale outputs, a
// memory cap. Each run's folder is checked for what a user would find: complete files or none,
// never a temporary, and an exit status that says what happened.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lcdsim_run.h"
#include "png_picture.h"
#include "report_field.h"
#include "running.h"
#include "temp_dir.h"

namespace {

using testsupport::read_text;
using testsupport::Running;
using testsupport::TempDir;
namespace fs = std::filesystem;

using e2e::Outcome;

// Runs a shell command line with lcdsim's path as $LCDSIM; stdout and stderr to files in dir.
Outcome shell(const std::string &script, const TempDir &dir) {
  const std::string command = "LCDSIM='" + std::string(LCDSIM_PATH) + "' sh -c '" + script +
                              "' >'" + (dir / "stdout") + "' 2>'" + (dir / "stderr") +
                              "' </dev/null";
  const int raw = std::system(command.c_str());
  Outcome r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_text(dir / "stdout");
  r.err = read_text(dir / "stderr");
  return r;
}

bool png_is_whole(const std::string &path) {
  return testsupport::read_png(path).width != 0;
}

// Every file in folder is whole (PNGs decode, the report closes, a trace holds its values and
// ends its last line) and no temporary is left.
void expect_only_whole_files(const std::string &folder) {
  for (const auto &entry : fs::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_EQ(name.find(".tmp-"), std::string::npos) << "temporary left: " << name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".png") {
      EXPECT_TRUE(png_is_whole(entry.path())) << name;
    } else if (name == "report.json") {
      const std::string text = read_text(entry.path());
      EXPECT_EQ(text.find_first_not_of(" \n", text.rfind('}') + 1), std::string::npos)
          << "report cut short";
    } else if (name == "t.vcd") {
      const std::string text = read_text(entry.path());
      EXPECT_NE(text.find("$dumpvars"), std::string::npos) << "trace cut short";
      EXPECT_EQ(text.back(), '\n') << "trace cut short";
    }
  }
}

bool one_line(const std::string &err, const std::string &start) {
  const std::size_t at = err.rfind(start);
  return at != std::string::npos && (at == 0 || err[at - 1] == '\n') &&
         err.find('\n', at) == err.size() - 1;
}

struct SignalCase {
  const char *name;
  int signo;
  int status;
  const char *says;
};

void PrintTo(const SignalCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdsimSignal : public ::testing::TestWithParam<SignalCase> {};

// A run cut short by a signal still writes everything, says where it stopped, and exits with
// 128 + the signal's number.
TEST_P(LcdsimSignal, EndsAtTheNextStepAndWritesEveryOutput) {
  const SignalCase &c = GetParam();
  TempDir dir;
  const std::string out = dir / "out";
  Running run(
      LCDSIM_PATH,
      {"--until", "86400", "--out", out, "--trace", dir / "out/t.vcd", "--trace-until", "0.5"},
      dir);
  ASSERT_TRUE(run.wait_for(out + "/frame-002.png")) << run.err();
  run.send(c.signo);
  EXPECT_EQ(run.wait(), c.status) << run.err();
  EXPECT_TRUE(one_line(run.err(), std::string("lcdsim: stopped by ") + c.says + " at "))
      << run.err();
  const std::string report = read_text(out + "/report.json");
  EXPECT_NE(report.find("\"end\": \"signal\""), std::string::npos) << report;
  const double reached = std::atof(report.c_str() + report.find("\"sim_time_s\": ") + 14);
  // At least as far as the second frame, which the run had written before the signal.
  EXPECT_GT(reached, 0.5);
  EXPECT_LT(reached, 86400.0);
  EXPECT_NE(report.find("\"frame-002.png\""), std::string::npos) << report;
  EXPECT_TRUE(fs::exists(out + "/final.png"));
  EXPECT_TRUE(fs::exists(out + "/t.vcd"));
  expect_only_whole_files(out);
}

INSTANTIATE_TEST_SUITE_P(Signals, LcdsimSignal,
                         ::testing::Values(SignalCase{"Interrupt", SIGINT, 130, "SIGINT"},
                                           SignalCase{"Terminate", SIGTERM, 143, "SIGTERM"}),
                         [](const auto &info) { return std::string(info.param.name); });

// A second signal ends lcdsim at once: whatever it was writing goes, what was complete stays.
TEST(LcdsimSignal, SecondSignalEndsAtOnceLeavingOnlyWholeFiles) {
  TempDir dir;
  const std::string out = dir / "out";
  Running run(
      LCDSIM_PATH,
      {"--until", "86400", "--out", out, "--trace", dir / "out/t.vcd", "--trace-until", "0.5"},
      dir);
  ASSERT_TRUE(run.wait_for(out + "/frame-002.png")) << run.err();
  run.send(SIGINT);
  run.send(SIGTERM);
  EXPECT_EQ(run.wait(), 128 + SIGTERM) << run.err();
  EXPECT_TRUE(one_line(run.err(), "lcdsim: stopped at once by a second signal")) << run.err();
  EXPECT_FALSE(fs::exists(out + "/t.vcd")) << "the unfinished trace is removed, not left half";
  expect_only_whole_files(out);
}

// Two signals close together, at moments spread over a short run's whole life, from its start to
// after its report: lcdsim exits with 130 or its run's code, and a report.json it leaves gives
// that code; killed by the signal (before its handlers are in place), it leaves no report.
TEST(LcdsimSignal, DoubleSignalsAnywhereLeaveNoReportThatSaysOtherwise) {
  TempDir dir;
  using Clock = std::chrono::steady_clock;
  const std::vector<std::string> args{"--until", "0.3", "--out"};
  const auto started = Clock::now();
  {
    std::vector<std::string> timed = args;
    timed.push_back(dir / "timed");
    Running run(LCDSIM_PATH, timed, dir);
    ASSERT_EQ(run.wait(), 0) << run.err();
  }
  const auto life = Clock::now() - started;
  constexpr int kRounds = 40;
  int reported = 0;
  for (int i = 0; i < kRounds; ++i) {
    SCOPED_TRACE("round " + std::to_string(i));
    const std::string out = dir / ("out" + std::to_string(i));
    std::vector<std::string> round = args;
    round.push_back(out);
    Running run(LCDSIM_PATH, round, dir);
    std::this_thread::sleep_for(life * 5 * i / (4 * kRounds));
    run.send(SIGINT);
    std::this_thread::sleep_for(std::chrono::microseconds(200 * (i % 4)));
    run.send(SIGINT);
    const int status = run.wait();
    const std::string report = out + "/report.json";
    if (status >= 1000) {
      EXPECT_FALSE(fs::exists(report)) << "killed by signal " << status - 1000;
    } else if (fs::exists(report)) {
      ++reported;
      EXPECT_EQ(testsupport::report_field(read_text(report), "lcdsim_exit_code"),
                std::to_string(status));
    } else {
      EXPECT_EQ(status, 130);
    }
    if (fs::exists(out)) expect_only_whole_files(out);
  }
  RecordProperty("rounds_with_a_report", reported);
}

// The outputs describe one run: an earlier, longer run's frames do not stay beside these.
TEST(LcdsimOutputs, EarlierRunsOutputsAreRemovedAndNothingElse) {
  TempDir dir;
  const std::string out = dir / "out";
  fs::create_directories(out + "/frame-009.png.d");
  for (const char *name : {"frame-007.png", "frame-123.png", "snap-001.png", "final-lit.png",
                           "report.json", "notes.txt", "t.vcd", "frame-7.jpg"}) {
    testsupport::write_text(out + "/" + name, "earlier");
  }
  const Outcome r = shell("exec \"$LCDSIM\" --until 1 --out " + out, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(out)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"final.png", "frame-001.png", "frame-002.png",
                                             "frame-009.png.d", "frame-7.jpg", "notes.txt",
                                             "report.json", "t.vcd"}));
  EXPECT_EQ(read_text(out + "/notes.txt"), "earlier");
}

// Inside --out a link is an entry like any other: replaced, never written through, and a
// link to a FIFO with no reader does not hold the run (timeout kills a run that hangs).
TEST(LcdsimOutputs, LinksInTheOutFolderAreReplacedNeverFollowed) {
  TempDir dir;
  const std::string out = dir / "out";
  fs::create_directories(out);
  testsupport::write_text(dir / "precious.txt", "the user's");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  fs::create_symlink(dir / "fifo", out + "/report.json");
  fs::create_symlink(dir / "precious.txt", out + "/final.png");
  fs::create_symlink(dir / "precious.txt", out + "/frame-001.png");
  fs::create_symlink(dir / "precious.txt", out + "/keep-link.txt");
  const Outcome r = shell("exec timeout -k 5 60 \"$LCDSIM\" --until 1 --out " + out, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_text(dir / "precious.txt"), "the user's");
  EXPECT_TRUE(fs::is_fifo(fs::symlink_status(dir / "fifo")));
  for (const char *name : {"report.json", "final.png", "frame-001.png", "frame-002.png"}) {
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(out + "/" + name))) << name;
  }
  EXPECT_EQ(read_text(out + "/report.json").rfind("{\n", 0), 0u);
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(out + "/keep-link.txt")));
}

// A reference kept from a good run in the folder itself is read, not cleared away.
TEST(LcdsimOutputs, ReferenceInTheOutFolderIsKept) {
  TempDir dir;
  const std::string out = dir / "out";
  ASSERT_EQ(shell("exec \"$LCDSIM\" --until 1 --out " + out, dir).status, 0);
  const std::string good = read_text(out + "/final.png");
  const Outcome r =
      shell("exec \"$LCDSIM\" --until 1 --expect-png " + out + "/final.png --out " + out, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(read_text(out + "/final.png"), good);
}

// The folder describes one run: the snapshots an earlier run's script named go too, and only
// what that run's report lists.
TEST(LcdsimOutputs, EarlierScriptSnapshotsAreRemoved) {
  TempDir dir;
  const std::string out = dir / "out";
  testsupport::write_text(dir / "script.txt", "0.9 snapshot a\n0.95 snapshot notes.txt\n");
  ASSERT_EQ(
      shell("exec \"$LCDSIM\" --until 1 --keys " + (dir / "script.txt") + " --out " + out, dir)
          .status,
      0);
  ASSERT_TRUE(fs::exists(out + "/a.png"));
  testsupport::write_text(out + "/b.png", "the user's own");
  const Outcome r = shell("exec \"$LCDSIM\" --until 1 --out " + out, dir);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::exists(out + "/a.png"));
  EXPECT_FALSE(fs::exists(out + "/notes.txt.png"));
  EXPECT_EQ(read_text(out + "/b.png"), "the user's own");
}

// An argument holding a newline used to be quoted verbatim, so the one-line error took two.
TEST(LcdsimMessages, ControlCharactersInArgumentsAreEscaped) {
  TempDir dir;
  const Outcome option = shell("exec \"$LCDSIM\" \"$(printf -- \"--out\\nx\")\"", dir);
  EXPECT_EQ(option.status, 2);
  EXPECT_EQ(option.err,
            "lcdsim: unknown option '--out\\nx' (did you mean '--out'?) (see --help)\n");
  const Outcome script =
      shell("exec \"$LCDSIM\" --keys \"$(printf \"" + dir.path() + "/a\\033[2J\")\"", dir);
  EXPECT_EQ(script.status, 2);
  EXPECT_EQ(script.err, "lcdsim: cannot read key script " + dir.path() +
                            "/a\\x1b[2J: No such file or directory\n");
}

TEST(LcdsimOutputs, TraceOntoAFullDeviceIsOneLineAndExitTwo) {
  TempDir dir;
  const Outcome r = shell("exec \"$LCDSIM\" --until 0.5 --trace /dev/full", dir);
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(one_line(r.err, "lcdsim: cannot write /dev/full: No space left on device")) << r.err;
}

// Written in place: renaming over it would turn the node (as root, the real /dev/null) into a
// regular file.
TEST(LcdsimOutputs, TraceOntoADeviceNodeLeavesTheNode) {
  TempDir dir;
  const std::string node = dir / "null";
  if (::mknod(node.c_str(), S_IFCHR | 0666, ::makedev(1, 3)) != 0) {
    GTEST_SKIP() << "cannot create a device node here (" << std::strerror(errno) << ")";
  }
  const Outcome r = shell("exec \"$LCDSIM\" --until 0.5 --trace " + node, dir);
  EXPECT_EQ(r.status, 0) << r.err;
  struct stat info {};
  ASSERT_EQ(::stat(node.c_str(), &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode)) << "the node was replaced";
  EXPECT_EQ(fs::directory_iterator(dir.path()) == fs::directory_iterator{}, false);
  for (const auto &entry : fs::directory_iterator(dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos);
  }
}

// A disk that fills during the run: one line naming the file and the error, exit 2, and only
// whole files. Needs a small tmpfs in a private mount namespace.
TEST(LcdsimOutputs, FullDiskIsOneLineNamingTheFileAndLeavesOnlyWholeFiles) {
  TempDir dir;
  const std::string small = dir / "small";
  fs::create_directory(small);
  const Outcome r = shell("unshare -m sh -c \"mount -t tmpfs -o size=96k tmpfs " + small +
                              " || exit 77; \\\"\\$LCDSIM\\\" --until 12 --out " + small +
                              "/out; s=\\$?; ls -a " + small + "/out; exit \\$s\"",
                          dir);
  if (r.status == 77) {
    GTEST_SKIP() << "cannot mount a small tmpfs here (needs unshare and CAP_SYS_ADMIN); "
                    "the full-disk case is covered by /dev/full only";
  }
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(one_line(r.err, "lcdsim: cannot write " + small + "/out/")) << r.err;
  EXPECT_NE(r.err.find(": No space left on device"), std::string::npos) << r.err;
  EXPECT_EQ(r.out.find(".tmp-"), std::string::npos) << "a temporary was left:\n" << r.out;
}

// Running out of host memory ends lcdsim with one line and exit 2, never an abort, and leaves
// only whole files: during the run, what the run saw is still written; while the outputs are
// being written, what was being written is dropped whole. A test build of lcdsim fails the first
// host allocation made once simulated time reaches LCDSIM_FAIL_ALLOCATION_AT, so both paths run
// on every machine, at the same allocation every time.
struct MemoryCase {
  const char *name;
  const char *at;     // LCDSIM_FAIL_ALLOCATION_AT
  const char *until;  // the run's --until
  const char *says;   // the line on standard error starts so
  bool written;       // the outputs are written (the report says how the run ended)
};

void PrintTo(const MemoryCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdsimHostMemory : public ::testing::TestWithParam<MemoryCase> {};

TEST_P(LcdsimHostMemory, ExhaustionIsOneLineAndExitTwo) {
  const MemoryCase &c = GetParam();
  TempDir dir;
  const std::string failing = LCDSIM_FAILING_ALLOC_PATH;
  const std::string run = failing + " --until " + c.until + " --out ";
  const Outcome plain = shell("exec " + run + (dir / "plain"), dir);
  ASSERT_EQ(plain.status, 0) << "the test build fails nothing unasked: " << plain.err;

  const std::string out = dir / "out";
  const Outcome r =
      shell(std::string("LCDSIM_FAIL_ALLOCATION_AT=") + c.at + " exec " + run + out, dir);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(one_line(r.err, c.says)) << r.err;
  expect_only_whole_files(out);
  if (!c.written) {
    EXPECT_EQ(r.err, std::string(c.says) + "\n");
    return;
  }
  EXPECT_NE(r.err.find(" s of simulated time; the outputs are written\n"), std::string::npos)
      << r.err;
  const std::string report = read_text(out + "/report.json");
  EXPECT_EQ(testsupport::report_field(report, "end"), "out-of-host-memory") << report;
  EXPECT_EQ(testsupport::report_field(report, "lcdsim_exit_code"), "2");
  const double t = std::stod(testsupport::report_field(report, "sim_time_s"));
  EXPECT_GE(t, std::stod(c.at));
  EXPECT_LT(t, std::stod(c.until)) << "the run went on after the failure";
  EXPECT_TRUE(png_is_whole(out + "/final.png"));
  EXPECT_TRUE(png_is_whole(out + "/frame-002.png"));
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, LcdsimHostMemory,
    ::testing::ValuesIn(std::vector<MemoryCase>{
        // The frame at 3.93 s is the first allocation after 3.5 s.
        {"DuringTheRun", "3.5", "6", "lcdsim: out of host memory at ", true},
        // Nothing is allocated from 1.5 s to the end: the final picture's copy fails.
        {"WhileWritingTheOutputs", "1.5", "3", "lcdsim: out of host memory", false},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// A write that fails during the run stops the run there (a day-long run into a full disk used
// to run its whole course first): one line, exit 2, and the other outputs written whole, the
// report saying why the run ended where it did.
struct StopCase {
  const char *name;
  const char *until;
  const char *args;  // besides --until and --out
};

void PrintTo(const StopCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdsimWriteFails : public ::testing::TestWithParam<StopCase> {};

TEST_P(LcdsimWriteFails, StopsTheRunAtTheFirstFailedWrite) {
  TempDir dir;
  const std::string out = dir / "out";
  const Outcome r = shell("exec \"$LCDSIM\" --until " + std::string(GetParam().until) + " --out " +
                              out + " " + GetParam().args,
                          dir);
  const std::string line = "lcdsim: cannot write /dev/full: No space left on device";
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(one_line(r.err, line)) << r.err;
  expect_only_whole_files(out);
  const std::string report = read_text(out + "/report.json");
  EXPECT_EQ(testsupport::report_field(report, "end"), "write-failed") << report;
  EXPECT_EQ(testsupport::report_field(report, "output_error"), line);
  EXPECT_EQ(testsupport::report_field(report, "lcdsim_exit_code"), "2");
  EXPECT_LT(std::stod(testsupport::report_field(report, "sim_time_s")), 60);
  EXPECT_TRUE(png_is_whole(out + "/final.png"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, LcdsimWriteFails,
                         ::testing::ValuesIn(std::vector<StopCase>{
                             {"Trace", "86400", "--trace /dev/full"},
                             {"BusLog", "86400", "--bus-log /dev/full"},
                             // The run reaches --until; only the last flush fails, and that is
                             // still how the run ended.
                             {"TracesLastFlush", "0.001", "--trace /dev/full"},
                             {"BusLogsLastFlush", "0.2", "--bus-log /dev/full"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// The frames into a disk that fills: the run stops at the frame that does not fit and the small
// report still gets in. Needs a small tmpfs in a private mount namespace.
TEST(LcdsimOutputs, FullDiskStopsADayLongRunAtTheFirstFrameThatDoesNotFit) {
  TempDir dir;
  const std::string small = dir / "small";
  fs::create_directory(small);
  const Outcome r =
      shell("unshare -m sh -c \"mount -t tmpfs -o size=96k tmpfs " + small +
                " || exit 77; \\\"\\$LCDSIM\\\" --until 86400 --out " + small +
                "/out >/dev/null; s=\\$?; cat " + small + "/out/report.json; exit \\$s\"",
            dir);
  if (r.status == 77) GTEST_SKIP() << "cannot mount a small tmpfs here";
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_TRUE(one_line(r.err, "lcdsim: cannot write " + small + "/out/frame-")) << r.err;
  EXPECT_EQ(testsupport::report_field(r.out, "end"), "write-failed") << r.out;
  EXPECT_LT(std::stod(testsupport::report_field(r.out, "sim_time_s")), 60) << r.out;
}

// Inputs are read before --out is cleared and are never removed or written over: a reference
// where the run writes its own final picture is refused before anything is touched.
struct InputCase {
  const char *name;
  const char *args;   // OUT stands for the output folder
  const char *input;  // the input's name inside OUT, which must come through unchanged
  int status;
  const char *says;  // the start of the one line on standard error, or "" for none
};

void PrintTo(const InputCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdsimInputsInOut : public ::testing::TestWithParam<InputCase> {};

TEST_P(LcdsimInputsInOut, AreReadFirstAndKept) {
  const InputCase &c = GetParam();
  TempDir dir;
  const std::string out = dir / "out";
  ASSERT_EQ(shell("exec \"$LCDSIM\" --until 1 --out " + out, dir).status, 0);
  fs::copy_file(out + "/final.png", out + "/good.png");
  testsupport::write_text(out + "/scene.txt", "0.5 press A\n0.6 release A\n");
  testsupport::write_text(out + "/shots.txt",
                          "0.5 snapshot good\n0.9 expect-png " + out + "/good.png\n");
  fs::create_symlink(out + "/final.png", dir / "to-final.png");
  fs::create_symlink(out + "/frame-002.png", dir / "to-frame.png");
  const std::string before = read_text(out + "/" + c.input);
  const auto placed = [&](std::string text) {
    for (std::size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, out);
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) {
      text.replace(at, 3, dir.path());
    }
    return text;
  };
  const Outcome r = shell("exec \"$LCDSIM\" --out " + out + " " + placed(c.args), dir);
  EXPECT_EQ(r.status, c.status) << r.err;
  if (*c.says) {
    EXPECT_TRUE(one_line(r.err, placed(c.says))) << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(read_text(out + "/" + c.input), before) << c.input << " changed";
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, LcdsimInputsInOut,
    ::testing::ValuesIn(std::vector<InputCase>{
        {"ReferenceUnderAnotherName", "--until 1 --expect-png OUT/good.png", "good.png", 0, ""},
        {"ReferenceAsTheFinalPictureSpeltOtherwise",
         "--until 1 --expect-png OUT/../out/./final.png", "final.png", 0, ""},
        {"ReferenceAsTheFinalPictureNotMatched", "--until 0.5 --expect-png OUT/final.png",
         "final.png", 1, "lcdsim: --expect-png failed: "},
        {"ReferenceAsAnEarlierFrame", "--until 1 --expect-png OUT/frame-002.png", "frame-002.png",
         2, "lcdsim: --expect-png "},
        {"KeyScript", "--until 1 --keys OUT/scene.txt", "scene.txt", 0, ""},
        // By what they are, through links: a link to the folder's final.png is that reference.
        {"ReferenceLinkedToTheFinalPicture", "--until 0.5 --expect-png DIR/to-final.png",
         "final.png", 1, "lcdsim: --expect-png failed: "},
        {"ReferenceLinkedToAnEarlierFrame", "--until 1 --expect-png DIR/to-frame.png",
         "frame-002.png", 2,
         "lcdsim: --expect-png DIR/to-frame.png is the same file as OUT/frame-002.png, which the "
         "run writes"},
        {"KeyScriptAsTheBusLog", "--until 1 --keys OUT/scene.txt --bus-log OUT/scene.txt",
         "scene.txt", 2,
         "lcdsim: --keys OUT/scene.txt is the same file as --bus-log OUT/scene.txt, which the run "
         "writes"},
        {"ScriptReferenceAsASnapshot", "--until 1 --keys OUT/shots.txt", "good.png", 2,
         "lcdsim: OUT/shots.txt:2: OUT/good.png is the same file as OUT/good.png, which the run "
         "writes"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// An output's name that is a folder, or too long for the file system, is found before the run,
// not when the run comes to write it: one line, exit 2, and the run never starts.
struct OutputNameCase {
  const char *name;
  const char *folder;  // made first ("" for none); OUT is the output folder
  const char *args;    // besides --out OUT
  const char *says;    // the one line on standard error
};

void PrintTo(const OutputNameCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdsimOutputNames : public ::testing::TestWithParam<OutputNameCase> {};

TEST_P(LcdsimOutputNames, AreCheckedBeforeTheRun) {
  const OutputNameCase &c = GetParam();
  TempDir dir;
  const std::string out = dir / "out";
  const std::string long_name(300, 'n');
  testsupport::write_text(dir / "long.txt", "0.5 snapshot " + long_name + "\n");
  const auto placed = [&](std::string text) {
    for (std::size_t at; (at = text.find("OUT")) != std::string::npos;) text.replace(at, 3, out);
    for (std::size_t at; (at = text.find("DIR")) != std::string::npos;) {
      text.replace(at, 3, dir.path());
    }
    for (std::size_t at; (at = text.find("LONG")) != std::string::npos;) {
      text.replace(at, 4, long_name);
    }
    return text;
  };
  if (*c.folder) fs::create_directories(placed(c.folder));
  const Outcome r = shell("exec \"$LCDSIM\" --until 3 --out " + out + " " + placed(c.args), dir);
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(r.err, placed(c.says) + "\n");
  EXPECT_EQ(r.out, "") << "the run started";
  EXPECT_FALSE(fs::exists(out + "/report.json"));
}

INSTANTIATE_TEST_SUITE_P(Outputs, LcdsimOutputNames,
                         ::testing::ValuesIn(std::vector<OutputNameCase>{
                             {"FinalPictureIsAFolder", "OUT/final.png", "",
                              "lcdsim: cannot write OUT/final.png: Is a directory"},
                             {"FrameIsAFolder", "OUT/frame-002.png", "",
                              "lcdsim: cannot write OUT/frame-002.png: Is a directory"},
                             {"TraceIsAFolder", "DIR/t.vcd", "--trace DIR/t.vcd",
                              "lcdsim: cannot write DIR/t.vcd: Is a directory"},
                             {"BusLogIsAFolder", "DIR/bus", "--bus-log DIR/bus",
                              "lcdsim: cannot write DIR/bus: Is a directory"},
                             {"SnapshotNameTooLong", "", "--keys DIR/long.txt",
                              "lcdsim: cannot write OUT/LONG.png: File name too long"},
                             {"TraceNameTooLong", "", "--trace DIR/LONG.vcd",
                              "lcdsim: cannot write DIR/LONG.vcd: File name too long"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
