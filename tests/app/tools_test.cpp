// The run's helpers apart from the program: pacing speed, end reasons, console checks, picture
// comparison, snapshot schedule and the bus log's wording.

#include <gtest/gtest.h>

#include <sstream>

#include "assertions.h"
#include "board/wiring.h"
#include "panel_bus.h"
#include "bus_log.h"
#include "pacing.h"
#include "panel/commands.h"
#include "run_outcome.h"
#include "seconds.h"

namespace lcdsim {
namespace {

using namespace std::chrono_literals;

// A wall clock that moves only when told to, and notes how long it was asked to sleep.
class FakeWall final : public sim::WallClock {
 public:
  // Reads t without advancing it, so time stands still between two calls unless a test moves t or
  // something sleeps on this clock.
  std::chrono::nanoseconds now() override { return t; }
  // A sleep costs no real time: it moves the clock forward at once and adds to the total. A test
  // that moves t by hand leaves slept alone, so the two can be told apart.
  void sleep_for(std::chrono::nanoseconds d) override {
    slept += d;
    t += d;
  }
  // Starts away from zero, so a scaled clock that forgot to subtract its own starting point would
  // read 5 s or more instead of 0.
  std::chrono::nanoseconds t{5s};
  std::chrono::nanoseconds slept{0};
};

TEST(ScaledWallClockTest, RunsItsFactorTimesTheInnerClockFromItsStart) {
  struct Case {
    double factor;
    // The first pair is time read: real passes on the inner clock and seen is read. The second is
    // time slept, which scales the other way: at factor 2, one real second reads as 2 s, while a
    // sleep of 1 s costs 500 ms.
    std::chrono::nanoseconds real, seen, sleep_asked, sleep_real;
  } cases[] = {{2, 1s, 2s, 1s, 500ms}, {0.5, 1s, 500ms, 1s, 2s}, {1, 3ms, 3ms, 7ms, 7ms}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.factor);
    FakeWall wall;
    ScaledWallClock scaled(c.factor, &wall);
    EXPECT_EQ(scaled.now(), 0ns);
    wall.t += c.real;
    EXPECT_EQ(scaled.now(), c.seen);
    scaled.sleep_for(c.sleep_asked);
    EXPECT_EQ(wall.slept, c.sleep_real);
  }
}

TEST(RunStopperTest, KeepsTheFirstReasonAndEndsTheRunAtOnce) {
  sim::Board board;
  RunStopper stopper(board);
  // A result left at its defaults carries no end of the firmware's own. It reads as Until while no
  // stop has been asked for, and as the stop's reason afterwards.
  sim::RunResult deadline;
  EXPECT_EQ(stopper.reason(deadline), EndReason::Until);
  stopper.stop(EndReason::FailText);
  stopper.stop(EndReason::WindowClosed);
  // Stopping works through the clock: the deadline is pulled back to the present, which leaves the
  // run no simulated time to go on with.
  EXPECT_EQ(board.clock().deadline(), board.now());
  EXPECT_EQ(stopper.reason(deadline), EndReason::FailText);
  // The firmware's own ends are what they are, whatever was asked.
  sim::RunResult panic;
  panic.end = sim::RunResult::End::Panic;
  EXPECT_EQ(stopper.reason(panic), EndReason::Panic);
  sim::RunResult exited;
  exited.end = sim::RunResult::End::Exit;
  EXPECT_EQ(stopper.reason(exited), EndReason::Exit);
  sim::RunResult crashed;
  crashed.end = sim::RunResult::End::Crashed;
  EXPECT_EQ(stopper.reason(crashed), EndReason::Crashed);
}

TEST(EndNameTest, NamesEveryReasonApart) {
  const EndReason all[] = {EndReason::Until,          EndReason::Exit,    EndReason::Panic,
                           EndReason::Crashed,        EndReason::Stalled, EndReason::WindowClosed,
                           EndReason::FailText,       EndReason::Signal,  EndReason::WriteFailed,
                           EndReason::OutOfHostMemory};
  // Paired with the reasons by position. The loop is bounded by the length of the first array, so
  // a reason added there needs its name at the same place here, or the loop reads past the end.
  const char *names[] = {
      "until",         "exit",      "panic",  "crashed",      "stalled",
      "window-closed", "fail-text", "signal", "write-failed", "out-of-host-memory"};
  for (std::size_t i = 0; i < std::size(all); ++i) EXPECT_STREQ(end_name(all[i]), names[i]);
}

// The board's console as the firmware writes it, without running firmware.
class ConsoleCheckTest : public ::testing::Test {
 protected:
  void print(std::string_view text) {
    board_.console().start();
    board_.console().write(text);
  }
  sim::Board board_;
};

TEST_F(ConsoleCheckTest, FailTextIsFoundAcrossWritesOnce) {
  std::vector<std::string> found;
  // The callback and seen() are two views of the same find: the callback gathers what is reported
  // as it happens, and seen() is asked at the end.
  ConsoleTextWatch watch(board_, {"Out of memory", "boom"},
                         [&found](const std::string &t) { found.push_back(t); });
  print("all fine\r\nOut of me");
  watch.on_time(1);
  EXPECT_TRUE(found.empty());
  print("mory\r\n");  // the text straddles two checks
  watch.on_time(2);
  // The second watched text turns up after the first was found. It must not be reported: the watch
  // calls back once in its life, not once for each text.
  print("boom\r\n");
  watch.check_now();
  ASSERT_EQ(found, std::vector<std::string>{"Out of memory"});
  EXPECT_EQ(watch.seen(), std::optional<std::string>("Out of memory"));
}

TEST_F(ConsoleCheckTest, TimedExpectationsAreCheckedAtTheirTimes) {
  // Given out of time order on purpose, since the caller need not sort them. The third field is
  // the label that opens the failure message, and times are in nanoseconds, so 3 prints as
  // 0.000000003 s.
  TimedExpectations expects(board_, {{3, "late", "k:3"}, {1, "early", "k:1"}, {9, "never", "k:9"}});
  print("early ");
  expects.on_time(1);  // "early" is there by 1
  expects.on_time(4);  // time has passed 3 without "late"
  print("late ");      // printed at 4: too late
  expects.finish(5);   // the run ends before 9
  // The two failures have different causes. At 4 the time for "late" has passed without it, while
  // "never" was not yet due when the run ended at 5, so its message speaks of the run's end and
  // not of a missing text.
  ASSERT_EQ(expects.failures().size(), 2u);
  EXPECT_EQ(expects.failures()[0],
            "lcdsim: k:3: expect failed: the console does not show 'late' by 0.000000003 s");
  EXPECT_EQ(expects.failures()[1],
            "lcdsim: k:9: expect failed: the run ended at 0.000000005 s, before 0.000000009 s");
}

TEST_F(ConsoleCheckTest, TimedExpectationsSeeTextTheConsoleNoLongerKeeps) {
  TimedExpectations expects(board_, {{2, "middle", "k:2"}, {3, "gone", "k:3"}});
  print(std::string(sim::Console::kDefaultKeep, '.'));
  print("middle");
  // The text is still in the console at this call, ahead of its time of 2. The match has to be
  // remembered from here, because by the check at 2 the console no longer holds it.
  expects.on_time(1);
  // Pushes "middle" out of what the console keeps for the report.
  print(std::string(sim::Console::kDefaultKeep, '.'));
  ASSERT_EQ(board_.console().text().find("middle"), std::string::npos);
  expects.on_time(2);
  // The run ends exactly when "gone" is due, which counts as reaching its time: the failure says
  // the text is absent, not that the run ended before it.
  expects.finish(3);
  ASSERT_EQ(expects.failures().size(), 1u);
  EXPECT_EQ(expects.failures()[0],
            "lcdsim: k:3: expect failed: the console does not show 'gone' by 0.000000003 s");
}

TEST(MissingTextsTest, NamesEachAbsentText) {
  // Matching is exact, line ends included: "b\r\n" is found as it stands. In a message the control
  // characters are written as escapes, which keeps the failure on one line.
  const auto failures = missing_texts("a\r\nb\r\n", {"a", "c", "b\r\n", "\r\nd"});
  ASSERT_EQ(failures.size(), 2u);
  EXPECT_EQ(failures[0], "lcdsim: --expect-text failed: the console does not show 'c'");
  EXPECT_EQ(failures[1], "lcdsim: --expect-text failed: the console does not show '\\r\\nd'");
}

TEST(DiffPicturesTest, MarksAndCountsTheDifferingPixels) {
  sim::RgbImage a(3, 2), b(3, 2);
  for (auto &v : a.rgb) v = 200;
  b = a;
  b.set(1, 0, {0, 0, 0});
  // One step in one channel is enough to count as a difference: the comparison has no tolerance.
  b.set(2, 1, {200, 200, 201});
  const PictureDiff d = diff_pictures(a, b);
  EXPECT_EQ(d.differing, 2u);
  EXPECT_EQ(d.picture.at(1, 0), (sim::Rgb888{255, 0, 255}));
  EXPECT_EQ(d.picture.at(2, 1), (sim::Rgb888{255, 0, 255}));
  // Equal pixels come back darkened, here from 200 to 50, so that the magenta ones stand out
  // against a picture that can still be recognised.
  EXPECT_EQ(d.picture.at(0, 0), (sim::Rgb888{50, 50, 50}));
  EXPECT_EQ(diff_pictures(a, a).differing, 0u);
  // Both pictures hold six pixels, so comparing sizes by pixel count would let this through. Width
  // and height must each match.
  EXPECT_THROW(diff_pictures(a, sim::RgbImage(2, 3)), std::invalid_argument);
}

struct CommandCase {
  const char *name;
  std::uint8_t code;
  std::vector<std::uint8_t> params;
  const char *text;
};

// GoogleTest finds this by its name and type when it prints a parameter. Without it a failure
// would show the raw bytes of the struct.
void PrintTo(const CommandCase &c, std::ostream *os) {
  *os << c.name;
}

class DescribeCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(DescribeCommandTest, NamesAndDecodes) {
  const CommandCase &c = GetParam();
  EXPECT_EQ(describe_command(sim::CommandRecord{0, c.code, c.params}), c.text);
}

// Window commands carry two 16-bit numbers, high byte first: 0x01 0x00 0x01 0x3F gives 256 and
// 319. With fewer than four bytes the parameters are listed raw after "(short)". Address mode bits
// are named one by one, so 0x70 is 0x40 (MX), 0x20 (MV) and 0x10 (ML).
const CommandCase kCommands[] = {
    {"Columns", 0x2A, {0, 0, 0, 0xEF}, "0x2A CASET     columns 0-239"},
    {"RowsAtAnOffset", 0x2B, {0x01, 0x00, 0x01, 0x3F}, "0x2B RASET     rows 256-319"},
    {"ShortWindow", 0x2A, {0, 1}, "0x2A CASET     (short) 0x00 0x01"},
    {"AddressModeBits",
     0x36,
     {0x70},
     "0x36 MADCTL    address mode 0x70: columns mirrored (MX), rows and columns exchanged (MV), "
     "refresh bottom to top (ML)"},
    {"AddressModeNone",
     0x36,
     {0x00},
     "0x36 MADCTL    address mode 0x00: rows and columns in memory order, RGB"},
    {"AddressModeRowsAndBgr",
     0x36,
     {0x88},
     "0x36 MADCTL    address mode 0x88: rows mirrored (MY), BGR order"},
    {"PixelFormat16",
     0x3A,
     {0x05},
     "0x3A COLMOD    pixel format 0x05: 16 bits per pixel (RGB565, high byte first)"},
    {"PixelFormat18", 0x3A, {0x66}, "0x3A COLMOD    pixel format 0x66: 18 bits per pixel"},
    {"NoParameters", 0x11, {}, "0x11 SLPOUT    sleep out"},
    {"MakerRegister", 0xD0, {0xA4, 0xA1}, "0xD0 PWCTRL1   power control 1: 0xA4 0xA1"},
    {"Unknown", 0x04, {0x12}, "0x04 (not a command the firmware uses)  0x12"},
};

INSTANTIATE_TEST_SUITE_P(BusLog, DescribeCommandTest, ::testing::ValuesIn(kCommands),
                         [](const auto &info) { return std::string(info.param.name); });

// Faults on the bus show as warning lines where they happened, among the commands and streams.
// A bus log over a panel fed by a test bus, its text gathered as it is written.
class BusLogTest : public ::testing::Test {
 protected:
  // Runs once the members below exist. Their order matters: log is built from board and panel, its
  // sink appends to text, and bus drives the same panel that log listens to.
  BusLogTest() { panel.add_listener(&log); }
  sim::Board board;
  sim::Panel panel;
  std::string text;
  BusLog log{board, panel, [this](std::string_view piece) {
               text += piece;
               return true;
             }};
  paneltest::Bus bus{panel};
};

TEST_F(BusLogTest, WarningsAndResetEdgesSitInTimeOrder) {
  log.on_pin_level(bus.now(), sim::wiring::kLcdRst, true);
  bus.power_up();
  bus.command(0x11);
  bus.wait_ns(1000);
  bus.command(0x04, {0x12});  // not a command the controller knows
  bus.wait_ns(1000);
  bus.command(0x3A, {0x05});
  bus.window(0, 0, 1, 1);
  bus.pixels({0xF800, 0x07E0, 0x001F});  // three pixels for a window of four
  bus.command(0x29);
  EXPECT_TRUE(log.finish(bus.now(), "until"));
  std::vector<std::string> kinds;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    ASSERT_GT(line.size(), 16u) << text;
    const std::string what = line.substr(16);
    // The first 16 characters hold the time. Searching from position 2 steps over the indent of "
    // pixels", which would otherwise be cut to nothing, and still shortens "0x2A CASET" to "0x2A"
    // and "warning:" to "warning".
    kinds.push_back(what.substr(0, what.find_first_of(" :", 2)));
  }
  const std::vector<std::string> expected = {"RST",      "0x11", "0x04",    "warning",
                                             "0x3A",     "0x2A", "0x2B",    "0x2C",
                                             "  pixels", "0x29", "warning", "end"};
  EXPECT_EQ(kinds, expected) << text;
  EXPECT_NE(text.find("warning: unknown command 0x04"), std::string::npos) << text;
  EXPECT_NE(text.find("  pixels: 6 bytes, 3 pixels into columns 0-1, rows 0-1, ending at"),
            std::string::npos)
      << text;
}

