// Firmware that waits: polling through SDK calls moves time, a loop with no SDK call is seen
// from outside and ends as stalled, and a stop ends any run, paced or not.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "runner/runner.h"
#include "support.h"

namespace {

using boardtest::kMs;
using sim::Time;

constexpr unsigned kKeyA = 21;
constexpr Time kS = 1'000'000'000;

// Waits for key A as a new user writes it.
int wait_for_key_a() {
  gpio_init(kKeyA);
  gpio_pull_up(kKeyA);
  while (gpio_get(kKeyA) == 1) {
  }
  return 0;
}

struct PollCase {
  const char *name;
  std::optional<Time> press, release;
  Time deadline;
  sim::RunResult::End end;
  Time earliest, latest;  // when the run ends
};

void PrintTo(const PollCase &c, std::ostream *os) {
  *os << c.name;
}

class PollingLoop : public ::testing::TestWithParam<PollCase> {};

TEST_P(PollingLoop, SeesTheKeyWhenItIsHeldOrRunsToTheDeadline) {
  const PollCase &c = GetParam();
  sim::Board board;
  if (c.press) board.schedule_input(*c.press, kKeyA, sim::Drive::Low);
  if (c.release) board.schedule_input(*c.release, kKeyA, sim::Drive::None);
  board.set_deadline(c.deadline);
  const sim::RunResult r = sim::run(board, wait_for_key_a);
  EXPECT_EQ(r.end, c.end);
  EXPECT_GE(r.at, c.earliest);
  EXPECT_LE(r.at, c.latest);
}

INSTANTIATE_TEST_SUITE_P(Keys, PollingLoop,
                         ::testing::ValuesIn(std::vector<PollCase>{
                             {"HeldFromOneToTwoEndsTheWaitAtOne", 1 * kS, 2 * kS, 3 * kS,
                              sim::RunResult::End::Exit, 1 * kS, 1 * kS + 1000},
                             // Polling costs real time too: these stay short.
                             {"NeverHeldRunsToTheDeadline", std::nullopt, std::nullopt, 300 * kMs,
                              sim::RunResult::End::Deadline, 300 * kMs, 300 * kMs},
                             // gpio_init and gpio_pull_up, then one read.
                             {"HeldAtTheStartEndsAtOnce", 0, 2 * kS, 3 * kS,
                              sim::RunResult::End::Exit, 0,
                              2 * sim::Board::kWriteCallNs + sim::Board::kPollCallNs},
                             {"HeldAfterTheDeadlineIsNeverSeen", 400 * kMs, 500 * kMs, 300 * kMs,
                              sim::RunResult::End::Deadline, 300 * kMs, 300 * kMs},
                             {"HeldBetweenTwoReadsIsSeenAtTheNext", 100 * kMs + 1, 200 * kMs,
                              // The next read comes at most one call's cost later; its own
                              // cost passes before the call returns.
                              300 * kMs, sim::RunResult::End::Exit, 100 * kMs + 1,
                              100 * kMs + 2 * sim::Board::kPollCallNs},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PollingLoop, EachReadCostsThePollTime) {
  sim::Board board;
  gpio_init(kKeyA);
  const Time before = board.now();
  for (int i = 0; i < 10; ++i) gpio_get(kKeyA);
  EXPECT_EQ(board.now() - before, 10 * sim::Board::kPollCallNs);
}

// The firmware's blocks and its release from the test; a stalled firmware keeps running after
// its run and its board are gone.
std::atomic<bool> g_spin{true};
std::atomic<bool> g_spinning{false};
std::atomic<bool> g_returned_from_call{false};

int spin_without_sdk() {
  volatile int spin = 1;
  while (spin) {
  }
  return 0;
}

// Writes to its heap block for as long as it spins, then calls the SDK once more.
int spin_on_heap_then_call() {
  auto *block = static_cast<volatile std::uint8_t *>(sim_malloc(256));
  std::size_t i = 0;
  while (g_spin.load(std::memory_order_relaxed)) {
    block[i % 256] = static_cast<std::uint8_t>(i);
    ++i;
    g_spinning.store(true, std::memory_order_relaxed);
  }
  gpio_put(kKeyA, true);
  g_returned_from_call = true;
  return 0;
}

// Spins with no SDK call until released, then returns.
std::atomic<bool> g_held{true};

int spin_then_return() {
  while (g_held.load(std::memory_order_relaxed)) {
  }
  return 0;
}

TEST(Stall, LoopWithoutSdkCallEndsAsStalledAtTheLastCallsTime) {
  sim::Board board;
  sleep_ms(5);
  sim::RunControl control;
  control.stall_after = std::chrono::milliseconds(200);
  const sim::RunResult r = sim::run(
      board,
      [] {
        sleep_ms(7);
        return spin_without_sdk();
      },
      control);
  EXPECT_EQ(r.end, sim::RunResult::End::Stalled);
  EXPECT_EQ(r.at, 12 * kMs);
}

// Under the sanitizers this fails if the board freed the block under the spinning firmware, or
// if the firmware's next call reached a board that is gone.
TEST(Stall, StalledFirmwareKeepsItsHeapAndParksAtItsNextCall) {
  g_spin = true;
  {
    sim::Board board;
    sim::RunControl control;
    control.stall_after = std::chrono::milliseconds(200);
    const sim::RunResult r = sim::run(board, spin_on_heap_then_call, control);
    ASSERT_EQ(r.end, sim::RunResult::End::Stalled);
    EXPECT_EQ(board.heap().blocks(), 1u);
  }
  g_spinning = false;
  while (!g_spinning) std::this_thread::yield();  // still writing, with the board gone
  g_spin = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(g_returned_from_call) << "an abandoned firmware's SDK call returned";
  sim::Board later;  // a new board is not disturbed by it
  sleep_ms(1);
  EXPECT_EQ(later.now(), 1 * kMs);
}

// The entry returns after the watchdog gave up on it and the board is gone (as lcdsim's session
// destroys it): its thread hands over before it touches the board, so it parks. Under the
// sanitizers this fails if anything of the run reached the board after the entry returned.
TEST(Stall, EntryReturningAfterTheBoardIsGoneTouchesNothing) {
  g_held = true;
  {
    auto board = std::make_unique<sim::Board>();
    sim::RunControl control;
    control.stall_after = std::chrono::milliseconds(200);
    const sim::RunResult r = sim::run(*board, spin_then_return, control);
    ASSERT_EQ(r.end, sim::RunResult::End::Stalled);
  }
  g_held = false;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  sim::Board later;
  sleep_ms(1);
  EXPECT_EQ(later.now(), 1 * kMs);
}

std::atomic<bool> g_stop{false};

void ignore_gpio(uint, std::uint32_t) {}

int sleep_in_noexcept_loop() noexcept {
  for (;;) sleep_ms(10);
}

int sleep_catching_everything() {
  for (;;) {
    try {
      sleep_ms(10);
    } catch (...) {
    }
  }
}

// A level interrupt that is never disabled calls its callback for ever.
int storm() {
  gpio_init(kKeyA);
  gpio_set_irq_enabled_with_callback(kKeyA, GPIO_IRQ_LEVEL_LOW, true, ignore_gpio);
  sleep_ms(86'400'000);
  return 0;
}

struct StopCase {
  const char *name;
  int (*entry)();
  bool realtime;
};

void PrintTo(const StopCase &c, std::ostream *os) {
  *os << c.name;
}

class Stop : public ::testing::TestWithParam<StopCase> {};

// Every kind of run ends on a stop, whether or not it calls the SDK; long before its stall time.
TEST_P(Stop, EndsTheRun) {
  const StopCase &c = GetParam();
  g_stop = false;
  sim::BoardConfig cfg;
  cfg.realtime = c.realtime;
  sim::Board board(cfg);
  sim::RunControl control;
  control.stall_after = std::chrono::hours(1);
  control.stop_requested = [] { return g_stop.load(); };
  std::thread stopper([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    g_stop = true;
  });
  const sim::RunResult r = sim::run(board, c.entry, control);
  stopper.join();
  EXPECT_EQ(r.end, sim::RunResult::End::Stopped);
}

INSTANTIATE_TEST_SUITE_P(Runs, Stop,
                         ::testing::ValuesIn(std::vector<StopCase>{
                             {"PollingForAKeyThatNeverComes", wait_for_key_a, false},
                             {"SpinningWithoutSdkCall", spin_without_sdk, false},
                             {"InAPacedSleepOfADay",
                              [] {
                                sleep_ms(86'400'000);
                                return 0;
                              },
                              true},
                             {"PollingWhilePaced", wait_for_key_a, true},
                             {"InAnInterruptStorm", storm, false},
                             {"InANoexceptSleepLoop", sleep_in_noexcept_loop, false},
                             {"InALoopThatCatchesEverything", sleep_catching_everything, false},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(Stop, AskedBeforeTheStartEndsAtTheFirstCall) {
  sim::Board board;
  sim::RunControl control;
  control.stop_requested = [] { return true; };
  static bool after_first_call;
  after_first_call = false;
  const sim::RunResult r = sim::run(
      board,
      [] {
        gpio_init(kKeyA);
        after_first_call = true;
        return 0;
      },
      control);
  EXPECT_EQ(r.end, sim::RunResult::End::Stopped);
  EXPECT_FALSE(after_first_call);
}

// What the firmware throws that is not a run's end reaches the caller.
TEST(Run, OtherExceptionsReachTheCaller) {
  sim::Board board;
  EXPECT_THROW(sim::run(board,
                        []() -> int {
                          sleep_ms(1);
                          throw std::bad_alloc();
                        }),
               std::bad_alloc);
}

// Two stop signals handled at once on two threads made "the second signal" a race (exit 130 or
// 143 for SIGINT then SIGTERM): the firmware's thread takes none of them, and the caller's mask
// is as it was.
std::atomic<int> g_blocked_in_firmware{0};

int record_blocked_stop_signals() {
  sigset_t mask;
  pthread_sigmask(SIG_BLOCK, nullptr, &mask);
  int blocked = 0;
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) blocked += sigismember(&mask, signo) == 1;
  g_blocked_in_firmware = blocked;
  return 0;
}

TEST(Run, FirmwareThreadTakesNoStopSignal) {
  sigset_t before, after;
  pthread_sigmask(SIG_BLOCK, nullptr, &before);
  ASSERT_EQ(sigismember(&before, SIGINT), 0) << "the test starts with SIGINT blocked";
  sim::Board board;
  g_blocked_in_firmware = -1;
  const sim::RunResult r = sim::run(board, record_blocked_stop_signals);
  EXPECT_EQ(r.end, sim::RunResult::End::Exit);
  EXPECT_EQ(g_blocked_in_firmware.load(), 4) << "SIGINT, SIGTERM, SIGHUP and SIGQUIT blocked";
  pthread_sigmask(SIG_BLOCK, nullptr, &after);
  EXPECT_EQ(sigismember(&after, SIGINT), 0) << "the caller's mask changed";
  EXPECT_EQ(sigismember(&after, SIGTERM), 0) << "the caller's mask changed";
}

}  // namespace
