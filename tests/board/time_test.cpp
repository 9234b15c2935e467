// Time, alarms, repeating timers, interrupts and waits for them, as the SDK documents them.

#include <cstdint>
#include <vector>

#include "hardware/clocks.h"
#include "hardware/irq.h"
#include "hardware/sync.h"
#include "hardware/timer.h"
#include "pico/time.h"
#include "support.h"

namespace {

using boardtest::BoardTest;
using boardtest::kMs;
using boardtest::kWrite;
using boardtest::panic_text;
using sim::Time;

// Runs the SDK's time, alarm, interrupt and wait calls on a simulated board and compares when
// things happened with exact expected times. Alarm and timer callbacks log into a Script or Repeat
// passed as user data, while interrupt handlers, which take no argument, log into globals that
// each test resets first. The SDK's times are in microseconds and board.now() is in nanoseconds,
// so checks on the board's clock also see what the calls and handlers cost. A fresh board starts
// at time 0, which lets delays in the tables double as absolute times.
constexpr Time kUs = 1000;

// What a callback does and saw: the times it started at (us), then how long it works and what
// it returns each time (0 once the list is used up).
struct Script {
  // Indexed by call number: the first call returns returns[0], and a call past the end returns 0,
  // which ends the alarm.
  std::vector<std::int64_t> returns;
  std::uint32_t work_us = 0;
  // Its length is also the count of calls so far.
  std::vector<std::uint64_t> started;
};

std::int64_t scripted_alarm(alarm_id_t, void *user_data) {
  auto *s = static_cast<Script *>(user_data);
  // Taken before the push, so it is the zero-based number of this call.
  const std::size_t n = s->started.size();
  // The start is logged before the work, so the log holds when the callback began and not when it
  // finished.
  s->started.push_back(time_us_64());
  if (s->work_us != 0) busy_wait_us_32(s->work_us);
  return n < s->returns.size() ? s->returns[n] : 0;
}

struct AlarmCase {
  const char *name;
  std::uint64_t first_us;
  std::uint32_t work_us;
  std::vector<std::int64_t> returns;
  std::vector<std::uint64_t> started;
};

class AlarmReturn : public BoardTest, public ::testing::WithParamInterface<AlarmCase> {};

TEST_P(AlarmReturn, ReschedulesAsTheSdkDocuments) {
  const AlarmCase &c = GetParam();
  // The alarm keeps a pointer to this Script, so it has to live until the sleep below has let the
  // last callback run.
  Script s{c.returns, c.work_us, {}};
  ASSERT_GT(add_alarm_in_us(c.first_us, scripted_alarm, &s, false), 0);
  // Far beyond the latest expected start, 260 us, so an extra firing would show up in the list as
  // well.
  sleep_ms(5);
  EXPECT_EQ(s.started, c.started);
}

// With 30 us of work, a return of 50 counts from the end of the callback: 100 + 30 + 50 = 180,
// then 260. A return of -50 counts from the target, so the work drops out: 150, then 200. A return
// of -10 asks for 110, which has passed when the callback returns at 130, so it runs again at 130.
INSTANTIATE_TEST_SUITE_P(
    Rules, AlarmReturn,
    ::testing::ValuesIn(std::vector<AlarmCase>{
        {"ZeroFiresOnce", 100, 0, {0}, {100}},
        {"PositiveCountsFromTheCallbacksReturn", 100, 30, {50, 50, 0}, {100, 180, 260}},
        {"NegativeCountsFromThePreviousTarget", 100, 30, {-50, -50, 0}, {100, 150, 200}},
        {"NegativeShorterThanTheWorkFiresAsSoonAsItReturns", 100, 30, {-10, 0}, {100, 130}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

struct Repeat {
  std::uint32_t work_us = 0;
  unsigned stop_at = 0;  // returns false on this call (1-based); 0: never
  std::vector<std::uint64_t> started;
};

bool scripted_timer(repeating_timer_t *rt) {
  auto *r = static_cast<Repeat *>(rt->user_data);
  r->started.push_back(time_us_64());
  if (r->work_us != 0) busy_wait_us_32(r->work_us);
  // Compared after the push, so the size is at least 1 here and a stop_at of 0 never matches.
  return r->started.size() != r->stop_at;
}

struct RepeatCase {
  const char *name;
  std::int64_t delay_us;
  std::uint32_t work_us;
  unsigned stop_at;
  // Absolute board time to sleep to; a callback due at exactly this time still counts.
  std::uint64_t until_us;
  std::vector<std::uint64_t> started;
};

class RepeatingTimer : public BoardTest, public ::testing::WithParamInterface<RepeatCase> {};

TEST_P(RepeatingTimer, RepeatsAsTheSdkDocuments) {
  const RepeatCase &c = GetParam();
  Repeat r{c.work_us, c.stop_at, {}};
  repeating_timer_t timer;
  ASSERT_TRUE(add_repeating_timer_us(c.delay_us, scripted_timer, &r, &timer));
  EXPECT_EQ(timer.user_data, &r);
  // A delay of 0 is stored as 1, so the timer moves forward at each repeat.
  EXPECT_EQ(timer.delay_us, c.delay_us == 0 ? 1 : c.delay_us);
  sleep_until(from_us_since_boot(c.until_us));
  EXPECT_EQ(r.started, c.started);
}

// With 30 us of work, a delay of 100 gives 100, then 130 + 100 = 230, then 260 + 100 = 360; the
// next, 490, is past the 400 us end. A delay of -100 ignores the work and keeps to the hundreds.
// In the last case the second call returns false, so nothing follows 200 although the sleep goes
// on to 1000.
INSTANTIATE_TEST_SUITE_P(Rules, RepeatingTimer,
                         ::testing::ValuesIn(std::vector<RepeatCase>{
                             {"PositiveDelayFromEachReturn", 100, 30, 0, 400, {100, 230, 360}},
                             {"NegativeDelayBetweenStarts", -100, 30, 0, 400, {100, 200, 300, 400}},
                             {"ZeroIsOneMicrosecond", 0, 0, 0, 3, {1, 2, 3}},
                             {"FalseStopsIt", -100, 0, 2, 1000, {100, 200}},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, CancelledRepeatingTimerStopsAndSaysSoOnce) {
  Repeat r;
  repeating_timer_t timer;
  // Negative, so the starts are exactly 1 ms apart: 1000 and 2000, with 3000 the one the cancel
  // has to prevent.
  ASSERT_TRUE(add_repeating_timer_ms(-1, scripted_timer, &r, &timer));
  sleep_us(2500);
  EXPECT_TRUE(cancel_repeating_timer(&timer));
  EXPECT_FALSE(cancel_repeating_timer(&timer));
  // Sleeps well past 3000 us, where a timer that was still alive would have added to the list.
  sleep_ms(5);
  EXPECT_EQ(r.started, (std::vector<std::uint64_t>{1000, 2000}));
}

// Adding an alarm: when its time has passed, is now, or lies ahead.
struct AddCase {
  const char *name;
  // Relative to the 1000 us the test has slept by then; negative means already past.
  std::int64_t at_from_now_us;
  bool fire_if_past;
  bool added;
  // Whether the callback ran inside the add call itself, not merely later.
  bool fired_before_return;
};

class AddAlarm : public BoardTest, public ::testing::WithParamInterface<AddCase> {};

TEST_P(AddAlarm, FiresOrRefusesAsTheSdkDocuments) {
  const AddCase &c = GetParam();
  // Time has to move off 0 first, or there would be no past to ask for: -10 becomes 990 us.
  sleep_ms(1);
  Script s;
  // The sum is made while still signed, so a negative offset subtracts before the cast.
  const auto at = static_cast<std::uint64_t>(1000 + c.at_from_now_us);
  const alarm_id_t id = add_alarm_at(from_us_since_boot(at), scripted_alarm, &s, c.fire_if_past);
  EXPECT_EQ(id > 0, c.added) << id;
  EXPECT_EQ(!s.started.empty(), c.fired_before_return);
  // Gives the alarm at 1010 us time to fire, and the others a chance to fire wrongly a second
  // time.
  sleep_ms(1);
  EXPECT_EQ(s.started.size(), c.added ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Times, AddAlarm,
                         ::testing::ValuesIn(std::vector<AddCase>{
                             {"PastIsRefused", -10, false, false, false},
                             {"PastFiresAtOnceIfAsked", -10, true, true, true},
                             {"NowIsNotPastAndFiresAtOnce", 0, false, true, true},
                             {"AheadWaits", 10, false, true, false},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, AlarmIdsCancelWhileTheirEntryHoldsThem) {
  Script a, b;
  const alarm_id_t first = add_alarm_in_us(100, scripted_alarm, &a, false);
  const alarm_id_t second = add_alarm_in_us(200, scripted_alarm, &b, false);
  // Entries come off the top of the free list; an entry's first alarm has sequence number 1.
  EXPECT_EQ(first, 15 << 16 | 1);
  // The id is the entry number in the upper half and the sequence number in the lower. Each entry
  // counts its own sequence, so this one also ends in 1.
  EXPECT_EQ(second, 14 << 16 | 1);
  // Allows for one microsecond of the 200 having gone since the add.
  EXPECT_GE(remaining_alarm_time_us(second), 199);
  EXPECT_TRUE(cancel_alarm(second));
  EXPECT_FALSE(cancel_alarm(second)) << "cancelled twice";
  EXPECT_LT(remaining_alarm_time_us(second), 0);
  sleep_ms(1);
  EXPECT_EQ(a.started.size(), 1u);
  EXPECT_TRUE(b.started.empty());
  // Fired and freed, its entry still holds its sequence number: the SDK cancels it, once.
  EXPECT_TRUE(cancel_alarm(first)) << "fired, entry not reused yet";
  EXPECT_FALSE(cancel_alarm(first));
  // Freed last, the entry is taken first, under another id: the old one cancels nothing.
  const alarm_id_t reused = add_alarm_in_us(100, scripted_alarm, &a, false);
  // Same entry, so the upper halves agree; the sequence number in the lower half is what tells the
  // new alarm from the old.
  EXPECT_EQ(reused >> 16, first >> 16);
  EXPECT_NE(reused, first);
  EXPECT_FALSE(cancel_alarm(first));
  EXPECT_TRUE(cancel_alarm(reused));
}

TEST_F(BoardTest, RemainingTimeCountsOnlyFiledAlarms) {
  Script s;
  const alarm_id_t filed = add_alarm_in_us(100, scripted_alarm, &s, false);
  // The first alarm was added with interrupts on and is filed already; from here on nothing can be
  // filed or fired.
  const std::uint32_t saved = save_and_disable_interrupts();
  // The timer's interrupt files an added alarm: masked, it cannot yet.
  const alarm_id_t unfiled = add_alarm_in_us(100, scripted_alarm, &s, false);
  ASSERT_GT(unfiled, 0);
  // -1 stands for an alarm that is not filed, while an overdue one that is filed gives 100 - 5000
  // = -4900 below. A negative result alone does not say which of the two it is.
  EXPECT_EQ(remaining_alarm_time_us(unfiled), -1);
  sleep_ms(5);
  // Its time passed while it could not run: how long ago, in us even from the ms call.
  EXPECT_EQ(remaining_alarm_time_us(filed), 100 - 5000);
  EXPECT_EQ(remaining_alarm_time_ms(filed), 100 - 5000);
  restore_interrupts(saved);
  // Both callbacks run at the restore, so they log 5000 and not their target of 100.
  EXPECT_EQ(s.started, (std::vector<std::uint64_t>{5000, 5000}));
  // Fired and no longer filed, the alarm is back to -1.
  EXPECT_EQ(remaining_alarm_time_us(filed), -1);
  EXPECT_EQ(remaining_alarm_time_ms(filed), -1);
}

// Tags in the order their alarms ran; shared by the cases, so the test clears it first.
std::vector<int> g_fired;

std::int64_t note_tag(alarm_id_t, void *tag) {
  g_fired.push_back(*static_cast<int *>(tag));
  return 0;
}

struct EqualCase {
  const char *name;
  bool masked;  // the adds are made with interrupts masked
  std::vector<int> order;
};

class EqualTargets : public BoardTest, public ::testing::WithParamInterface<EqualCase> {};

TEST_P(EqualTargets, RunInTheOrderTheyWereFiled) {
  const EqualCase &c = GetParam();
  g_fired.clear();
  int tags[] = {1, 2, 3};
  const std::uint32_t saved = c.masked ? save_and_disable_interrupts() : 0;
  // The loop variable is a reference, so each alarm gets the address of its own array element; a
  // copy would not outlive its turn of the loop.
  for (int &tag : tags) ASSERT_GT(add_alarm_at(from_us_since_boot(100), note_tag, &tag, false), 0);
  if (c.masked) restore_interrupts(saved);
  sleep_ms(1);
  EXPECT_EQ(g_fired, c.order);
}

// Masked, adding 1, 2, 3 leaves a list that reads 3, 2, 1. Filing walks it in that order and puts
// each behind those with the same target, so 3 runs first.
INSTANTIATE_TEST_SUITE_P(Adds, EqualTargets,
                         ::testing::ValuesIn(std::vector<EqualCase>{
                             // Each add's interrupt files it behind the ones already there.
                             {"OneByOneInTheirOrder", false, {1, 2, 3}},
                             // One interrupt files them all from a last-added-first list.
                             {"MaskedLatestFirst", true, {3, 2, 1}},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, SixteenAlarmsAtATime) {
  Script s;
  for (int i = 0; i < 16; ++i) ASSERT_GT(add_alarm_in_ms(10, scripted_alarm, &s, false), 0);
  // The pool has sixteen entries, all in use now, so the add fails with -1 instead of a positive
  // id.
  EXPECT_EQ(add_alarm_in_ms(10, scripted_alarm, &s, false), -1);
  sleep_ms(11);
  EXPECT_EQ(s.started.size(), 16u);
  // The sixteen callbacks returned 0, which freed their entries, so adding works again.
  EXPECT_GT(add_alarm_in_ms(10, scripted_alarm, &s, false), 0);
}

// ---- time reads and arithmetic

TEST_F(BoardTest, TimeReadsAreMicrosecondsAndCostAPoll) {
  sleep_us(1234);
  EXPECT_EQ(time_us_64(), 1234u);
  // One poll beyond the sleep: the read of the time above cost it, and the sleep itself ended
  // exactly on 1234 us.
  EXPECT_EQ(board.now(), 1234 * kUs + sim::Board::kPollCallNs);
  EXPECT_EQ(time_us_32(), 1234u);
  EXPECT_EQ(to_us_since_boot(get_absolute_time()), 1234u);
  // 1234 us are cut down to 1 ms, not rounded.
  EXPECT_EQ(to_ms_since_boot(get_absolute_time()), 1u);
  EXPECT_TRUE(time_reached(from_us_since_boot(1234)));
  EXPECT_FALSE(time_reached(from_us_since_boot(1235)));
  busy_wait_ms(2);
  // The 2 ms wait ended a little past 3234 us, so this one still has time to go.
  busy_wait_until(from_us_since_boot(4000));
  EXPECT_EQ(time_us_64(), 4000u);
  sleep_until(from_us_since_boot(10));  // passed: returns at once
  EXPECT_EQ(time_us_64(), 4000u);
}

TEST_F(BoardTest, TimeIsTimer0sCount) {
  sim::Timer &timer0 = board.timer(0);
  // Low word first: the timer takes the new count when the high word is written.
  timer0.write(sim::timer_reg::kTimelw, 0xffff'fff0u);
  timer0.write(sim::timer_reg::kTimehw, 2);
  EXPECT_EQ(time_us_64(), 0x2'ffff'fff0u);
  EXPECT_EQ(time_us_32(), 0xffff'fff0u);
  // 0xfffffff0 + 0x20 overflows the low word to 0x10, which takes the high word from 2 to 3.
  sleep_us(0x20);
  EXPECT_EQ(time_us_64(), 0x3'0000'0010u) << "carried into the high word";
  EXPECT_TRUE(time_reached(from_us_since_boot(0x3'0000'0010u)));
  EXPECT_FALSE(time_reached(from_us_since_boot(0x3'0000'0011u)));
  sleep_until(from_us_since_boot(0x3'0000'0100u));
  EXPECT_EQ(time_us_64(), 0x3'0000'0100u);
  timer0.write(sim::timer_reg::kPause, 1);
  // Comes back although the count stands still, so a sleep by duration does not depend on the
  // count. The sleep_until below waits for a count that will not come, and panics.
  sleep_ms(1);
  EXPECT_EQ(time_us_64(), 0x3'0000'0100u) << "paused";
  EXPECT_NE(panic_text([] { sleep_until(from_us_since_boot(0x3'0000'0101u)); }).find("never reads"),
            std::string::npos);
}

TEST(TimeArithmetic, SaturatesAtTheEndOfTime) {
  EXPECT_EQ(to_us_since_boot(delayed_by_us(from_us_since_boot(5), 7)), 12u);
  EXPECT_EQ(to_us_since_boot(delayed_by_ms(from_us_since_boot(5), 7)), 7005u);
  // 10 + INT64_MAX is beyond the largest signed value, so the result is clamped to the end of time
  // instead of wrapping.
  EXPECT_TRUE(is_at_the_end_of_time(delayed_by_us(from_us_since_boot(10), INT64_MAX)));
  // The second argument minus the first: 4 - 10.
  EXPECT_EQ(absolute_time_diff_us(from_us_since_boot(10), from_us_since_boot(4)), -6);
  EXPECT_EQ(to_us_since_boot(absolute_time_min(from_us_since_boot(3), from_us_since_boot(2))), 2u);
  EXPECT_TRUE(is_nil_time(nil_time));
  // The microseconds do not fit in 32 bits, so the division has to come before the narrowing; the
  // result, 4,000,000,000, just fits.
  EXPECT_EQ(to_ms_since_boot(from_us_since_boot(4'000'000'000'999)), 4'000'000'000u);
}

// ---- interrupts

std::vector<int> g_order;

void dma0_handler() {
  g_order.push_back(10);
}
// Logs 11 on entry and -11 on exit, so a nested run of the other handler would read 11, 10, -11
// instead of 11, -11, 10.
void dma1_handler() {
  g_order.push_back(11);
  // Raised from inside a handler: runs after this one returns, never inside it.
  irq_set_pending(DMA_IRQ_0);
  g_order.push_back(-11);
}

struct IrqCase {
  const char *name;
  // Interrupt line and board time in nanoseconds, in any order of time.
  std::vector<std::pair<unsigned, Time>> raises;
  bool masked_until_2ms;
  std::vector<int> order;
  // Expected time from the masking to the end of the restore; left empty where the case does not
  // check it.
  std::vector<Time> times;
};

class IrqOrder : public BoardTest, public ::testing::WithParamInterface<IrqCase> {};

TEST_P(IrqOrder, HandlersRunAtTheirTimesOneAtATime) {
  const IrqCase &c = GetParam();
  g_order.clear();
  std::vector<Time> times;
  irq_set_exclusive_handler(DMA_IRQ_0, dma0_handler);
  irq_set_exclusive_handler(DMA_IRQ_1, dma1_handler);
  irq_set_enabled(DMA_IRQ_0, true);
  irq_set_enabled(DMA_IRQ_1, true);
  for (const auto &[line, t] : c.raises) board.raise_irq_at(line, t);
  std::uint32_t saved = 0;
  if (c.masked_until_2ms) saved = save_and_disable_interrupts();
  if (c.masked_until_2ms) {
    // Read after the masking, so that call's own cost stays out of the measured time.
    const Time masked = board.now();
    sleep_ms(2);
    EXPECT_TRUE(g_order.empty()) << "a handler ran while masked";
    restore_interrupts(saved);
    times.push_back(board.now() - masked);
  }
  sleep_ms(3);
  EXPECT_EQ(g_order, c.order);
  if (!c.times.empty()) {
    EXPECT_EQ(times, c.times);
  }
}

// In the first two cases DMA0 logs 10, then DMA1 logs 11 and -11, and the DMA0 it raised from
// inside logs the last 10. With equal times the lower line wins even though it was raised second.
// Two raises before the handler runs leave one pending state, hence a single 10.
INSTANTIATE_TEST_SUITE_P(Lines, IrqOrder,
                         ::testing::ValuesIn(std::vector<IrqCase>{
                             {"EachAtItsTime",
                              {{sim::irq::kDma1, 2 * kMs}, {sim::irq::kDma0, 1 * kMs}},
                              false,
                              {10, 11, -11, 10},
                              {}},
                             {"SameTimeLowerLineFirst",
                              {{sim::irq::kDma1, 1 * kMs}, {sim::irq::kDma0, 1 * kMs}},
                              false,
                              {10, 11, -11, 10},
                              {}},
                             {"MaskedRunAtTheRestore",
                              {{sim::irq::kDma0, 1 * kMs}},
                              true,
                              {10},
                              // After the sleep: the handler and the restore's own cost.
                              {2 * kMs + sim::Board::kIrqEntryExitNs + kWrite}},
                             {"RaisedTwiceBeforeItRunsRunsOnce",
                              {{sim::irq::kDma0, 1 * kMs}, {sim::irq::kDma0, 1 * kMs}},
                              false,
                              {10},
                              {}},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

Time g_handled_at = 0;

// A handler takes no argument, so it finds the board through Board::active().
void note_time() {
  g_handled_at = sim::Board::active().now();
}

TEST_F(BoardTest, ModelRaisedLineRunsItsHandlerAtItsTimeInsideASleep) {
  irq_set_exclusive_handler(DMA_IRQ_0, note_time);
  irq_set_enabled(DMA_IRQ_0, true);
  g_handled_at = 0;
  // The odd 5 ns show that the handler runs at the exact time and is not rounded to a microsecond.
  board.raise_irq_at(sim::irq::kDma0, 1234 * kUs + 5);
  const Time slept = board.now();
  sleep_ms(2);
  EXPECT_EQ(g_handled_at, 1234 * kUs + 5);
  EXPECT_EQ(board.now(), slept + 2 * kMs) << "the handler's cost lies inside the sleep";
}

TEST_F(BoardTest, DisabledLineStaysPendingUntilEnabled) {
  irq_set_exclusive_handler(DMA_IRQ_0, note_time);
  g_handled_at = 0;
  board.raise_irq_at(sim::irq::kDma0, 1 * kMs);
  // The line is raised at 1 ms with its enable still off, so the time stays 0 here.
  sleep_ms(2);
  EXPECT_EQ(g_handled_at, 0u);
  const Time enabled_at = board.now();
  irq_set_enabled(DMA_IRQ_0, true);  // runs before the call returns
  EXPECT_GE(g_handled_at, enabled_at);
  EXPECT_LE(g_handled_at, enabled_at + kWrite) << "within the call";
}

TEST_F(BoardTest, SecondExclusiveHandlerAndSdkLinesAreRefused) {
  irq_set_exclusive_handler(DMA_IRQ_0, dma0_handler);
  EXPECT_EQ(irq_get_exclusive_handler(DMA_IRQ_0), &dma0_handler);
  EXPECT_NE(panic_text([] { irq_set_exclusive_handler(DMA_IRQ_0, dma1_handler); }), "(no panic)");
  // TIMER0_IRQ_3 serves ALARM3, which the SDK's alarm pool uses, so it is refused although this
  // test gave it no handler.
  EXPECT_NE(panic_text([] { irq_set_exclusive_handler(TIMER0_IRQ_3, dma1_handler); }),
            "(no panic)");
  // Finds dma0_handler still installed: the refused attempt above did not replace it.
  irq_remove_handler(DMA_IRQ_0, dma0_handler);
  EXPECT_EQ(irq_get_exclusive_handler(DMA_IRQ_0), nullptr);
  EXPECT_NE(panic_text([] { irq_set_enabled(52, true); }), "(no panic)");
}

// ---- waiting for interrupts

std::int64_t quiet_alarm(alarm_id_t, void *) {
  return 0;
}

TEST_F(BoardTest, AddingAndCancellingRunTheTimersInterruptOnceEach) {
  // Each call: the handler's run, then the call's own cost.
  const alarm_id_t id = add_alarm_in_ms(1, quiet_alarm, nullptr, false);
  EXPECT_EQ(board.now(), sim::Board::kIrqEntryExitNs + kWrite);
  EXPECT_TRUE(cancel_alarm(id));
  EXPECT_EQ(board.now(), 2 * (sim::Board::kIrqEntryExitNs + kWrite));
  // The handler never sets ALARM3 later while it is armed: it still comes, with nothing due.
  __wfi();
  // The wake comes at the cancelled alarm's original 1 ms, plus one run of the handler. The costs
  // of the add and the cancel lie within that millisecond.
  EXPECT_EQ(board.now(), 1 * kMs + sim::Board::kIrqEntryExitNs);
}

struct WaitCase {
  const char *name;
  // A plain function pointer, so the lambdas in the table cannot capture and reach the board
  // through Board::active().
  void (*wait)();
  bool alarm_at_500us;
  bool sev_first;
  // Absolute board time, including the cost of the calls made before the wait.
  Time returns_at;
};

class WaitFor : public BoardTest, public ::testing::WithParamInterface<WaitCase> {};

TEST_P(WaitFor, SleepsUntilTheNextEvent) {
  const WaitCase &c = GetParam();
  // Ends the run if a wait fails to wake, instead of letting it go on without end.
  board.set_deadline(10 * kMs);
  if (c.alarm_at_500us) add_alarm_in_us(500, quiet_alarm, nullptr, false);
  // The event is remembered, so a __wfe that comes afterwards still finds it and does not sleep.
  if (c.sev_first) __sev();
  c.wait();
  EXPECT_EQ(board.now(), c.returns_at);
}

constexpr Time kIrq = sim::Board::kIrqEntryExitNs;

// __wfe takes an event that is already there and returns at once, so a single one after an add
// ends with the add. __wfi pays no attention to events and sleeps until the interrupt at 500 us.
INSTANTIATE_TEST_SUITE_P(
    Waits, WaitFor,
    ::testing::ValuesIn(std::vector<WaitCase>{
        {"WfiWakesAtTheAlarm", [] { __wfi(); }, true, false, 500 * kUs + kIrq},
        // The alarm pool's handler sends an event each time it runs, the add's run too (then the
        // add's own cost).
        {"WfeWakesAtTheAddsEvent", [] { __wfe(); }, true, false, kIrq + kWrite},
        {"SecondWfeWakesAtTheAlarm",
         [] {
           // Uses up the event of the add, so that the next one really sleeps.
           __wfe();
           __wfe();
         },
         true, false, 500 * kUs + kIrq},
        {"WfeAfterSevReturnsAtOnce", [] { __wfe(); }, false, true, kWrite},  // __sev's cost
        {"WfiIgnoresSev", [] { __wfi(); }, true, true, 500 * kUs + kIrq},
        // Its own alarm for 200 us: adding it and cancelling it each run the handler, whose
        // event ends the first wait at once; the second call finds ALARM3 set for 200 us and its
        // wait takes the event left by the cancel; the third wakes when ALARM3 fires.
        {"TimeoutBeforeTheAlarm",
         [] {
           int early = 0;
           while (!best_effort_wfe_or_timeout(from_us_since_boot(200))) ++early;
           // Two calls returned false before the third reported the timeout.
           EXPECT_EQ(early, 2);
         },
         true, false, 200 * kUs + kIrq},
        // The pool's alarm comes first, so no alarm of its own: the first wait takes the add's
        // event, the second lasts until the alarm.
        {"AlarmBeforeTheTimeout",
         [] {
           // False means the 900 us timeout has not been reached, whatever woke the wait.
           EXPECT_FALSE(best_effort_wfe_or_timeout(from_us_since_boot(900)));
           // No time beyond the add's own: the event was already there.
           EXPECT_EQ(sim::Board::active().now(), kIrq + kWrite);
           EXPECT_FALSE(best_effort_wfe_or_timeout(from_us_since_boot(900)));
         },
         true, false, 500 * kUs + kIrq},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, WfiWithMaskedInterruptsWakesButRunsNothingUntilRestored) {
  Script s;
  add_alarm_in_us(500, scripted_alarm, &s, false);
  const std::uint32_t saved = save_and_disable_interrupts();
  EXPECT_EQ(saved, 0u);
  // Already masked, so this returns 1. The restore below has to use the first value; passing this
  // one would leave interrupts off.
  EXPECT_EQ(save_and_disable_interrupts(), 1u);
  __wfi();
  // Exactly 500 us with no entry and exit cost, because the pending interrupt wakes the core
  // without running its handler.
  EXPECT_EQ(board.now(), 500 * kUs);
  EXPECT_TRUE(s.started.empty());
  restore_interrupts(saved);
  // The handler runs inside the restore, still at 500 us.
  EXPECT_EQ(s.started, (std::vector<std::uint64_t>{500}));
}

TEST_F(BoardTest, WfiWithNothingToComeAndNoEndStops) {
  // With no alarm, no raised line and no deadline, time has nothing to move to, so the wait panics
  // instead of hanging the test.
  EXPECT_NE(panic_text([] { __wfi(); }).find("waits for ever"), std::string::npos);
}

TEST_F(BoardTest, WfiEndsAtTheDeadline) {
  board.set_deadline(3 * kMs);
  // Reaching the deadline ends the run by an exception, with the clock standing exactly on it.
  EXPECT_THROW(__wfi(), sim::RunEnd);
  EXPECT_EQ(board.now(), 3 * kMs);
}

// Volatile because it changes from inside an interrupt, so the loop has to read it afresh each
// time round.
volatile bool g_flag = false;

std::int64_t set_flag(alarm_id_t, void *) {
  g_flag = true;
  return 0;
}

// The loop a new user writes to wait for an interrupt's flag: it sees time pass.
TEST_F(BoardTest, TightLoopWaitingOnAnAlarmsFlagSeesItSet) {
  g_flag = false;
  add_alarm_in_ms(3, set_flag, nullptr, false);
  while (!g_flag) tight_loop_contents();
  EXPECT_GE(board.now(), 3 * kMs);
  // At most one handler run and one poll late: the loop leaves on its first look after the flag is
  // set.
  EXPECT_LE(board.now(), 3 * kMs + sim::Board::kIrqEntryExitNs + sim::Board::kPollCallNs);
}

// ---- clocks

TEST(Clocks, BootFrequenciesAndTheOneSystemClock) {
  sim::Board board;
  EXPECT_EQ(clock_get_hz(clk_sys), 150'000'000u);
  EXPECT_EQ(clock_get_hz(clk_peri), 150'000'000u);
  EXPECT_EQ(clock_get_hz(clk_usb), 48'000'000u);
  EXPECT_EQ(clock_get_hz(clk_ref), 12'000'000u);
  // Asking for the 150 MHz already running succeeds. For another frequency the second argument
  // decides: false gives a false result, true makes it a panic.
  EXPECT_TRUE(set_sys_clock_khz(150'000, true));
  EXPECT_FALSE(set_sys_clock_khz(133'000, false));
  EXPECT_NE(panic_text([] { set_sys_clock_khz(200'000, true); }).find("150,000 kHz"),
            std::string::npos);
}

}  // namespace
