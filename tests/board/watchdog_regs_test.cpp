// WATCHDOG through its register face: the scratch registers, the counter going down at the
// watchdog's tick, and the two reboots that end the run (CTRL.TRIGGER, the counter at 0).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/psm.h"
#include "board/run_end.h"
#include "board/ticks.h"
#include "board/watchdog.h"
#include "chip_rig.h"
#include "sdk_start_up.h"

namespace {

using namespace regsteps;
using namespace chiprig;
using namespace sim::watchdog_reg;
using sdkstartup::kStableNs;
namespace tr = sim::ticks_reg;

constexpr sim::Time T = kStableNs;  // when the start-up and the ticks are done
constexpr std::uint32_t kScratch4 = kScratch0 + 16, kScratch7 = kScratch0 + 28;
constexpr std::uint32_t kPaused = kPauseBits;  // CTRL's reset value

// The start-up, the ticks started, then the case's steps.
void start(Rig &rig) {
  rig.run(sdkstartup::runtime_init_clocks());
  rig.run(sdkstartup::start_all_ticks());
}

// What _watchdog_enable(delay_ms, pause) writes, watchdog_enable's magic first.
std::vector<Step> enable(std::uint32_t delay_ms, bool pause) {
  namespace pr = sim::psm_reg;
  std::vector<Step> s{wr(kScratch4, 0x6ab73121, kWatchdog), wr(kCtrl | kClr, kEnable, kWatchdog),
                      wr(pr::kWdsel | kSet, pr::kAll & ~(pr::kRosc | pr::kXosc), kPsm),
                      wr(kCtrl | (pause ? kSet : kClr), kPauseBits, kWatchdog)};
  if (delay_ms == 0) {
    s.push_back(wr(kCtrl | kSet, kTrigger, kWatchdog));
  } else {
    s.push_back(wr(kLoad, delay_ms * 1000, kWatchdog));
    s.push_back(wr(kCtrl | kSet, kEnable, kWatchdog));
  }
  return s;
}

struct WatchdogCase {
  const char *name;
  std::vector<Step> steps;
};

class WatchdogRegisters : public ::testing::TestWithParam<WatchdogCase> {};

TEST_P(WatchdogRegisters, BehaveAsDocumented) {
  Rig rig;
  start(rig);
  rig.run(GetParam().steps);
}

std::vector<Step> then(std::vector<Step> a, const std::vector<Step> &b) {
  sdkstartup::append(a, b);
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Watchdog, WatchdogRegisters,
    ::testing::ValuesIn(std::vector<WatchdogCase>{
        {"ResetValues",
         {rd(kCtrl, kPaused, kWatchdog), rd(kLoad, 0, kWatchdog), rd(kReason, 0, kWatchdog),
          rd(kScratch0, 0, kWatchdog), rd(kScratch7, 0, kWatchdog)}},
        {"ScratchRegistersKeepWhatIsWritten",
         {wr(kScratch0, 0xdeadbeef, kWatchdog), wr(kScratch7, 0x12345678, kWatchdog),
          wr(kScratch7 | kXor, 0xff, kWatchdog), wr(kScratch0 | kClr, 0xffff, kWatchdog),
          rd(kScratch0, 0xdead0000, kWatchdog), rd(kScratch7, 0x12345687, kWatchdog),
          rd(kScratch4, 0, kWatchdog)}},
        {"CountsDownAMicrosecondATick",
         then(enable(5, false),
              {rd(kCtrl, kEnable | 5000, kWatchdog), rd(kScratch4, 0x6ab73121, kWatchdog),
               at(T + 999), rd(kCtrl, kEnable | 5000, kWatchdog), at(T + 1000),
               rd(kCtrl, kEnable | 4999, kWatchdog), at(T + 2'500'000),
               rd(kCtrl, kEnable | 2500, kWatchdog), rd(kLoad, 0, kWatchdog)})},
        {"DisabledHoldsTheCount",
         then(enable(2, true),
              {at(T + 500'000), wr(kCtrl | kClr, kEnable, kWatchdog),
               rd(kCtrl, kPaused | 1500, kWatchdog), at(T + 1'900'000),
               rd(kCtrl, kPaused | 1500, kWatchdog), wr(kCtrl | kSet, kEnable, kWatchdog),
               at(T + 2'900'000), rd(kCtrl, kEnable | kPaused | 500, kWatchdog)})},
        {"UpdateReloads",
         then(enable(1, false),
              {at(T + 900'000), wr(kLoad, 1000, kWatchdog), at(T + 1'800'000),
               rd(kCtrl, kEnable | 100, kWatchdog), wr(kLoad, 0xffffffff, kWatchdog),
               rd(kCtrl, kEnable | 0xffffff, kWatchdog)})},
        {"TheWatchdogTickSetsTheRate",
         then(enable(10, false), {wr(tr::cycles(sim::TickGen::Watchdog), 24, kTicks),
                                  at(T + 1'000'000), rd(kCtrl, kEnable | 9500, kWatchdog),
                                  wr(tr::ctrl(sim::TickGen::Watchdog), 0, kTicks),
                                  at(T + 5'000'000), rd(kCtrl, kEnable | 9500, kWatchdog)})},
        {"TriggerThroughTheClearAliasDoesNothing",
         {wr(kCtrl | kClr, kTrigger, kWatchdog), rd(kCtrl, kPaused, kWatchdog)}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// The last step ends the run with a chip reset, at the time given.
struct RebootCase {
  const char *name;
  std::vector<Step> steps;
  Step last;
  sim::Time at;
  const char *cause;
};

class WatchdogReboots : public ::testing::TestWithParam<RebootCase> {};

TEST_P(WatchdogReboots, EndTheRun) {
  const RebootCase &c = GetParam();
  Rig rig;
  start(rig);
  rig.run(c.steps);
  try {
    rig.run({c.last});
    FAIL() << "no reset";
  } catch (const sim::ChipReset &r) {
    EXPECT_EQ(r.cause, c.cause);
    EXPECT_EQ(rig.time.clock.now(), c.at);
  }
}

constexpr const char *kTriggered = "the watchdog was triggered (CTRL.TRIGGER)";
constexpr const char *kCountedOut = "the watchdog's counter reached 0";

INSTANTIATE_TEST_SUITE_P(
    Watchdog, WatchdogReboots,
    ::testing::ValuesIn(std::vector<RebootCase>{
        {"RebootAtOnce",
         {wr(kScratch4, 0, kWatchdog), wr(kCtrl | kClr, kEnable, kWatchdog),
          wr(kCtrl | kClr, kPauseBits, kWatchdog)},
         wr(kCtrl | kSet, kTrigger, kWatchdog),
         T,
         kTriggered},
        {"EnableWithNoDelayTriggers", {at(T + 7)}, enable(0, true).back(), T + 7, kTriggered},
        {"CounterReachesZero",
         then(enable(3, false), {at(T + 2'999'999), rd(kCtrl, kEnable | 1, kWatchdog)}),
         at(T + 10'000'000), T + 3'000'000, kCountedOut},
        {"EnabledWithTheCounterAtZero", {}, wr(kCtrl | kSet, kEnable, kWatchdog), T, kCountedOut},
        {"LoadingZeroWhileEnabled", enable(3, false), wr(kLoad, 0, kWatchdog), T, kCountedOut},
    }),
    [](const auto &info) { return std::string(info.param.name); });

class WatchdogUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(WatchdogUnmodelled, Throws) {
  Rig rig;
  EXPECT_STREQ(rig.chip.watchdog().name(), "WATCHDOG");
  expect_unmodelled(rig.chip.watchdog(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Watchdog, WatchdogUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"PastScratch7", 0x2c, false, 0, "+0x02c"},
                             {"WritePastScratch7", 0x30, true, 1, "+0x030"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
