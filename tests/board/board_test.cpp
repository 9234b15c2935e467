#include <atomic>
#include <chrono>
#include <climits>
#include <cstdint>
#include <thread>
#include <vector>

#include "hardware/irq.h"
#include "runner/runner.h"
#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;  // cases print as their name

struct SleepCase {
  const char *name;
  Time deadline;
  std::vector<std::uint32_t> sleeps_ms;
  std::size_t completed;  // sleeps that return before the deadline ends the run
};

void PrintTo(const SleepCase &c, std::ostream *os) {
  *os << c.name;
}

class Deadline : public BoardTest, public ::testing::WithParamInterface<SleepCase> {};

TEST_P(Deadline, EndsSleepExactlyAtDeadline) {
  const SleepCase &c = GetParam();
  board.set_deadline(c.deadline);
  std::size_t done = 0;
  Time expected_now = 0;
  bool ended = false;
  try {
    for (std::uint32_t ms : c.sleeps_ms) {
      sleep_ms(ms);
      expected_now += ms == 0 ? kWrite : Time{ms} * kMs;  // a zero sleep costs its call only
      ++done;
    }
  } catch (const sim::RunEnd &) {
    ended = true;
  }
  EXPECT_EQ(done, c.completed);
  EXPECT_EQ(ended, c.completed < c.sleeps_ms.size());
  EXPECT_EQ(board.now(), ended ? c.deadline : expected_now);
  if (ended) {
    ASSERT_FALSE(rec.times.empty());
    EXPECT_EQ(rec.times.back(), c.deadline);
  }
}

INSTANTIATE_TEST_SUITE_P(Sleeps, Deadline,
                         ::testing::ValuesIn(std::vector<SleepCase>{
                             {"NoDeadlineReached", 10 * kMs, {1, 2, 3}, 3},
                             {"MidSleep", 2'500'000, {1, 1, 1, 1}, 2},
                             {"ReachedExactlyEnds", 2 * kMs, {1, 1, 1}, 1},
                             {"ZeroLengthSleepBeforeDeadline", 1 * kMs, {0, 0}, 2},
                             {"AtZero", 0, {0}, 0},
                             {"LongSleep", 7 * kMs, {UINT32_MAX}, 0},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, DeadlineAlreadyPassedEndsWithoutMovingTime) {
  sleep_ms(5);
  board.set_deadline(2 * kMs);
  EXPECT_THROW(sleep_ms(1), sim::RunEnd);
  EXPECT_EQ(board.now(), 5 * kMs);
}

TEST_F(BoardTest, ScheduledInputsApplyAtTheirTimesInOrder) {
  constexpr unsigned kKey = 15;
  gpio_init(kKey);
  gpio_pull_up(kKey);
  rec.pins.clear();
  // Out of time order on purpose; at 3 ms the later call wins.
  board.schedule_input(2 * kMs + 500, kKey, sim::Drive::None);
  board.schedule_input(1 * kMs + 250, kKey, sim::Drive::Low);
  board.schedule_input(3 * kMs, kKey, sim::Drive::Low);
  board.schedule_input(3 * kMs, kKey, sim::Drive::None);
  board.schedule_input(3 * kMs, kKey, sim::Drive::Low);
  std::vector<bool> reads;  // at 0.5, 1.5, 2.5 and 3.5 ms
  board.advance(500'000);
  for (int i = 0; i < 4; ++i) {
    reads.push_back(gpio_get(kKey));
    sleep_ms(1);
  }
  EXPECT_EQ(reads, (std::vector<bool>{true, false, true, false}));
  const std::vector<PinEvent> e = rec.pins_of(kKey);
  ASSERT_EQ(e.size(), 5u);
  const Time times[] = {1 * kMs + 250, 2 * kMs + 500, 3 * kMs, 3 * kMs, 3 * kMs};
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].t, times[i]) << i;
    EXPECT_EQ(e[i].level, i % 2 == 1) << i;
  }
}

