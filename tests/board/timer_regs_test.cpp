// TIMER0 and TIMER1 through their register face: the counter and its latch, pause and source, the
// alarms, and the interrupt registers and lines, as the RP2350's registers document them.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/timer.h"
#include "hardware/irq.h"
#include "support.h"

namespace {

using namespace sim::timer_reg;
using boardtest::BoardTest;
using boardtest::kMs;
using sim::Time;

constexpr std::uint32_t kXor = 0x1000, kSet = 0x2000, kClr = 0x3000;
constexpr std::uint32_t kAlarm1 = kAlarm0 + 4, kAlarm2 = kAlarm0 + 8, kAlarm3 = kAlarm0 + 12;
constexpr std::uint64_t kWrapUs = std::uint64_t{1} << 32;

// One step of a case: time moves to x ns; register x (its alias included) is written y, or
// reads y; interrupt line x is pending (y 1) or not (y 0); or a handler of line x returns (it
// was taken, clearing the pending bit, and the level may raise it again).
struct Step {
  enum Op { At, Write, Read, Pending, Returns } op;
  std::uint64_t x;
  std::uint32_t y;
};

Step at(Time t) {
  return {Step::At, t, 0};
}
Step wr(std::uint32_t offset, std::uint32_t v) {
  return {Step::Write, offset, v};
}
Step rd(std::uint32_t offset, std::uint32_t v) {
  return {Step::Read, offset, v};
}
Step pending(unsigned line, bool is) {
  return {Step::Pending, line, is ? 1u : 0u};
}
Step returns(unsigned line) {
  return {Step::Returns, line, 0};
}

struct RegCase {
  const char *name;
  unsigned timer;  // 0 or 1
  std::vector<Step> steps;
};

// One timer on its own clock, interrupt lines and scheduler, time moved as the board moves it:
// from event to event.
struct TimerBlock {
  explicit TimerBlock(unsigned index) : timer(index, clock, irqs) { timer.attach(scheduler); }

  void to(Time t) {
    while (scheduler.next() <= t) {
      clock.move_to(scheduler.next());
      scheduler.run_due(clock.now());
    }
    clock.move_to(t);
  }