// How a pixel stream's line reads by what came after its last byte. A run cut at its deadline
// leaves the panel unfinished: the stream is logged all the same, said to be still open.
struct StreamEndCase {
  const char *name;
  enum class After { command, panel_finish, nothing } after;
  const char *wording;
};

void PrintTo(const StreamEndCase &c, std::ostream *os) {
  *os << c.name;
}

class BusLogStreamEndTest : public BusLogTest,
                            public ::testing::WithParamInterface<StreamEndCase> {};

TEST_P(BusLogStreamEndTest, LogsTheStreamWithItsEnd) {
  const StreamEndCase &c = GetParam();
  bus.power_up();
  bus.command(0x3A, {0x05});
  bus.window(0, 0, 1, 1);
  bus.pixels({0xF800, 0x07E0, 0x001F, 0xFFFF});
  // Taken before the idle wait, so that the end of the last byte differs from the moment when the
  // command, the panel's finish or the log's finish arrives. The line must give the former.
  const sim::Time last_byte_end = bus.now();
  bus.wait_ns(5000);
  if (c.after == StreamEndCase::After::command) bus.command(0x29);
  if (c.after == StreamEndCase::After::panel_finish) panel.finish(bus.now());
  EXPECT_TRUE(log.finish(bus.now(), "until"));
  const std::string line = "  pixels: 8 bytes, 4 pixels into columns 0-1, rows 0-1, " +
                           std::string(c.wording) + seconds_text(last_byte_end) + " s";
  EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  std::size_t streams = 0;
  // The panel's finish and the log's finish can both bring out a pending stream, so the text is
  // searched for a second line about the same one.
  for (std::size_t at = text.find("pixels:"); at != std::string::npos;
       at = text.find("pixels:", at + 1)) {
    ++streams;
  }
  EXPECT_EQ(streams, 1u) << text;
}

INSTANTIATE_TEST_SUITE_P(
    BusLog, BusLogStreamEndTest,
    ::testing::Values(
        StreamEndCase{"EndedByACommand", StreamEndCase::After::command, "ending at "},
        StreamEndCase{"EndedByThePanelsFinish", StreamEndCase::After::panel_finish, "ending at "},
        StreamEndCase{"OpenAtTheEndOfTheRun", StreamEndCase::After::nothing,
                      "still open at the end of the run (its last byte so far ends at "}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lcdsim
