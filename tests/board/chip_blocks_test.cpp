// The reset, clock and power blocks acting on the others, through their registers: RESETS on
// the timers.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/resets.h"
#include "board/timer.h"
#include "chip_rig.h"

namespace {

using namespace regsteps;
namespace rr = sim::resets_reg;
namespace tr = sim::timer_reg;

using namespace chiprig;

struct ChipCase {
  const char *name;
  std::vector<Step> steps;
};

class ChipBlocksActOnEachOther : public ::testing::TestWithParam<ChipCase> {};

TEST_P(ChipBlocksActOnEachOther, AsOnTheChip) {
  Rig rig;
  rig.run(GetParam().steps);
}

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
         {at(2500), wr(rr::kReset | kSet, rr::kTimer1, kResets), at(7200),
          wr(rr::kReset | kClr, rr::kTimer1, kResets), rd(tr::kTimerawl, 0, kTimer1), at(7999),
          rd(tr::kTimerawl, 0, kTimer1), at(8000), rd(tr::kTimerawl, 1, kTimer1),
          wr(tr::kAlarm0, 3, kTimer1), at(9999), rd(tr::kIntr, 0, kTimer1), at(10'000),
          rd(tr::kIntr, 1, kTimer1)}},
        {"OtherBlocksResetsLeaveTheTimersAlone",
         {at(4000), wr(rr::kReset | kSet, rr::kAll & ~(rr::kTimer0 | rr::kTimer1), kResets),
          wr(rr::kReset | kClr, rr::kAll, kResets), at(6000), rd(tr::kTimerawl, 6, kTimer0)}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
