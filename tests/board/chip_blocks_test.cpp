// The reset, clock and power blocks acting on the others, through their registers: RESETS and
// TICKS on the timers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/resets.h"
#include "board/ticks.h"
#include "board/timer.h"
#include "chip_rig.h"
#include "sdk_start_up.h"

namespace {

using namespace regsteps;
namespace rr = sim::resets_reg;
namespace tr = sim::timer_reg;
namespace kr = sim::ticks_reg;
using sim::TickGen;
using namespace chiprig;

// What the SDK's early resets leave out of reset: all but what needs the clocks set up.
constexpr std::uint32_t kOutOfReset = rr::kAll & ~(rr::kHstx | rr::kAdc | rr::kSpi0 | rr::kSpi1 |
                                                   rr::kUart0 | rr::kUart1 | rr::kUsbctrl);

// The SDK's early resets, then its clocks' start-up (which ends at kStableNs) and its ticks.
std::vector<Step> sdk_start_up() {
  // The first write puts both timers into reset and the second lets them go, so their counts start
  // again from zero. USBCTRL is in neither write and keeps the state it had; HSTX, ADC, the SPIs
  // and the UARTs are set but not cleared, so they stay held.
  std::vector<Step> s{
      wr(rr::kReset | kSet,
         ~(rr::kIoQspi | rr::kPadsQspi | rr::kPllUsb | rr::kUsbctrl | rr::kSyscfg | rr::kPllSys),
         kResets),
      wr(rr::kReset | kClr, kOutOfReset, kResets)};
  sdkstartup::append(s, sdkstartup::runtime_init_clocks(kOutOfReset));
  // TIMER0 is out of reset but has no tick yet, so it must still read 0 although the clocks'
  // start-up has moved time on to kStableNs.
  sdkstartup::append(s, {rd(tr::kTimerawl, 0, kTimer0)});
  // The ticks come last because the counts move only from here: a case can expect 1 at kStableNs +
  // 1000 ns and 5000 at kStableNs + 5,000,000 ns.
  sdkstartup::append(s, sdkstartup::start_all_ticks());
  return s;
}

// Takes a by value so that the copy can grow and be returned, which lets a case build its list
// inside the table below. Times given to at() are absolute, so those in b have to lie past the
// moment a ends.
std::vector<Step> then(std::vector<Step> a, const std::vector<Step> &b) {
  sdkstartup::append(a, b);
  return a;
}

struct ChipCase {
  const char *name;
  std::vector<Step> steps;
};

class ChipBlocksActOnEachOther : public ::testing::TestWithParam<ChipCase> {};

TEST_P(ChipBlocksActOnEachOther, AsOnTheChip) {
  // A rig of its own starts each case at time zero with timers that no write has reset, so
  // at(5000) is 5 us after power-on and reads as a count of 5.
  Rig rig;
  rig.run(GetParam().steps);
}

// A released timer counts on its generator's edges, not from its release. With TIMER1's tick
// started at 0 and the release at 7200 ns, the count is still 0 at 7999 and 1 at 8000; an alarm at
// 3 then fires at 10,000. A timer never reset needs no tick to count, but clearing its reset bit
// while its generator is off stops it where it stands, at 4 in the last case.
INSTANTIATE_TEST_SUITE_P(
    Chip, ChipBlocksActOnEachOther,
    ::testing::ValuesIn(std::vector<ChipCase>{
        {"TimersCountFromPowerOnUntilReset",
         {at(5000), rd(tr::kTimerawl, 5, kTimer0), rd(tr::kTimerawl, 5, kTimer1)}},
        {"ResetClearsAndHoldsATimer",
         {wr(tr::kInte, 1, kTimer0), wr(tr::kAlarm0, 9, kTimer0), at(3000),
          wr(rr::kReset | kSet, rr::kTimer0, kResets), rd(tr::kTimerawl, 0, kTimer0),
          rd(tr::kArmed, 0, kTimer0), rd(tr::kInte, 0, kTimer0), at(10'000),
          rd(tr::kTimerawl, 0, kTimer0), rd(tr::kIntr, 0, kTimer0),
          rd(tr::kTimerawl, 10, kTimer1)}},
        {"ReleasedTimerCountsFromZero",
         {wr(kr::cycles(TickGen::Timer1), 11, kTicks),
          wr(kr::ctrl(TickGen::Timer1), kr::kEnable, kTicks), at(2500),
          wr(rr::kReset | kSet, rr::kTimer1, kResets), at(7200),
          wr(rr::kReset | kClr, rr::kTimer1, kResets), rd(tr::kTimerawl, 0, kTimer1), at(7999),
          rd(tr::kTimerawl, 0, kTimer1), at(8000), rd(tr::kTimerawl, 1, kTimer1),
          wr(tr::kAlarm0, 3, kTimer1), at(9999), rd(tr::kIntr, 0, kTimer1), at(10'000),
          rd(tr::kIntr, 1, kTimer1)}},
        {"ReleasedTimerWaitsForItsTick",
         {at(2000), wr(rr::kReset | kSet, rr::kTimer0, kResets),
          wr(rr::kReset | kClr, rr::kTimer0, kResets), at(10'000), rd(tr::kTimerawl, 0, kTimer0),
          wr(kr::cycles(TickGen::Timer0), 11, kTicks),
          wr(kr::ctrl(TickGen::Timer0), kr::kEnable, kTicks), at(10'999),
          rd(tr::kTimerawl, 0, kTimer0), at(11'000), rd(tr::kTimerawl, 1, kTimer0),
          rd(tr::kTimerawl, 11, kTimer1)}},
        {"ATimersTickStoppedHoldsItAndRestartedGoesOn",
         {wr(kr::cycles(TickGen::Timer1), 11, kTicks),
          wr(kr::ctrl(TickGen::Timer1), kr::kEnable, kTicks),
          wr(rr::kReset | kSet, rr::kTimer1, kResets), wr(rr::kReset | kClr, rr::kTimer1, kResets),
          at(3000), rd(tr::kTimerawl, 3, kTimer1),
          wr(kr::ctrl(TickGen::Timer1) | kClr, kr::kEnable, kTicks), at(9000),
          rd(tr::kTimerawl, 3, kTimer1), wr(kr::ctrl(TickGen::Timer1), kr::kEnable, kTicks),
          at(10'000), rd(tr::kTimerawl, 4, kTimer1)}},
        {"TheSdkStartUpCountsFromItsTicks",
         then(sdk_start_up(),
              {rd(tr::kTimerawl, 0, kTimer0), rd(tr::kTimerawl, 0, kTimer1),
               at(sdkstartup::kStableNs + 1000), rd(tr::kTimerawl, 1, kTimer0),
               at(sdkstartup::kStableNs + 5'000'000), rd(tr::kTimerawl, 5000, kTimer1)})},
        {"OtherBlocksResetsLeaveTheTimersAlone",
         {at(4000), wr(rr::kReset | kSet, rr::kAll & ~(rr::kTimer0 | rr::kTimer1), kResets),
          wr(rr::kReset | kClr, rr::kAll & ~(rr::kTimer0 | rr::kTimer1), kResets), at(6000),
          rd(tr::kTimerawl, 6, kTimer0), rd(tr::kTimerawl, 6, kTimer1)}},
        {"ReleasedWithoutItsTickAHeldTimerStops",
         {at(4000), wr(rr::kReset | kClr, rr::kAll, kResets), at(6000),
          rd(tr::kTimerawl, 4, kTimer0), rd(tr::kTimerawl, 4, kTimer1)}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace

namespace {

using namespace regsteps;
using chiprig::kTicks;
using sim::TickGen;
namespace kr = sim::ticks_reg;

TEST(ChipBlocksCoreTicks, TheCoresGeneratorsAreToldAndTheOthersAreNot) {
  chiprig::Rig rig;
  std::vector<TickGen> heard;
  // Installed before the generators start, or the first three notices would be missed. It holds
  // heard by reference, so heard must live as long as steps are run.
  rig.chip.set_core_tick_listener([&](TickGen g) { heard.push_back(g); });
  rig.run(sdkstartup::start_all_ticks(11));  // clk_ref from the ring oscillator: 11 MHz
  // Continues on the same rig, so PROC0 is already running: a new cycle count alone is reported.
  // Stopping TIMER1 must add nothing.
  rig.run({wr(kr::cycles(TickGen::Proc0), 22, kTicks),
           wr(kr::ctrl(TickGen::Timer1) | kClr, kr::kEnable, kTicks)});
  EXPECT_EQ(heard,
            (std::vector<TickGen>{TickGen::Proc0, TickGen::Proc1, TickGen::Riscv, TickGen::Proc0}));
}

}  // namespace
