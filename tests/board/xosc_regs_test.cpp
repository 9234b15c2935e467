// XOSC through its register face: the enable codes, the start-up delay before STABLE (and before
// the clocks see the crystal), BADWRITE, and COUNT at the crystal's rate.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/xosc.h"
#include "chip_rig.h"
#include "sdk_start_up.h"

namespace {

using namespace regsteps;
using namespace chiprig;
using namespace sim::xosc_reg;
using sdkstartup::kStableNs;
using sim::Clk;

constexpr std::uint32_t kOn = kEnableCode << kEnableShift | kFreqRange1To15MHz;
constexpr std::uint32_t kOff = kDisableCode << kEnableShift | kFreqRange1To15MHz;

struct XoscCase {
  const char *name;
  std::vector<Step> steps;
  std::vector<Hz> hz;  // after the steps; clk_ref here runs from the crystal once it can
};

class XoscRegisters : public ::testing::TestWithParam<XoscCase> {};

TEST_P(XoscRegisters, BehaveAsDocumented) {
  Rig rig;
  rig.run({wr(sim::clocks_reg::ctrl(Clk::Ref), 2, kClocks)});
  rig.run(GetParam().steps);
  rig.expect(GetParam().hz);
}

INSTANTIATE_TEST_SUITE_P(
    Xosc, XoscRegisters,
    ::testing::ValuesIn(std::vector<XoscCase>{
        {"OffAtPowerOn",
         {rd(kCtrl, 0, kXosc), rd(kStatus, 0, kXosc), rd(kStartup, 0, kXosc), rd(kCount, 0, kXosc),
          at(1'000'000), rd(kStatus, 0, kXosc)},
         {{Clk::Ref, sim::Clocks::kRoscHz}}},
        {"StableAfterTheSdksStartUpDelay",
         {wr(kCtrl, kFreqRange1To15MHz, kXosc), rd(kStatus, kBadwrite, kXosc),
          wr(kStartup, sdkstartup::kStartupDelay, kXosc),
          wr(kCtrl | regsteps::kSet, kEnableCode << kEnableShift, kXosc), rd(kCtrl, kOn, kXosc),
          rd(kStatus, kBadwrite | kEnabled, kXosc), at(kStableNs - 1),
          rd(kStatus, kBadwrite | kEnabled, kXosc), at(kStableNs),
          rd(kStatus, kStable | kBadwrite | kEnabled, kXosc)},
         {{Clk::Ref, 12'000'000}}},
        {"X4QuadruplesTheDelay",
         {wr(kStartup, 1 | kStartupX4, kXosc), rd(kStartup, 1 | kStartupX4, kXosc),
          wr(kCtrl, kOn, kXosc), at(85'333), rd(kStatus, kEnabled, kXosc), at(85'334),
          rd(kStatus, kStable | kEnabled, kXosc)},
         {{Clk::Ref, 12'000'000}}},
        {"DisablingDropsStableAtOnceAndEnablingWaitsAgain",
         {wr(kStartup, 1, kXosc), wr(kCtrl, kOn, kXosc), at(30'000), wr(kCtrl, kOff, kXosc),
          rd(kStatus, 0, kXosc), wr(kCtrl, kOn, kXosc), at(51'333), rd(kStatus, kEnabled, kXosc),
          at(51'334), rd(kStatus, kStable | kEnabled, kXosc)},
         {{Clk::Ref, 12'000'000}}},
        {"DisabledCrystalStopsClkRef",
         {wr(kCtrl, kOn, kXosc), rd(kStatus, kStable | kEnabled, kXosc), wr(kCtrl, kOff, kXosc)},
         {{Clk::Ref, 0}, {Clk::Sys, sim::Clocks::kRoscHz}}},
        {"InvalidCodesAreKeptOutAndBadwriteClearsByWritingOne",
         {wr(kCtrl, 0xfabaa1, kXosc), rd(kStatus, kStable | kEnabled | 1, kXosc),
          wr(kCtrl, 0x123aa7, kXosc), rd(kStatus, kStable | kBadwrite | kEnabled | 1, kXosc),
          rd(kCtrl, 0x123aa7, kXosc), wr(kStatus, 0, kXosc),
          rd(kStatus, kStable | kBadwrite | kEnabled | 1, kXosc), wr(kStatus, kBadwrite, kXosc),
          rd(kStatus, kStable | kEnabled | 1, kXosc)},
         {{Clk::Ref, 12'000'000}}},
        {"CountRunsAtTheCrystalsRateFromFour",
         {wr(kCtrl, kOn, kXosc), wr(kCount, 100, kXosc), rd(kCount, 1, kXosc), at(8333),
          rd(kCount, 1, kXosc), at(8334), rd(kCount, 0, kXosc), wr(kCount, 1, kXosc),
          at(8334 + 333), rd(kCount, 1, kXosc), at(8334 + 334), rd(kCount, 0, kXosc),
          wr(kCount, 0, kXosc), rd(kCount, 0, kXosc)},
         {{Clk::Ref, 12'000'000}}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

class XoscUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(XoscUnmodelled, Throws) {
  Rig rig;
  EXPECT_STREQ(rig.chip.xosc().name(), "XOSC");
  expect_unmodelled(rig.chip.xosc(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Xosc, XoscUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"DormantRead", kDormant, false, 0, "DORMANT"},
                             {"Dormant", kDormant, true, 0x636f6d61, "DORMANT"},
                             {"CountWithoutTheCrystal", kCount, true, 50, "COUNT"},
                             {"PastCount", 0x14, false, 0, "+0x014"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
