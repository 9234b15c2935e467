// TICKS through its register face: the generators as start_all_ticks starts them, COUNT between
// ticks, and the timers' generators held to a tick a microsecond.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/ticks.h"
#include "chip_rig.h"
#include "sdk_start_up.h"

namespace {

using namespace regsteps;
using namespace chiprig;
using namespace sim::ticks_reg;
using sdkstartup::kStableNs;
using sim::TickGen;

// Plays steps on a simulated chip and checks what the tick generators read back as its time moves
// on. A case may first run the SDK's clock start-up, and with_ticks puts start_all_ticks ahead of
// the case's own steps, whose times are then offsets from T. A second suite brings the chip into
// some state and expects one further access to be refused.
constexpr sim::Time T = kStableNs;  // when the start-up is done

struct TicksCase {
  const char *name;
  // Without the start-up the chip stays on its power-on clocks, which is why the ring oscillator
  // case sets 11 cycles for a microsecond where the started chip uses 12.
  bool start_up;
  std::vector<Step> steps;
};

class TicksRegisters : public ::testing::TestWithParam<TicksCase> {};

TEST_P(TicksRegisters, BehaveAsDocumented) {
  Rig rig;
  if (GetParam().start_up) rig.run(sdkstartup::runtime_init_clocks());
  rig.run(GetParam().steps);
}

std::vector<Step> with_ticks(std::vector<Step> more) {
  std::vector<Step> s = sdkstartup::start_all_ticks();
  // The case's steps go after the start, so they find the generators already running.
  sdkstartup::append(s, more);
  return s;
}

// clk_ref runs at 12 MHz after the start-up, so a cycle lasts 83.3 ns. At T + 83 none has passed
// and COUNT is still 12, at T + 84 it is 11, at T + 500 six are gone, and at T + 1000 it starts
// again from 12. With 300 cycles a tick takes 25 us: COUNT is 1 just before T + 25'000, reloads to
// 300 there, and a microsecond later has lost 12.
INSTANTIATE_TEST_SUITE_P(
    Ticks, TicksRegisters,
    ::testing::ValuesIn(std::vector<TicksCase>{
        {"StoppedAtPowerOn",
         false,
         {rd(ctrl(TickGen::Proc0), 0, kTicks), rd(cycles(TickGen::Timer1), 0, kTicks),
          rd(count(TickGen::Watchdog), 0, kTicks), rd(ctrl(TickGen::Riscv), 0, kTicks)}},
        {"StartAllTicksRunsEveryGenerator", true,
         with_ticks({rd(ctrl(TickGen::Proc0), kEnable | kRunning, kTicks),
                     rd(ctrl(TickGen::Proc1), kEnable | kRunning, kTicks),
                     rd(ctrl(TickGen::Timer0), kEnable | kRunning, kTicks),
                     rd(ctrl(TickGen::Timer1), kEnable | kRunning, kTicks),
                     rd(ctrl(TickGen::Watchdog), kEnable | kRunning, kTicks),
                     rd(ctrl(TickGen::Riscv), kEnable | kRunning, kTicks),
                     rd(cycles(TickGen::Riscv), 12, kTicks)})},
        {"CountIsTheClkRefCyclesToTheNextTick", true,
         with_ticks({rd(count(TickGen::Timer0), 12, kTicks), at(T + 83),
                     rd(count(TickGen::Timer0), 12, kTicks), at(T + 84),
                     rd(count(TickGen::Timer0), 11, kTicks), at(T + 500),
                     rd(count(TickGen::Proc0), 6, kTicks), at(T + 999),
                     rd(count(TickGen::Proc0), 1, kTicks), at(T + 1000),
                     rd(count(TickGen::Proc0), 12, kTicks)})},
        {"StoppedGeneratorKeepsItsCycles", true,
         with_ticks({wr(ctrl(TickGen::Proc1) | kClr, kEnable, kTicks),
                     rd(ctrl(TickGen::Proc1), 0, kTicks), rd(cycles(TickGen::Proc1), 12, kTicks),
                     rd(count(TickGen::Proc1), 0, kTicks),
                     rd(ctrl(TickGen::Proc0), kEnable | kRunning, kTicks)})},
        {"CyclesKeepsNineBitsAndCountIsReadOnly",
         false,
         {wr(cycles(TickGen::Riscv), 0xffff, kTicks), rd(cycles(TickGen::Riscv), 0x1ff, kTicks),
          wr(count(TickGen::Riscv), 5, kTicks), rd(count(TickGen::Riscv), 0, kTicks)}},
        {"TimersGeneratorsRunAtOneTickAMicrosecondOfTheRingOscillator",
         false,
         {wr(cycles(TickGen::Timer1), 11, kTicks), wr(ctrl(TickGen::Timer1), kEnable, kTicks),
          rd(ctrl(TickGen::Timer1), kEnable | kRunning, kTicks),
          wr(cycles(TickGen::Proc0), 5, kTicks), wr(ctrl(TickGen::Proc0), kEnable, kTicks)}},
        {"AGeneratorNotForATimerRunsAtAnyRate", true,
         with_ticks({wr(cycles(TickGen::Watchdog), 300, kTicks), at(T + 24'999),
                     rd(count(TickGen::Watchdog), 1, kTicks), at(T + 25'000),
                     rd(count(TickGen::Watchdog), 300, kTicks), at(T + 26'000),
                     rd(count(TickGen::Watchdog), 300 - 12, kTicks)})},
    }),
    [](const auto &info) { return std::string(info.param.name); });

struct RefusedCase {
  const char *name;
  // These steps must all succeed; the access in refused is the one that has to throw.
  std::vector<Step> before;
  UnmodelledCase refused;
};

class TicksUnmodelled : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(TicksUnmodelled, Throws) {
  Rig rig;
  EXPECT_STREQ(rig.chip.ticks().name(), "TICKS");
  // Clocks come first here for every case, so that 12 cycles are a microsecond when the refused
  // access is judged.
  rig.run(sdkstartup::runtime_init_clocks());
  rig.run(GetParam().before);
  expect_unmodelled(rig.chip.ticks(), GetParam().refused);
}

// 24 cycles at 12 MHz are 2 us: writing them to a stopped timer generator is accepted, and
// enabling it is what throws. Once the generator runs, the CYCLES write itself throws. With CYCLES
// still 0 the enable is refused too, even through the set alias. Six generators of three 4-byte
// registers take 0x48 bytes, so 0x48 is the first offset past them.
INSTANTIATE_TEST_SUITE_P(Ticks, TicksUnmodelled,
                         ::testing::ValuesIn(std::vector<RefusedCase>{
                             {"TimerTicksAtTwoMicroseconds",
                              {wr(cycles(TickGen::Timer0), 24, kTicks)},
                              {"", ctrl(TickGen::Timer0), true, kEnable, "TIMER0_CTRL"}},
                             {"TimerTicksRetimedWhileRunning",
                              sdkstartup::start_all_ticks(),
                              {"", cycles(TickGen::Timer1), true, 6, "TIMER1_CYCLES"}},
                             {"TimerTicksWithoutCycles",
                              {},
                              {"", ctrl(TickGen::Timer1) | kSet, true, kEnable, "TIMER1_CTRL"}},
                             {"PastRiscv", {}, {"", 0x48, false, 0, "+0x048"}},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