TEST_F(BoardTest, InputDueAlreadyAppliesAtNextSdkCall) {
  constexpr unsigned kKey = 9;
  gpio_init(kKey);
  gpio_pull_up(kKey);
  sleep_ms(4);
  board.schedule_input(1 * kMs, kKey, sim::Drive::Low);  // in the past
  const Time called = board.now();
  EXPECT_FALSE(gpio_get(kKey));
  const std::vector<PinEvent> e = rec.pins_of(kKey);
  ASSERT_FALSE(e.empty());
  EXPECT_EQ(e.back().t, called) << "applied when it could be, not back in time";
}

TEST_F(BoardTest, InputDuringTransferAppliesAtItsTime) {
  constexpr unsigned kKey = 21;
  gpio_init(kKey);
  gpio_pull_up(kKey);
  spi_init(spi1, 10'000'000);
  board.schedule_input(10'000, kKey, sim::Drive::Low);
  std::vector<std::uint8_t> data(100);
  spi_write_blocking(spi1, data.data(), data.size());
  const std::vector<PinEvent> e = rec.pins_of(kKey);
  ASSERT_EQ(e.size(), 2u);  // the pull-up, then the key
  EXPECT_EQ(e[1].t, 10'000u);
  // Events other than the bytes' own bit edges come in time order.
  Time last = 0;
  std::size_t byte = 0;
  std::size_t pin = 1;
  while (byte < rec.bytes.size() || pin < e.size()) {
    const bool take_byte =
        pin == e.size() || (byte < rec.bytes.size() && rec.bytes[byte].start <= e[pin].t);
    const Time t = take_byte ? rec.bytes[byte++].start : e[pin++].t;
    EXPECT_GE(t, last);
    last = t;
  }
}

TEST_F(BoardTest, ScheduleInputOnMissingPinRefused) {
  EXPECT_THROW(board.schedule_input(0, 30, sim::Drive::Low), std::out_of_range);
}

// Entry functions for run(): what the firmware's main might do.
int returns_three() {
  return 3;
}
int calls_exit() {
  sim_exit(7);
}
int runs_out_of_memory() {
  sim_malloc(1'000'000);
  return 0;
}
int touches_missing_pin() {
  gpio_put(40, true);
  return 0;
}
int sleeps_for_ever() {
  for (;;) sleep_ms(10);
}
int sends_for_ever() {
  spi_init(spi1, 10'000'000);
  const std::uint8_t row[480] = {};
  for (;;) spi_write_blocking(spi1, row, sizeof row);
}

// Firmware code that runs after its run has ended: none may, the firmware's thread stays where
// the run ended.
std::atomic<int> g_resumed{0};

int sleeps_in_noexcept_loop() noexcept {
  for (;;) sleep_ms(10);
}
int sleeps_catching_everything() {
  for (;;) {
    try {
      sleep_ms(10);
    } catch (...) {
      ++g_resumed;
    }
  }
}

// An alarm at 5 ms, or a rising edge the firmware drives at 3 ms, calls `act`; the firmware
// sleeps meanwhile.
constexpr unsigned kEdgePin = 16;
void (*g_act)();
int alarm_then_sleep() {
  add_alarm_in_ms(
      5,
      [](alarm_id_t, void *) -> std::int64_t {
        g_act();
        ++g_resumed;
        return 0;
      },
      nullptr, false);
  for (;;) sleep_ms(10);
}
int edge_then_sleep() {
  gpio_init(kEdgePin);
  gpio_set_irq_enabled_with_callback(kEdgePin, GPIO_IRQ_EDGE_RISE, true, [](uint, std::uint32_t) {
    g_act();
    ++g_resumed;
  });
  gpio_set_dir(kEdgePin, true);
  sleep_ms(3);
  gpio_put(kEdgePin, true);
  for (;;) sleep_ms(10);
}
// SPI1_IRQ enabled with no handler, raised at 2 ms.
int raises_an_unhandled_line() {
  irq_set_enabled(SPI1_IRQ, true);
  sleep_ms(2);
  irq_set_pending(SPI1_IRQ);
  ++g_resumed;
  for (;;) sleep_ms(10);
}
void exit_with_five() {
  sim_exit(5);
}
void put_missing_pin() {
  gpio_put(40, true);
}
void allocate_too_much() {
  sim_malloc(1'000'000);
}
void sleep_past_the_deadline() {
  sleep_ms(100);
}

struct RunCase {
  const char *name;
  int (*entry)();
  void (*act)();  // what a callback does, for the entries that set one up
  sim::RunResult::End end;
  int status;
  const char *message;
  Time at;
};

void PrintTo(const RunCase &c, std::ostream *os) {
  *os << c.name;
}

class Run : public BoardTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(Run, EndsAsTheFirmwareDid) {
  const RunCase &c = GetParam();
  board.set_deadline(25 * kMs + 1);
  g_act = c.act;
  g_resumed = 0;
  const sim::RunResult r = sim::run(board, c.entry);
  EXPECT_EQ(r.end, c.end);
  EXPECT_EQ(r.status, c.status);
  EXPECT_EQ(r.message, c.message);
  EXPECT_EQ(r.at, c.at);
  EXPECT_EQ(board.now(), c.at);
  // A firmware that went on after its end would do so on its own thread meanwhile.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(g_resumed.load(), 0) << "firmware code ran after the run's end";
  EXPECT_EQ(board.now(), c.at);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, Run,
    ::testing::ValuesIn(std::vector<RunCase>{
        {"ReturnIsExit", returns_three, nullptr, sim::RunResult::End::Exit, 3, "", 0},
        {"Exit", calls_exit, nullptr, sim::RunResult::End::Exit, 7, "", 0},
        {"OutOfMemory", runs_out_of_memory, nullptr, sim::RunResult::End::Panic, 0, "Out of memory",
         0},
        {"BadPin", touches_missing_pin, nullptr, sim::RunResult::End::Panic, 0,
         "gpio_put: no GPIO 40 on this board (GPIO 0-29)", 0},
        {"DeadlineInSleep", sleeps_for_ever, nullptr, sim::RunResult::End::Deadline, 0, "",
         25 * kMs + 1},
        {"DeadlineInTransfer", sends_for_ever, nullptr, sim::RunResult::End::Deadline, 0, "",
         25 * kMs + 1},
        // Nothing unwinds the firmware: neither noexcept nor a catch-all can hold the end off.
        {"DeadlineInANoexceptLoop", sleeps_in_noexcept_loop, nullptr, sim::RunResult::End::Deadline,
         0, "", 25 * kMs + 1},
        {"DeadlineInALoopThatCatchesEverything", sleeps_catching_everything, nullptr,
         sim::RunResult::End::Deadline, 0, "", 25 * kMs + 1},
        {"ExitInAnAlarmCallback", alarm_then_sleep, exit_with_five, sim::RunResult::End::Exit, 5,
         "", 5 * kMs},
        {"PanicInAnAlarmCallback", alarm_then_sleep, put_missing_pin, sim::RunResult::End::Panic, 0,
         "gpio_put: no GPIO 40 on this board (GPIO 0-29)", 5 * kMs},
        {"DeadlineInAnAlarmCallback", alarm_then_sleep, sleep_past_the_deadline,
         sim::RunResult::End::Deadline, 0, "", 25 * kMs + 1},
        // After the set-up's five calls and the sleep, the put: its interrupt runs after its own
        // cost.
        {"ExitInAGpioCallback", edge_then_sleep, exit_with_five, sim::RunResult::End::Exit, 5, "",
         3 * kMs + 6 * kWrite},
        {"PanicInAGpioCallback", edge_then_sleep, allocate_too_much, sim::RunResult::End::Panic, 0,
         "Out of memory", 3 * kMs + 6 * kWrite},
        {"UnhandledInterrupt", raises_an_unhandled_line, nullptr, sim::RunResult::End::Panic, 0,
         "unhandled interrupt 32 (SPI1_IRQ): enabled and raised with no handler set",
         2 * kMs + 2 * kWrite},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(BoardLife, OneActiveBoardAtATime) {
  EXPECT_FALSE(sim::Board::has_active());
  {
    sim::Board board;
    EXPECT_EQ(&sim::Board::active(), &board);
    EXPECT_DEATH(sim::Board second, "a second board was created while one is live");
  }
  EXPECT_FALSE(sim::Board::has_active());
  sim::Board later;
  EXPECT_EQ(&sim::Board::active(), &later);
}

// One line and the firmware's failure as the exit status, not an abort: it may come from a static
// constructor, before the program made its board.
TEST(BoardLife, SdkCallWithoutBoardExitsWithOneLine) {
  EXPECT_EXIT(sleep_ms(1), ::testing::ExitedWithCode(sim::Board::kNoBoardExitStatus),
              "^sim::Board::active: an SDK call came while no board is live [^\n]*\n$");
}

// Hands out scripted wall time and records the sleeps pacing asks for.
class FakeWall : public sim::WallClock {
 public:
  std::chrono::nanoseconds now() override { return t; }
  void sleep_for(std::chrono::nanoseconds d) override {
    sleeps.push_back(d);
    t += d;
  }
  std::chrono::nanoseconds t{1'000'000'000};
  std::vector<std::chrono::nanoseconds> sleeps;
};

TEST(Realtime, SimulatedTimeDoesNotRunAheadOfWallClock) {
  FakeWall wall;
  sim::BoardConfig cfg;
  cfg.realtime = true;
  cfg.wall_clock = &wall;
  sim::Board board(cfg);
  Recorder rec;
  board.add_observer(&rec);
  sleep_ms(100);
  // Paced step by step: every step's end is reported, and the wall clock kept up with it.
  ASSERT_GE(rec.times.size(), 100u / 10);
  Time last = 0;
  for (Time t : rec.times) {
    EXPECT_LE(t - last, sim::Board::kRealtimeStepNs);
    last = t;
  }
  EXPECT_EQ(last, 100 * kMs);
  const auto wall_elapsed = wall.t - std::chrono::nanoseconds(1'000'000'000);
  EXPECT_LE(std::chrono::nanoseconds(100 * kMs) - wall_elapsed,
            std::chrono::nanoseconds(sim::Clock::kPaceSlackNs));
  EXPECT_LE(wall_elapsed, std::chrono::nanoseconds(100 * kMs));
}

TEST(Realtime, SlowRunIsNotHeldBack) {
  FakeWall wall;
  sim::BoardConfig cfg;
  cfg.realtime = true;
  cfg.wall_clock = &wall;
  sim::Board board(cfg);
  sleep_ms(1);
  wall.t += std::chrono::seconds(5);  // the host took its time
  sleep_ms(1000);
  for (auto d : wall.sleeps) EXPECT_LE(d, std::chrono::nanoseconds(sim::Clock::kPaceSlackNs));
  EXPECT_EQ(board.now(), 1001 * kMs);
}

TEST(Realtime, OffNeverSleeps) {
  FakeWall wall;
  sim::BoardConfig cfg;
  cfg.wall_clock = &wall;
  sim::Board board(cfg);
  Recorder rec;
  board.add_observer(&rec);
  sleep_ms(1000);
  EXPECT_TRUE(wall.sleeps.empty());
  EXPECT_EQ(rec.times, std::vector<Time>{1000 * kMs});
}

// Removes itself, and another observer, at the first event it sees.
class Leaver : public sim::BoardObserver {
 public:
  Leaver(sim::Board &b, sim::BoardObserver *other) : board(b), other(other) {}
  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(Time) override {
    ++seen;
    board.remove_observer(this);
    board.remove_observer(other);
  }
  sim::Board &board;
  sim::BoardObserver *other;
  int seen = 0;
};

TEST_F(BoardTest, ObserverMayRemoveObserversWhileBeingTold) {
  Recorder after;
  Leaver leaver(board, &after);
  board.add_observer(&leaver);
  board.add_observer(&after);
  board.add_observer(&leaver);  // twice: still told once
  sleep_ms(1);
  sleep_ms(1);
  EXPECT_EQ(leaver.seen, 1);
  EXPECT_TRUE(after.times.empty()) << "removed before its turn, yet told";
  EXPECT_EQ(rec.times.size(), 2u) << "an observer that stayed missed events";
}

}  // namespace
}  // namespace boardtest
