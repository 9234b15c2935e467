/*
 * Checks the progress line a simulation shows on a terminal, first as text and then as it is
 * redrawn. The table feeds simulated time, end time and elapsed real time to progress_line and
 * compares the whole string. The later tests drive a Progress object through on_time and finish
 * with a hand-set clock and read what reached a string stream. One of them also writes notes
 * through NotesBeside, which shares that stream and the Progress object, so the order of the calls
 * decides the expected bytes.
 */
#include "progress.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr sim::Time kS = 1'000'000'000;

struct LineCase {
  const char *name;
  sim::Time now, until;
  double wall_s;
  std::string line;
};

void PrintTo(const LineCase &c, std::ostream *os) {
  *os << c.name;
}

class ProgressLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(ProgressLine, SaysTimeShareAndSpeed) {
  const LineCase &c = GetParam();
  EXPECT_EQ(lcdsim::progress_line(c.now, c.until, c.wall_s), c.line);
}

// The speed is simulated seconds over real seconds: Halfway has 1800 / 3.5 = 514.28, shown as
// 514x, while slow runs keep decimals, as in 0.5 / 2 = 0.25x. At 0.2 s of real time the speed is
// left out.
INSTANTIATE_TEST_SUITE_P(Lines, ProgressLine,
                         ::testing::ValuesIn(std::vector<LineCase>{
                             {"Start", 0, 3600 * kS, 0, "lcdsim: 0.0 of 3600 s simulated (0 %)"},
                             {"Halfway", 1800 * kS, 3600 * kS, 3.5,
                              "lcdsim: 1800.0 of 3600 s simulated (50 %), 514x real time"},
                             {"FractionalUntil", 6 * kS, 12'500'000'000, 1,
                              "lcdsim: 6.0 of 12.5 s simulated (48 %), 6x real time"},
                             {"SlowerThanRealTime", kS / 2, 2 * kS, 2,
                              "lcdsim: 0.5 of 2 s simulated (25 %), 0.25x real time"},
                             {"TooSoonForASpeed", 3 * kS, 12 * kS, 0.2,
                              "lcdsim: 3.0 of 12 s simulated (25 %)"},
                             {"FewTimesRealTime", 3 * kS, 12 * kS, 2,
                              "lcdsim: 3.0 of 12 s simulated (25 %), 1.5x real time"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// Time moves only when a test sets t, and sleeping returns at once, so the redraw timing does not
// depend on the machine.
class FakeWall : public sim::WallClock {
 public:
  std::chrono::nanoseconds now() override { return t; }
  void sleep_for(std::chrono::nanoseconds) override {}
  std::chrono::nanoseconds t{0};
};

TEST(Progress, RedrawsOneLineAtMostFourTimesASecondAndEndsIt) {
  std::ostringstream err;
  FakeWall wall;
  lcdsim::Progress progress(err, 100 * kS, wall);
  for (sim::Time ms = 0; ms <= 10'000; ms += 1) {  // 10 s simulated in 1 ms steps...
    // Integer division lets ten reports share one real millisecond, so most calls come too soon
    // for a redraw.
    wall.t = std::chrono::milliseconds(ms / 10);   // ...over 1 s of real time
    progress.on_time(ms * 1'000'000);
  }
  const std::string drawn = err.str();
  EXPECT_EQ(drawn.find('\n'), std::string::npos) << "one line, updated in place";
  // Each redraw begins with one carriage return. Redraws 250 ms apart over this second would fall
  // at 0, 250, 500, 750 and 1000 ms, which makes five.
  const auto redraws = std::count(drawn.begin(), drawn.end(), '\r');
  EXPECT_GE(redraws, 4);
  EXPECT_LE(redraws, 5);
  progress.finish(10 * kS);
  const std::string last = err.str().substr(err.str().rfind('\r') + 1);
  EXPECT_EQ(last, "lcdsim: 10.0 of 100 s simulated (10 %), 10x real time\n");
}

// A note written while the line is up starts on a blank line of its own, and the progress line
// comes back after it at the next report of time, however soon.
TEST(Progress, NoteClearsTheLineWhichComesBackAfterIt) {
  std::ostringstream err;
  FakeWall wall;
  lcdsim::Progress progress(err, 100 * kS, wall);
  lcdsim::NotesBeside beside(err, progress);
  std::ostream notes(&beside);
  notes << "lcdsim: before any line\n";
  EXPECT_EQ(err.str(), "lcdsim: before any line\n") << "nothing to clear yet";
  err.str("");
  progress.on_time(0);
  const std::string line = "lcdsim: 0.0 of 100 s simulated (0 %)";
  ASSERT_EQ(err.str(), "\r" + line);
  notes << "lcdsim: a note\n";
  // The fake clock still stands at 0, so this redraw can come only from the note having cleared
  // the line.
  progress.on_time(1'000'000);  // 1 ms on: long before a redraw would be due
  EXPECT_EQ(err.str(), "\r" + line + "\r" + std::string(line.size(), ' ') + "\r" +
                           "lcdsim: a note\n\r" + line);
}

TEST(Progress, ShortRunDrawsNothingUnlessAsked) {
  std::ostringstream quiet, asked;
  FakeWall wall;
  lcdsim::Progress a(quiet, 12 * kS, wall), b(asked, 12 * kS, wall);
  a.finish(12 * kS);
  b.finish(12 * kS, true);
  EXPECT_EQ(quiet.str(), "");
  EXPECT_EQ(asked.str(), "\rlcdsim: 12.0 of 12 s simulated (100 %)\n");
}

}  // namespace
