// PLL_SYS and PLL_USB through their register faces: lock once powered with the crystal running
// and the dividers in range, the output from REFDIV, FBDIV and the post dividers (seen through a
// GPOUT clock), reset through RESETS, and the refusals of what is not modelled.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/clocks.h"
#include "board/pll.h"
#include "board/resets.h"
#include "chip_rig.h"
#include "sdk_start_up.h"

namespace {

using namespace regsteps;
using namespace chiprig;
using namespace sim::pll_reg;
using sim::Clk;
namespace cr = sim::clocks_reg;
namespace rr = sim::resets_reg;

constexpr std::uint32_t kRun = kVcopd | kPd | kPostdivpd;  // cleared: running

struct PllCase {
  const char *name;
  unsigned pll;  // kPllSys or kPllUsb
  bool crystal;  // XOSC started first
  std::vector<Step> steps;
  std::uint64_t out_hz;  // the output after the steps
};

class PllRegisters : public ::testing::TestWithParam<PllCase> {};

TEST_P(PllRegisters, BehaveAsDocumented) {
  const PllCase &c = GetParam();
  Rig rig;
  // GPOUT0 shows the PLL's output: AUXSRC 0 is PLL_SYS, 3 PLL_USB.
  rig.run({wr(cr::ctrl(Clk::Gpout0), cr::kEnable | (c.pll == kPllSys ? 0u : 3u) << 5, kClocks)});
  if (c.crystal) rig.run(sdkstartup::xosc_init());
  rig.run(c.steps);
  rig.expect({{Clk::Gpout0, c.out_hz}});
}

INSTANTIATE_TEST_SUITE_P(
    Pll, PllRegisters,
    ::testing::ValuesIn(std::vector<PllCase>{
        {"ResetValues",
         kPllSys,
         true,
         {rd(kCs, 1, kPllSys), rd(kPwr, 0x2d, kPllSys), rd(kFbdivInt, 0, kPllSys),
          rd(kPrim, 0x77000, kPllSys), rd(kCs, 1, kPllUsb)},
         0},
        {"TheSdksSysPll", kPllSys, true, sdkstartup::pll_init(kPllSys, 125, 5, 2, rr::kPllSys),
         150'000'000},
        {"TheSdksUsbPll", kPllUsb, true, sdkstartup::pll_init(kPllUsb, 100, 5, 5, rr::kPllUsb),
         48'000'000},
        {"LocksOnceTheCrystalRuns",
         kPllUsb,
         false,
         {wr(kFbdivInt, 100, kPllUsb), wr(kPrim, 0x55000, kPllUsb), wr(kPwr | kClr, kRun, kPllUsb),
          rd(kCs, 1, kPllUsb), wr(0x0c, 1, kXosc), wr(0, 0xfabaa0, kXosc), at(21'333),
          rd(kCs, 1, kPllUsb), at(21'334), rd(kCs, kLock | 1, kPllUsb)},
         48'000'000},
        {"FeedbackDividerOutsideSixteenTo320DoesNotLock",
         kPllSys,
         true,
         {wr(kPwr | kClr, kRun, kPllSys), wr(kFbdivInt, 15, kPllSys), rd(kCs, 1, kPllSys),
          wr(kFbdivInt, 321, kPllSys), rd(kCs, 1, kPllSys), wr(kFbdivInt, 0xffff, kPllSys),
          rd(kFbdivInt, 0xfff, kPllSys), rd(kCs, 1, kPllSys), wr(kFbdivInt, 16, kPllSys),
          rd(kCs, kLock | 1, kPllSys)},
         12'000'000 * 16 / 49},
        {"ReferenceDividerAndPostDividers",
         kPllSys,
         true,
         {wr(kCs, 2, kPllSys), wr(kFbdivInt, 100, kPllSys), wr(kPrim, 0x32000, kPllSys),
          wr(kPwr, kDsmpd, kPllSys), rd(kCs, kLock | 2, kPllSys), rd(kPwr, kDsmpd, kPllSys)},
         100'000'000},
        {"PostDividersPoweredDownKeepTheLockNotTheOutput",
         kPllSys,
         true,
         {wr(kFbdivInt, 125, kPllSys), wr(kPwr, 0, kPllSys), wr(kPwr | kSet, kPostdivpd, kPllSys),
          rd(kCs, kLock | 1, kPllSys)},
         0},
        {"NoReferenceDividerNoLock",
         kPllSys,
         true,
         {wr(kFbdivInt, 125, kPllSys), wr(kPwr, 0, kPllSys), wr(kCs | kClr, 0x3f, kPllSys),
          rd(kCs, 0, kPllSys), wr(kCs | kClr, kLockN, kPllSys)},
         0},
        {"ResetsReturnsItToItsResetValues",
         kPllUsb,
         true,
         {wr(kFbdivInt, 100, kPllUsb), wr(kPwr, 0, kPllUsb), wr(kPrim, 0x11000, kPllUsb),
          rd(kCs, kLock | 1, kPllUsb), wr(rr::kReset | kSet, rr::kPllUsb, kResets),
          rd(kCs, 1, kPllUsb), rd(kPwr, 0x2d, kPllUsb), rd(kFbdivInt, 0, kPllUsb),
          rd(kPrim, 0x77000, kPllUsb), wr(rr::kReset | kClr, rr::kPllUsb, kResets)},
         0},
        {"AResetOfTheOtherLeavesItRunning",
         kPllSys,
         true,
         {wr(kFbdivInt, 125, kPllSys), wr(kPwr, 0, kPllSys), wr(kPrim, 0x52000, kPllSys),
          wr(rr::kReset | kSet, rr::kPllUsb, kResets)},
         150'000'000},
    }),
    [](const auto &info) { return std::string(info.param.name); });

class PllUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(PllUnmodelled, Throws) {
  Rig rig;
  EXPECT_STREQ(rig.chip.pll_sys().name(), "PLL_SYS");
  EXPECT_STREQ(rig.chip.pll_usb().name(), "PLL_USB");
  expect_unmodelled(rig.chip.pll_usb(), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Pll, PllUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"Bypass", kCs | kSet, true, kBypass, "CS"},
                             {"PostDivider1Zero", kPrim, true, 0x07000, "PRIM"},
                             {"PostDivider2Zero", kPrim | kClr, true, 0x07000, "PRIM"},
                             {"Intr", kIntr, false, 0, "INTR"},
                             {"Inte", kInte, true, 1, "INTE"},
                             {"PastInts", 0x20, false, 0, "+0x020"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