  sim::Clock clock;
  sim::Interrupts irqs;
  sim::Scheduler scheduler;
  sim::Timer timer;
};

class TimerRegisters : public ::testing::TestWithParam<RegCase> {};

TEST_P(TimerRegisters, BehaveAsDocumented) {
  const RegCase &c = GetParam();
  TimerBlock b(c.timer);
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    const Step &s = c.steps[i];
    const auto offset = static_cast<std::uint32_t>(s.x);
    switch (s.op) {
      case Step::At:
        b.to(s.x);
        break;
      case Step::Write:
        b.timer.write(offset, s.y);
        break;
      case Step::Read:
        EXPECT_EQ(b.timer.read(offset), s.y)
            << "step " << i << ": read of 0x" << std::hex << offset;
        break;
      case Step::Pending:
        EXPECT_EQ(b.irqs.pending(offset), s.y != 0) << "step " << i << ": line " << offset;
        break;
      case Step::Returns:
        b.irqs.clear(offset);
        b.timer.reassert_irqs();
        break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Timer, TimerRegisters,
    ::testing::ValuesIn(std::vector<RegCase>{
        // ---- the counter
        {"CountsTheMicrosecondTick",
         0,
         {rd(kTimerawl, 0), at(999), rd(kTimerawl, 0), at(1000), rd(kTimerawl, 1), at(5'000'500),
          rd(kTimerawl, 5000), rd(kTimerawh, 0)}},
        {"TimeWriteWaitsForTheHighWord",
         0,
         {wr(kTimelw, 0xffff'fffe), rd(kTimerawl, 0), wr(kTimehw, 1), rd(kTimerawh, 1),
          rd(kTimerawl, 0xffff'fffe), at(2000), rd(kTimerawh, 2), rd(kTimerawl, 0), rd(kTimehw, 0),
          rd(kTimelw, 0)}},
        {"TimelrLatchesTheHighWordForOneTimehr",
         0,
         {wr(kTimelw, 0xffff'ffff), wr(kTimehw, 1), rd(kTimelr, 0xffff'ffff), at(1000),
          rd(kTimehr, 1), rd(kTimehr, 2), rd(kTimerawh, 2), rd(kTimelr, 0)}},
        {"PauseHoldsTheCountAndResumesOnTheTick",
         0,
         {at(3500), wr(kPause, 1), rd(kPause, 1), at(10'000), rd(kTimerawl, 3), wr(kPause, 0),
          at(10'999), rd(kTimerawl, 3), at(11'000), rd(kTimerawl, 4)}},
        {"SourceClkSysCountsSystemCycles",
         0,
         {wr(kSource, 1), rd(kSource, 1), at(20), rd(kTimerawl, 3), at(1000), rd(kTimerawl, 150),
          wr(kSource, 0), at(1999), rd(kTimerawl, 150), at(2000), rd(kTimerawl, 151)}},
        {"DbgpauseHoldsItsTwoBitsAndNeverPauses",
         0,
         {rd(kDbgpause, 6), wr(kDbgpause, 0), rd(kDbgpause, 0), wr(kDbgpause, 0xf),
          rd(kDbgpause, 6), at(5000), rd(kTimerawl, 5)}},
        {"ReadOnlyRegistersIgnoreWrites",
         0,
         {at(2000), wr(kTimerawl, 7), wr(kTimerawh, 7), wr(kTimelr, 7), wr(kTimehr, 7),
          wr(kInts, 7), rd(kTimerawl, 2), rd(kTimerawh, 0), rd(kInts, 0)}},
        {"LockedReadsUnlocked", 0, {rd(kLocked, 0), wr(kLocked, 0), rd(kLocked, 0)}},
        // ---- alarms
        {"AlarmFiresAtItsCountAndDisarms",
         0,
         {wr(kInte, 1), wr(kAlarm0, 5), rd(kArmed, 1), rd(kAlarm0, 5), at(4999), rd(kIntr, 0),
          pending(0, false), at(5000), rd(kIntr, 1), rd(kArmed, 0), rd(kInts, 1),
          pending(0, true)}},
        {"AlarmsMatchTheLowWordOnly",
         0,
         {wr(kTimelw, 0), wr(kTimehw, 1), wr(kAlarm1, 3), at(2999), rd(kIntr, 0), at(3000),
          rd(kIntr, 2), rd(kTimerawh, 1)}},
        {"AlarmAtTheCountFiresAtOnce", 0, {at(7000), wr(kAlarm2, 7), rd(kIntr, 4), rd(kArmed, 0)}},
        {"AlarmPassedWaitsForTheWrap",
         0,
         {at(5000), wr(kAlarm0, 4), at((kWrapUs + 3) * 1000), rd(kIntr, 0), rd(kArmed, 1),
          at((kWrapUs + 4) * 1000), rd(kIntr, 1)}},
        {"TimeWrittenOntoAnAlarmFiresIt",
         0,
         {wr(kAlarm0, 100), wr(kTimelw, 100), rd(kIntr, 0), wr(kTimehw, 0), rd(kIntr, 1),
          rd(kArmed, 0)}},
        {"PausedAlarmsWaitForTheCount",
         0,
         {wr(kAlarm0, 2), wr(kPause, 1), at(5000), rd(kIntr, 0), rd(kArmed, 1), wr(kPause, 0),
          at(6999), rd(kIntr, 0), at(7000), rd(kIntr, 1)}},
        {"ArmedWriteOneDisarms",
         0,
         {wr(kAlarm3, 10), wr(kAlarm1, 10), wr(kArmed, 8), rd(kArmed, 2), at(20'000),
          rd(kIntr, 2)}},
        {"AnyWriteArmsThroughItsAlias",
         0,
         {wr(kAlarm0, 5), at(5000), rd(kArmed, 0), wr(kAlarm0 | kXor, 0xff), rd(kAlarm0, 0xfa),
          rd(kArmed, 1), wr(kAlarm0 | kClr, 0xf0), rd(kAlarm0, 0x0a), rd(kArmed, 1)}},
        // ---- interrupts
        {"IntrClearsOnlyOnesWritten",
         0,
         {wr(kAlarm0, 1), wr(kAlarm1, 1), at(1000), rd(kIntr, 3), wr(kIntr, 1), rd(kIntr, 2),
          wr(kIntr | kClr, 2), rd(kIntr, 2), wr(kIntr | kSet, 2), rd(kIntr, 0)}},
        {"InteGatesIntsAndTheLine",
         0,
         {wr(kAlarm1, 2), at(2000), rd(kIntr, 2), rd(kInts, 0), pending(1, false), wr(kInte, 2),
          rd(kInts, 2), pending(1, true)}},
        {"IntfForcesWithoutIntr",
         0,
         {wr(kIntf | kSet, 4), rd(kIntf, 4), rd(kInts, 4), rd(kIntr, 0), pending(2, true),
          wr(kIntf | kClr, 4), rd(kIntf, 0), rd(kInts, 0)}},
        {"LineStaysAssertedUntilIntrIsCleared",
         0,
         {wr(kInte, 1), wr(kAlarm0, 1), at(1000), pending(0, true), returns(0), pending(0, true),
          wr(kIntr, 1), returns(0), pending(0, false)}},
        {"Timer1RaisesLinesFourToSeven",
         1,
         {wr(kInte, 9), wr(kAlarm3, 2), wr(kAlarm0, 2), at(2000), pending(7, true),
          pending(4, true), pending(3, false), pending(0, false)}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TimerBlock, NamesItselfAndRefusesWhatItDoesNotModel) {
  TimerBlock t0(0), t1(1);
  EXPECT_STREQ(t0.timer.name(), "TIMER0");
  EXPECT_STREQ(t1.timer.name(), "TIMER1");
  try {
    t1.timer.read(0x4c);
    FAIL() << "no register past INTS";
  } catch (const sim::UnmodelledAccess &u) {
    EXPECT_EQ(u.block, "TIMER1");
    EXPECT_EQ(u.reg, "+0x04c");
    EXPECT_FALSE(u.write);
  }
  // Locking its writes is not modelled: setting LOCKED ends in a clear refusal, not silence.
  try {
    t0.timer.write(kLocked | kSet, 1);
    FAIL() << "LOCKED set";
  } catch (const sim::UnmodelledAccess &u) {
    EXPECT_EQ(u.block, "TIMER0");
    EXPECT_EQ(u.reg, "LOCKED");
    EXPECT_TRUE(u.write);
  }
  EXPECT_EQ(t0.timer.read(kLocked), 0u);
}

// ---- on the board

std::vector<Time> g_runs;
bool g_clear = true;

void timer1_alarm2() {
  sim::Board &b = sim::Board::active();
  g_runs.push_back(b.now());
  if (g_clear) b.timer(1).write(kIntr, 1u << 2);
}

struct LevelCase {
  const char *name;
  bool handler_clears;
  std::size_t runs;  // until the run ends 1 us after the alarm
};

class TimerOnTheBoard : public BoardTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(TimerOnTheBoard, AlarmRunsItsHandlerUntilItsIntrIsCleared) {
  const LevelCase &c = GetParam();
  g_runs.clear();
  g_clear = c.handler_clears;
  irq_set_exclusive_handler(TIMER1_IRQ_2, timer1_alarm2);
  irq_set_enabled(TIMER1_IRQ_2, true);
  sim::Timer &t1 = board.timer(1);
  t1.write(kInte | kSet, 1u << 2);
  t1.write(kAlarm2, 1234);
  // A held level keeps the core in its handler: only the end of the run stops it.
  board.set_deadline(1235 * Time{1000});
  EXPECT_THROW(sleep_us(2000), sim::RunEnd);
  ASSERT_FALSE(g_runs.empty());
  EXPECT_EQ(g_runs.front(), 1234 * Time{1000});
  EXPECT_EQ(g_runs.size(), c.runs);
  EXPECT_EQ(t1.count(), 1235u) << "TIMER1 counts the board's microseconds too";
}

INSTANTIATE_TEST_SUITE_P(Level, TimerOnTheBoard,
                         ::testing::ValuesIn(std::vector<LevelCase>{
                             {"ClearedOnce", true, 1},
                             // Held: again after each return, every entry and exit apart.
                             {"HeldRunsBackToBack", false, 1000 / sim::Board::kIrqEntryExitNs + 1},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
