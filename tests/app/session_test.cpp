// A session's outcome and its exit code: the table every ending follows, and runs of small
// firmwares whose ending is forced from outside.

#include <gtest/gtest.h>

#include <ostream>

#include "run_outcome.h"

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

}  // namespace
}  // namespace lcdsim
