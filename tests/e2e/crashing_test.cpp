// lcdsim over firmware that crashes: the run ends as crashed with exit status 1, one line on
// standard error naming the fault and the firmware's function, and every output written whole,
// no temporary left beside any of them.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "png_picture.h"
#include "report_field.h"
#include "running.h"
#include "temp_dir.h"

namespace {

using testsupport::read_text;
using testsupport::report_field;
using testsupport::TempDir;
namespace fs = std::filesystem;

struct CrashCase {
  const char *name;
  const char *mode;  // CRASHING_FIRMWARE
  const char *says;  // what crashed and where: the start of report.json's crash
  const char *then;  // and after that, or ""
};

void PrintTo(const CrashCase &c, std::ostream *os) {
  *os << c.name;
}

class LcdsimCrash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(LcdsimCrash, EndsTheRunWithEveryOutputWritten) {
  const CrashCase &c = GetParam();
  TempDir dir;
  const auto started = std::chrono::steady_clock::now();
  testsupport::Running run(CRASHING_LCDSIM_PATH,
                           {"--until", "10", "--out", dir / "out", "--bus-log", dir / "bus.txt",
                            "--trace", dir / "t.vcd"},
                           dir, {{"CRASHING_FIRMWARE", c.mode}});
  EXPECT_EQ(run.wait(), 1) << run.err();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  const std::string report = read_text(dir / "out/report.json");
  EXPECT_EQ(report_field(report, "end"), "crashed") << report;
  EXPECT_EQ(report_field(report, "lcdsim_exit_code"), "1") << report;
  const std::string crash = report_field(report, "crash");
  EXPECT_EQ(crash.rfind(c.says, 0), 0u) << crash;
  EXPECT_NE(crash.find(c.then, std::string(c.says).size()), std::string::npos) << crash;
  // One line, and what the report says.
  EXPECT_EQ(run.err(), "lcdsim: the firmware crashed at " + report_field(report, "sim_time_s") +
                           " s: " + crash + "\n");
  EXPECT_LT(std::stod(report_field(report, "sim_time_s")), 0.01) << "the crash comes at once";
  EXPECT_EQ(run.out(), "about to crash\r\n");
  EXPECT_NE(testsupport::read_png(dir / "out/final.png").width, 0) << "final.png";
  const std::string bus = read_text(dir / "bus.txt");
  EXPECT_NE(bus.find("end of the run (crashed)\n"), std::string::npos) << bus;
  EXPECT_EQ(read_text(dir / "t.vcd").back(), '\n');
  for (const std::string &folder : {dir.path(), dir / "out"}) {
    for (const auto &entry : fs::directory_iterator(folder)) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
          << "temporary left: " << entry.path();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Firmware, LcdsimCrash,
    ::testing::ValuesIn(std::vector<CrashCase>{
        {"NullWrite", "null", "SIGSEGV (bad address 0x0) in ", "write_through_null()"},
        {"StackOverflow", "overflow", "SIGSEGV (stack overflow) in ", "recurse_for_ever(int)"},
        // The fault is in the board's DMA model, inside the call that waited for the copy.
        {"WildDmaAddress", "dma",
         "SIGSEGV (bad address 0x5ead00000000) in dma_channel_wait_for_finish_blocking", ""},
        {"BusError", "bus", "SIGBUS (bad address 0x", "read_past_the_file()"},
        {"DivisionByZero", "fpe", "SIGFPE (integer division by zero) in ", "divide_by_zero()"},
        {"IllegalInstruction", "ill", "SIGILL (illegal instruction) in ", "illegal_instruction()"},
        {"Abort", "abort", "SIGABRT (abort) in ", "call_abort()"},
        {"ExceptionLeavingMain", "throw",
         "uncaught exception: the firmware gave up (std::runtime_error, leaving main)", ""},
        {"ExceptionLeavingAnAlarm", "alarm-throw",
         "uncaught exception: the firmware gave up (std::runtime_error, leaving an alarm "
         "callback)",
         ""},
        {"ExceptionThroughNoexcept", "noexcept-throw",
         "uncaught exception: the firmware gave up (std::runtime_error) in ", ""},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// The build makes a firmware's own functions local symbols, which only the program's symbol
// table names.
TEST(LcdsimCrash, NamesTheFirmwaresOwnLocalFunction) {
  TempDir dir;
  testsupport::Running run(NULL_WRITER_PATH, {"--until", "10", "--out", dir / "out"}, dir);
  EXPECT_EQ(run.wait(), 1) << run.err();
  const std::string report = read_text(dir / "out/report.json");
  EXPECT_EQ(run.err(), "lcdsim: the firmware crashed at " + report_field(report, "sim_time_s") +
                           " s: SIGSEGV (bad address 0x0) in store_reading(int)\n");
  EXPECT_EQ(report_field(report, "end"), "crashed");
}

}  // namespace
