// Key scripts that wait for the console: the lines after a wait happen at their times from the
// moment its text shows, and a wait not met fails the run in one line.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lcdsim_run.h"
#include "png_picture.h"
#include "temp_dir.h"

namespace {

using e2e::lcdsim;
using e2e::Outcome;
using testsupport::read_png;
using testsupport::read_text;
using testsupport::rgb_at;
using testsupport::TempDir;
using testsupport::write_text;

// A's square on the glass, which the key test fills red while A is held.
constexpr unsigned kSquareAX = 222, kSquareAY = 150;
constexpr std::uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;

struct Picture {
  const char *name;  // in --out, without ".png"
  bool a_held;       // A's square red, else white
  // Its time in report.json lies after the first and by the second (seconds), when they differ.
  double after_s = 0, by_s = 0;
};

// The time report.json gives the snapshot file, or -1.
double snapshot_time(const std::string &report, const std::string &file) {
  const std::string key = "{\"file\": \"" + file + "\", \"t_s\": ";
  const std::size_t at = report.find(key);
  return at == std::string::npos ? -1 : std::stod(report.substr(at + key.size()));
}

struct WaitRunCase {
  const char *name;
  std::string script;
  std::string args;  // besides --keys and --out
  int status;
  const char *failure;  // the start of the one failure line after the script's name; "": none
  std::vector<Picture> pictures;
  std::vector<const char *> absent;  // snapshots that must never be taken
};

void PrintTo(const WaitRunCase &c, std::ostream *os) {
  *os << c.name;
}

class KeyWaitTest : public ::testing::TestWithParam<WaitRunCase> {};

TEST_P(KeyWaitTest, SchedulesFromTheMomentTheTextShows) {
  const WaitRunCase &c = GetParam();
  const TempDir dir;
  write_text(dir / "keys.txt", c.script);
  const Outcome r =
      lcdsim(c.args + " --keys '" + (dir / "keys.txt") + "' --out '" + (dir / "out") + "'", dir);
  EXPECT_EQ(r.status, c.status) << r.err;
  std::vector<std::string> failed;
  for (std::size_t at = 0; (at = r.err.find("failed", at)) != std::string::npos; ++at) {
    failed.push_back(
        r.err.substr(r.err.rfind('\n', at) + 1, r.err.find('\n', at) - r.err.rfind('\n', at) - 1));
  }
  if (*c.failure == '\0') {
    EXPECT_TRUE(failed.empty()) << r.err;
  } else {
    ASSERT_EQ(failed.size(), 1u) << r.err;
    const std::string start = "lcdsim: " + (dir / "keys.txt") + c.failure;
    EXPECT_EQ(failed[0].substr(0, start.size()), start);
  }
  for (const Picture &p : c.pictures) {
    SCOPED_TRACE(p.name);
    EXPECT_EQ(rgb_at(read_png(dir / ("out/" + std::string(p.name) + ".png")), kSquareAX, kSquareAY),
              p.a_held ? kRed : kWhite);
    if (p.after_s != p.by_s) {
      const double t =
          snapshot_time(read_text(dir / "out/report.json"), p.name + std::string(".png"));
      EXPECT_GT(t, p.after_s);
      EXPECT_LE(t, p.by_s);
    }
  }
  for (const char *name : c.absent) {
    EXPECT_FALSE(std::filesystem::exists(dir / ("out/" + std::string(name) + ".png"))) << name;
  }
}

const WaitRunCase kRuns[] = {
    // The key test prints a held key's GPIO a pass after the press: the lines after the wait
    // count from then, not from the run's start (A would stay held) nor from the wait's start at
    // 11 s. The glass shows a release some passes later.
    {"ReleaseAfterThePrompt",
     "11 press A\nwait gpio =21\n0.29 snapshot held\n0.3 release A\n0.8 snapshot let-go\n",
     "--until 12.5",
     0,
     "",
     {{"held", true, 11.29, 11.34}, {"let-go", false}},
     {}},
    {"TimeoutPassed",
     "wait no such text 0.5   # never printed\n0.1 snapshot after\n",
     "--until 2",
     1,
     ":1: wait failed: the console did not show 'no such text' from 0 s to 0.5 s",
     {},
     {"after"}},
    // The second begins when the first is met; a --hold, not the script, makes its text.
    {"TwoWaitsInARow",
     "wait drawing...\nwait gpio =21\n0.05 snapshot held\n",
     "--until 12 --hold A@11-11.5",
     0,
     "",
     {{"held", true}},
     {}},
    // The GPIO was printed while A was held, before the release line: a wait counts only text
    // printed once the lines before it have happened.
    {"TextBeforeTheWaitBeganDoesNotCount",
     "11 press A\n11.5 release A\nwait gpio =21 1\n0.1 snapshot late\n",
     "--until 13",
     1,
     ":3: wait failed: the console did not show 'gpio =21' from 11.5 s to 12.5 s",
     {},
     {"late"}},
    {"NotShownByTheEnd",
     "wait gpio =\n",
     "--until 2",
     1,
     ":1: wait failed: the console did not show 'gpio =' from 0 s to the end of the run at 2 s",
     {},
     {}},
    {"ARunThatEndsBeforeTheWaitBegins",
     "5 snapshot s\nwait drawing...\n",
     "--until 2",
     1,
     ":2: wait failed: the run ended at 2 s, before the wait began at 5 s",
     {},
     {}},
    // An expect after a wait holds by its time, counting the console from the start.
    {"ExpectAfterAWaitSeesTheWholeConsole",
     "wait drawing...\n0.1 expect 1.3inch LCD demo\n",
     "--until 2",
     0,
     "",
     {},
     {}},
    {"ExpectAfterAWaitPastTheEnd",
     "wait drawing...\n20 expect drawing\n",
     "--until 2",
     1,
     ":2: expect failed: the run ended at 2 s, before 20.",
     {},
     {}},
};

INSTANTIATE_TEST_SUITE_P(Runs, KeyWaitTest, ::testing::ValuesIn(kRuns),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
