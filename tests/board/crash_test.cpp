// A crash of the firmware's thread ends its run: every kind of fault, abort(), and an exception
// that leaves the entry, a callback or a noexcept function ends it as crashed, naming what and
// the firmware's function it came in, with the board the caller's again. A fault on any other
// thread is still the process's crash.

#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "hardware/irq.h"
#include "runner/runner.h"
#include "support.h"

// The faults themselves, kept from the sanitizers, which would report them their own way.
#define CRASHES __attribute__((noinline, no_sanitize("address", "undefined")))

namespace {

using boardtest::kMs;

constexpr unsigned kKeyA = 21;
constexpr unsigned kUserIrq = 46;  // SPAREIRQ_IRQ_0: nothing of the board raises it

volatile int g_zero = 0;

CRASHES int null_write() {
  sleep_ms(1);
  volatile int *volatile p = nullptr;
  *p = 1;
  return 0;
}

CRASHES int overflow_depth(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (g_zero != 0) return frame[0];
  return overflow_depth(depth + 1) + frame[0];
}

CRASHES int stack_overflow() {
  sleep_ms(1);
  return overflow_depth(0);
}

CRASHES int divide_by_zero() {
  sleep_ms(1);
  return 7 / g_zero;
}

CRASHES int illegal_instruction() {
  sleep_ms(1);
  __builtin_trap();
}

CRASHES int bus_error_raised() {
  sleep_ms(1);
  raise(SIGBUS);
  return 0;
}

CRASHES int calls_abort() {
  sleep_ms(1);
  std::abort();
}

int throws_from_entry() {
  sleep_ms(1);
  throw std::logic_error("entry gave up");
}

int throws_an_int() {
  sleep_ms(1);
  throw 42;
}

void throwing_gpio_callback(uint, uint32_t) {
  throw std::runtime_error("gpio gave up");
}

int throws_from_gpio_callback() {
  gpio_init(kKeyA);
  gpio_pull_up(kKeyA);
  gpio_set_irq_enabled_with_callback(kKeyA, GPIO_IRQ_EDGE_FALL, true, throwing_gpio_callback);
  sleep_ms(10);  // A is pressed at 5 ms
  return 0;
}

int64_t throwing_alarm(alarm_id_t, void *) {
  throw std::runtime_error("alarm gave up");
}

int throws_from_alarm() {
  add_alarm_in_ms(2, throwing_alarm, nullptr, true);
  sleep_ms(10);
  return 0;
}

void throwing_irq_handler() {
  throw std::runtime_error("handler gave up");
}

int throws_from_irq_handler() {
  irq_set_exclusive_handler(kUserIrq, throwing_irq_handler);
  irq_set_enabled(kUserIrq, true);
  irq_set_pending(kUserIrq);
  sleep_ms(10);
  return 0;
}

// Out of line in every build, so that the throw is named by the function it is in.
[[noreturn]] CRASHES void give_up() {
  throw std::runtime_error("noexcept gave up");
}

CRASHES void noexcept_thrower() noexcept {
  if (g_zero == 0) give_up();
}

int throws_through_noexcept() {
  sleep_ms(1);
  noexcept_thrower();
  return 0;
}

struct CrashCase {
  const char *name;
  int (*entry)();
  std::vector<std::string> says;  // each in the message, in order
  sim::Time at;                   // when the run ended
};

void PrintTo(const CrashCase &c, std::ostream *os) {
  *os << c.name;
}

class Crash : public ::testing::TestWithParam<CrashCase> {};

TEST_P(Crash, EndsTheRunSayingWhatAndWhere) {
  const CrashCase &c = GetParam();
  sim::Board board;
  board.schedule_input(5 * kMs, kKeyA, sim::Drive::Low);
  board.set_deadline(1000 * kMs);
  const sim::RunResult r = sim::run(board, c.entry);
  ASSERT_EQ(r.end, sim::RunResult::End::Crashed) << r.message;
  std::size_t from = 0;
  for (const std::string &part : c.says) {
    const std::size_t at = r.message.find(part, from);
    EXPECT_NE(at, std::string::npos) << "'" << part << "' not in: " << r.message;
    if (at != std::string::npos) from = at + part.size();
  }
  EXPECT_EQ(r.at, c.at);
  // The board is the caller's: it moves as before.
  board.set_deadline(sim::kNever);
  board.sleep_ms(1);
  EXPECT_EQ(board.now(), c.at + 1 * kMs);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Crash,
    ::testing::ValuesIn(std::vector<CrashCase>{
        {"NullWrite", null_write, {"SIGSEGV (bad address 0x0)", " in ", "null_write"}, 1 * kMs},
        {"StackOverflow", stack_overflow, {"SIGSEGV (stack overflow)", "overflow_depth"}, 1 * kMs},
        {"DivisionByZero",
         divide_by_zero,
         {"SIGFPE (integer division by zero)", "divide_by_zero"},
         1 * kMs},
        {"IllegalInstruction", illegal_instruction, {"SIGILL", "illegal_instruction"}, 1 * kMs},
        {"BusErrorRaised", bus_error_raised, {"SIGBUS (raised)", "bus_error_raised"}, 1 * kMs},
        {"Abort", calls_abort, {"SIGABRT (abort)", "calls_abort"}, 1 * kMs},
        {"ExceptionLeavingTheEntry",
         throws_from_entry,
         {"uncaught exception: entry gave up (std::logic_error, leaving main)"},
         1 * kMs},
        {"NotAStdException",
         throws_an_int,
         {"uncaught exception of type int (leaving main)"},
         1 * kMs},
        {"ExceptionLeavingAGpioCallback",
         throws_from_gpio_callback,
         {"uncaught exception: gpio gave up (std::runtime_error, leaving a GPIO callback)"},
         5 * kMs},
        {"ExceptionLeavingAnAlarm",
         throws_from_alarm,
         {"uncaught exception: alarm gave up (std::runtime_error, leaving an alarm callback)"},
         2 * kMs},
        {"ExceptionLeavingAnInterruptHandler",
         throws_from_irq_handler,
         {"uncaught exception: handler gave up (std::runtime_error, leaving an interrupt handler)"},
         3 * boardtest::kWrite},  // the three calls that set it up, the last raising it
        {"ExceptionThroughNoexcept",
         throws_through_noexcept,
         {"uncaught exception: noexcept gave up (std::runtime_error)", " in ", "give_up()"},
         1 * kMs},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// The handlers stay for later runs: each run's thread has its own record and stack for them.
TEST(Crash, EachRunHasItsOwnRecord) {
  for (int i = 0; i < 3; ++i) {
    sim::Board board;
    const sim::RunResult crashed = sim::run(board, null_write);
    EXPECT_EQ(crashed.end, sim::RunResult::End::Crashed);
  }
  sim::Board board;
  const sim::RunResult r = sim::run(board, [] {
    sleep_ms(2);
    return 3;
  });
  EXPECT_EQ(r.end, sim::RunResult::End::Exit);
  EXPECT_EQ(r.status, 3);
}

CRASHES void null_write_here() {
  volatile int *volatile p = nullptr;
  *p = 1;
}

// The death test's child: the handlers are in place (a run has been), and the fault is this
// thread's, not a firmware's.
void fault_after_a_run() {
  {
    sim::Board board;
    sim::run(board, [] { return 0; });
  }
  null_write_here();
  std::_Exit(0);  // not reached: the fault ends the process
}

bool died_of_the_fault(int status) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's own handler, which was there before, reports it and exits.
  return WIFEXITED(status) && WEXITSTATUS(status) != 0;
#else
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV;
#endif
}

TEST(CrashDeathTest, FaultOnAnotherThreadStaysTheProcesssCrash) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(fault_after_a_run(), died_of_the_fault, "");
}

}  // namespace
