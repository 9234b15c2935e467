// CLOCKS through its register face, with the oscillators and PLLs that feed it: the SDK's
// start-up giving its exact frequencies, the glitchless muxes' SELECTED, the dividers, the
// enables, FC0 counting a clock, and the refusals of what is not modelled.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "board/clocks.h"
#include "chip_rig.h"
#include "sdk_start_up.h"

namespace {

using namespace regsteps;
using namespace chiprig;
using namespace sdkstartup;
using sim::Clk;
namespace cr = sim::clocks_reg;
namespace pr = sim::pll_reg;
namespace xr = sim::xosc_reg;

constexpr std::uint64_t kRosc = sim::Clocks::kRoscHz;
// 64 bits wide like Hz::hz, so expected values compare without a change of type. Products are
// taken before quotients: 1200 * kMHz / 9 gives 133,333,333, the fraction dropped.
constexpr std::uint64_t kMHz = 1'000'000;

struct ClocksCase {
  const char *name;
  // Decides where the case's time begins: at zero on the ring oscillator if false, at kStableNs if
  // true, which is why the times in those cases are written as kStableNs plus something.
  bool start_up;  // the SDK's start-up first
  std::vector<Step> steps;
  // Checked once, when the last step is done, so a frequency passed through on the way shows only
  // in register reads among the steps. A clock not listed here is not checked.
  std::vector<Hz> hz;  // after the steps
};

class ClocksRegisters : public ::testing::TestWithParam<ClocksCase> {};

TEST_P(ClocksRegisters, BehaveAsDocumented) {
  const ClocksCase &c = GetParam();
  Rig rig;
  int told = 0;
  // Added before the start-up so that its changes of frequency are counted. The count is looked at
  // only there; what the case's own steps add to it does not matter.
  rig.chip.clocks().add_listener([&] { ++told; });
  if (c.start_up) {
    rig.run(runtime_init_clocks());
    // An assertion that ends the case, since a start-up that told its listeners nothing would
    // leave the steps below without a sound footing.
    ASSERT_GT(told, 0) << "the start-up changed no frequency";
  }
  rig.run(c.steps);
  rig.expect(c.hz);
}

// The start-up's result from the 12 MHz crystal: PLL_SYS gives 150 MHz, its PRIM of 0x52000
// dividing 1500 MHz by 5 and by 2, and PLL_USB gives 48 MHz. GPOUT0 is 0 because nothing has
// enabled it. Cases that end with this list show that their writes moved none of these clocks.
const std::vector<Hz> kDefault = {
    {Clk::Ref, 12 * kMHz}, {Clk::Sys, 150 * kMHz}, {Clk::Peri, 150 * kMHz}, {Clk::Hstx, 150 * kMHz},
    {Clk::Usb, 48 * kMHz}, {Clk::Adc, 48 * kMHz},  {Clk::Gpout0, 0}};

// SELECTED has one bit per source: source 0 reads 1, source 1 reads 2, source 2 reads 4. A crystal
// start-up count of 1 lasts 256 cycles at 12 MHz, 21,333.3 ns, so clk_ref switches at 21,334.
// Dividers hold the fraction in their low 16 bits: 0x18000 is 1.5, making 150 MHz 100, and 0x28000
// is 2.5, making that 40. An integer of zero means one past the field's largest: 4 for clk_peri,
// 16 for clk_usb. FC0 waits one reference cycle, 84 ns rounded up, then counts for 2^10 us at
// interval 10; its result is in kHz with five fraction bits.
INSTANTIATE_TEST_SUITE_P(
    Clocks, ClocksRegisters,
    ::testing::ValuesIn(std::vector<ClocksCase>{
        {"PowerOnRunsFromTheRingOscillator",
         false,
         {rd(cr::ctrl(Clk::Sys), 0x41, kClocks), rd(cr::selected(Clk::Sys), 2, kClocks),
          rd(cr::ctrl(Clk::Ref), 0, kClocks), rd(cr::selected(Clk::Ref), 1, kClocks),
          rd(cr::selected(Clk::Peri), 1, kClocks), rd(cr::div(Clk::Sys), 0x10000, kClocks),
          rd(cr::kResusCtrl, 0xff, kClocks), rd(cr::kFc0MaxKhz, 0x1ffffff, kClocks),
          rd(cr::kFc0Interval, 8, kClocks)},
         {{Clk::Ref, kRosc}, {Clk::Sys, kRosc}, {Clk::Peri, 0}, {Clk::Usb, 0}, {Clk::Hstx, 0}}},
        {"TheSdkStartUpGivesItsExactFrequencies",
         true,
         {rd(cr::ctrl(Clk::Sys), 0x01, kClocks), rd(cr::ctrl(Clk::Ref), 0x02, kClocks),
          rd(cr::ctrl(Clk::Peri), cr::kEnabled | cr::kEnable, kClocks),
          rd(pr::kPrim, 0x52000, kPllSys), rd(pr::kCs, pr::kLock | 1, kPllUsb)},
         kDefault},
        {"ClkSysFromPllUsbAs48MHzSetsIt",
         true,
         {wr(cr::ctrl(Clk::Sys) | kClr, 1, kClocks), wr(cr::ctrl(Clk::Sys) | kXor, 1 << 5, kClocks),
          wr(cr::ctrl(Clk::Sys) | kSet, 1, kClocks), rd(cr::selected(Clk::Sys), 2, kClocks),
          wr(pr::kPwr, pr::kPwrBits, kPllSys)},
         {{Clk::Sys, 48 * kMHz}, {Clk::Peri, 48 * kMHz}, {Clk::Ref, 12 * kMHz}}},
        {"GlitchlessSwitchWaitsForItsSourceToRun",
         false,
         {wr(cr::ctrl(Clk::Ref), 2, kClocks), rd(cr::selected(Clk::Ref), 1, kClocks),
          wr(xr::kStartup, 1, kXosc), wr(xr::kCtrl, 0xfabaa0, kXosc), at(21'333),
          rd(cr::selected(Clk::Ref), 1, kClocks), at(21'334),
          rd(cr::selected(Clk::Ref), 4, kClocks), rd(cr::ctrl(Clk::Ref), 2, kClocks)},
         {{Clk::Ref, 12 * kMHz}, {Clk::Sys, kRosc}}},
        {"StoppingTheSelectedSourceStopsTheClock",
         true,
         {wr(pr::kPwr | kSet, pr::kPd, kPllSys), rd(cr::selected(Clk::Sys), 2, kClocks),
          rd(pr::kCs, 1, kPllSys)},
         {{Clk::Sys, 0}, {Clk::Peri, 0}, {Clk::Usb, 48 * kMHz}}},
        {"ClkRefDividesByItsEightBitInteger",
         true,
         {wr(cr::div(Clk::Ref), 0xffff'ffff, kClocks), rd(cr::div(Clk::Ref), 0x00ff0000, kClocks),
          wr(cr::div(Clk::Ref), 0x00030000, kClocks)},
         {{Clk::Ref, 4 * kMHz}, {Clk::Sys, 150 * kMHz}}},
        {"FractionalDivider",
         true,
         {wr(cr::ctrl(Clk::Gpout0), cr::kEnable | 8 << 5, kClocks),
          wr(cr::div(Clk::Gpout0), 0x00028000, kClocks), wr(cr::div(Clk::Sys), 0x00018000, kClocks),
          rd(cr::selected(Clk::Gpout0), 1, kClocks)},
         {{Clk::Sys, 100 * kMHz}, {Clk::Gpout0, 40 * kMHz}, {Clk::Peri, 100 * kMHz}}},
        {"DividerIntegerZeroIsItsLargest",
         true,
         {wr(cr::div(Clk::Peri), 0, kClocks), wr(cr::div(Clk::Usb), 0xffff, kClocks),
          rd(cr::div(Clk::Usb), 0, kClocks)},
         {{Clk::Peri, 37'500'000}, {Clk::Usb, 3 * kMHz}}},
        {"EnableAndKill",
         true,
         {wr(cr::ctrl(Clk::Hstx) | kClr, cr::kEnable, kClocks), rd(cr::ctrl(Clk::Hstx), 0, kClocks),
          wr(cr::ctrl(Clk::Adc) | kSet, cr::kKill, kClocks)},
         {{Clk::Hstx, 0}, {Clk::Adc, 0}, {Clk::Usb, 48 * kMHz}}},
        {"SelectedIsReadOnly",
         true,
         {wr(cr::selected(Clk::Sys), 1, kClocks), rd(cr::selected(Clk::Sys), 2, kClocks),
          wr(cr::selected(Clk::Usb), 0, kClocks), rd(cr::selected(Clk::Usb), 1, kClocks)},
         kDefault},
        {"PllDividersAreFollowed",
         true,
         {wr(pr::kFbdivInt, 100, kPllSys), wr(pr::kPrim, 0x33000, kPllSys)},
         {{Clk::Sys, 1200 * kMHz / 9}, {Clk::Ref, 12 * kMHz}}},
        // ---- FC0
        {"FrequencyCountOfClkSys",
         true,
         {wr(cr::kFc0RefKhz, 12000, kClocks), wr(cr::kFc0Interval, 10, kClocks),
          wr(cr::kFc0MinKhz, 0, kClocks), wr(cr::kFc0MaxKhz, 0xffff'ffff, kClocks),
          wr(cr::kFc0Src, 0x09, kClocks),
          rd(cr::kFc0Status, cr::kFcRunning | cr::kFcWaiting, kClocks),
          rd(cr::kFc0Result, 0, kClocks), at(kStableNs + 84),
          rd(cr::kFc0Status, cr::kFcRunning, kClocks), at(kStableNs + 84 + 1'023'999),
          rd(cr::kFc0Status, cr::kFcRunning, kClocks), at(kStableNs + 84 + 1'024'000),
          rd(cr::kFc0Status, cr::kFcDone | cr::kFcPass, kClocks),
          rd(cr::kFc0Result, 150'000 << 5, kClocks)},
         kDefault},
        {"FrequencyCountOutsideItsLimitsOrDead",
         true,
         {wr(cr::kFc0RefKhz, 12000, kClocks), wr(cr::kFc0MaxKhz, 40'000, kClocks),
          wr(cr::kFc0Src, 0x0b, kClocks), at(kStableNs + 1'000'000),
          rd(cr::kFc0Status, cr::kFcDone | cr::kFcFail | cr::kFcFast, kClocks),
          rd(cr::kFc0Result, 48'000 << 5, kClocks), wr(cr::kFc0MinKhz, 40'000, kClocks),
          wr(cr::kFc0Src, 0x0e, kClocks), at(kStableNs + 2'000'000),
          rd(cr::kFc0Status, cr::kFcDone | cr::kFcFail | cr::kFcSlow, kClocks),
          rd(cr::kFc0Result, 32'768 * 32 / 1000, kClocks),
          wr(cr::ctrl(Clk::Peri) | kClr, cr::kEnable, kClocks), wr(cr::kFc0Src, 0x0a, kClocks),
          at(kStableNs + 2'300'000),
          rd(cr::kFc0Status, cr::kFcDone | cr::kFcFail | cr::kFcDied, kClocks)},
         {{Clk::Peri, 0}}},
        {"FrequencyCountScalesByTheReferenceItIsTold",
         true,
         {wr(cr::kFc0RefKhz, 6000, kClocks), wr(cr::kFc0Src, 0x05, kClocks),
          at(kStableNs + 300'000), rd(cr::kFc0Result, 6000 << 5, kClocks)},
         kDefault},
        {"ResusIsKeptAndNeverFires",
         true,
         {wr(cr::kResusCtrl, 0x106, kClocks), rd(cr::kResusCtrl, 0x106, kClocks),
          wr(cr::kInte, 1, kClocks), rd(cr::kInte, 1, kClocks), rd(cr::kInts, 0, kClocks),
          rd(cr::kResusStatus, 0, kClocks)},
         kDefault},
    }),
    [](const auto &info) { return std::string(info.param.name); });

class ClocksUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(ClocksUnmodelled, Throws) {
  // No start-up is run, so each access meets the block as it is at power-on.
  // CountWithoutItsReference depends on this: the same FC0_SRC value is accepted in the table
  // above once FC0_REF_KHZ has been written.
  Rig rig;
  // The name is checked apart from the refusal, so a wrong one shows up as its own failure.
  EXPECT_STREQ(rig.chip.clocks().name(), "CLOCKS");
  expect_unmodelled(rig.chip.clocks(), GetParam());
}

// Each row gives the offset, whether it is a write, the value and the register name expected. A
// refusal may hang on the value, as with source 4 in CLK_SYS_CTRL, or on the register alone:
// SLEEP_EN1 refuses even a zero. CLK_REF_CTRL refuses an auxiliary source of 2 although its main
// source field stays 0 and does not select it. A write through the set alias is still reported
// under the plain register name, and an offset with no register is named by its number, as +0x0d4.
INSTANTIATE_TEST_SUITE_P(
    Clocks, ClocksUnmodelled,
    ::testing::ValuesIn(std::vector<UnmodelledCase>{
        {"ClkSysFromGpin0", cr::ctrl(Clk::Sys), true, 4 << 5 | 1, "CLK_SYS_CTRL"},
        {"ClkRefAuxFromGpin1", cr::ctrl(Clk::Ref), true, 2 << 5, "CLK_REF_CTRL"},
        {"GpoutFromOtp", cr::ctrl(Clk::Gpout2) | kSet, true, 0xe << 5, "CLK_GPOUT2_CTRL"},
        {"PeriAuxPastItsTable", cr::ctrl(Clk::Peri), true, 7 << 5, "CLK_PERI_CTRL"},
        {"WakeEn0", 0xac, false, 0, "WAKE_EN0"},
        {"SleepEn1", 0xb8, true, 0, "SLEEP_EN1"},
        {"DftclkXosc", 0x78, true, 1, "DFTCLK_XOSC_CTRL"},
        {"ForcedResus", cr::kResusCtrl | kSet, true, 1 << 12, "CLK_SYS_RESUS_CTRL"},
        {"ForcedInterrupt", cr::kIntf, true, 1, "INTF"},
        {"CountGpin0", cr::kFc0Src, true, 0x06, "FC0_SRC"},
        {"CountWithoutItsReference", cr::kFc0Src, true, 0x09, "FC0_SRC"},
        {"PastInts", 0xd4, false, 0, "+0x0d4"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
