// RESETS through its register face: RESET and WDSEL as the SDK's reset calls write them,
// RESET_DONE following RESET, and the listener the board returns blocks to reset with.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "board/resets.h"
#include "reg_steps.h"

namespace {

using namespace sim::resets_reg;
using namespace regsteps;

// One case: steps run in order on a fresh RESETS block, and the listener calls they must cause.
// The name becomes the last part of the test's name, so it must be unique in the suite and hold
// only letters, digits and underscores.
struct ResetsCase {
  const char *name;
  std::vector<Step> steps;
  // What the listener heard: (asserted, released) per write that did either.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> heard;
};

class ResetsRegisters : public ::testing::TestWithParam<ResetsCase> {};

TEST_P(ResetsRegisters, BehaveAsDocumented) {
  const ResetsCase &c = GetParam();
  sim::Resets resets;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> heard;
  // The lambda holds heard and resets by reference, so both must live until the steps have run.
  resets.set_listener([&](std::uint32_t asserted, std::uint32_t released) {
    heard.emplace_back(asserted, released);
    // Checked inside the call, because the listener may look at the block while it is being told:
    // held() must already show the result of the write.
    EXPECT_EQ(resets.held() & asserted, asserted);
    EXPECT_EQ(resets.held() & released, 0u);
  });
  Time time;
  // The list holds one block, so each step keeps the default block index 0.
  run(c.steps, {&resets}, time);
  // Compares order and count as well as values, so an empty heard also demands that the listener
  // was never called.
  EXPECT_EQ(heard, c.heard);
}

// The SDK's early resets: every block but the QSPI pads and bank, the PLLs, USB and SYSCFG.
constexpr std::uint32_t kKeptOut = kIoQspi | kPadsQspi | kPllUsb | kUsbctrl | kSyscfg | kPllSys;
// Those it leaves in reset until the clocks run.
constexpr std::uint32_t kNeedClocks = kHstx | kAdc | kSpi0 | kSpi1 | kUart0 | kUart1 | kUsbctrl;

// Asserted lists the bits a write sets, even if already held; released lists only bits that were
// held until then. So writing kAll at power-on gives {kAll, 0}, while clearing kPwm twice is told
// once. In the XOR case the first write releases kDma and kPwm; the second finds kDma clear and
// kUart1 held, so it gives {kDma, kUart1} in a single call.
INSTANTIATE_TEST_SUITE_P(
    Resets, ResetsRegisters,
    ::testing::ValuesIn(std::vector<ResetsCase>{
        {"EverythingHeldAtPowerOn", {rd(kReset, kAll), rd(kResetDone, 0), rd(kWdsel, 0)}, {}},
        {"DoneFollowsTheClearAlias",
         {wr(kReset | kClr, kSpi1 | kTimer0), rd(kReset, kAll & ~(kSpi1 | kTimer0)),
          rd(kResetDone, kSpi1 | kTimer0)},
         {{0, kSpi1 | kTimer0}}},
        {"AssertingAHeldBlockIsTold",
         {wr(kReset | kSet, kTimer1), rd(kReset, kAll), wr(kReset, kAll), rd(kResetDone, 0)},
         {{kTimer1, 0}, {kAll, 0}}},
        {"BitsPastTheBlocksAreDropped",
         {wr(kReset, 0), rd(kResetDone, kAll), wr(kReset | kSet, ~kKeptOut),
          rd(kReset, kAll & ~kKeptOut), rd(kResetDone, kKeptOut)},
         {{0, kAll}, {kAll & ~kKeptOut, 0}}},
        {"TheSdkStartUpSequence",
         {wr(kReset | kSet, ~kKeptOut), wr(kReset | kClr, kAll & ~kNeedClocks),
          rd(kResetDone, kAll & ~kNeedClocks), wr(kReset | kClr, kAll), rd(kResetDone, kAll),
          rd(kReset, 0)},
         {{kAll & ~kKeptOut, 0}, {0, kAll & ~kNeedClocks}, {0, kNeedClocks}}},
        {"AWriteThatDoesNeitherIsNotTold",
         {wr(kReset | kClr, kPwm), wr(kReset | kClr, kPwm), wr(kReset | kSet, 0),
          wr(kReset | kXor, 0)},
         {{0, kPwm}}},
        {"XorAssertsAndReleases",
         {wr(kReset | kXor, kDma | kPwm), rd(kReset, kAll & ~(kDma | kPwm)),
          wr(kReset | kXor, kDma | kUart1), rd(kReset, (kAll & ~(kPwm | kUart1)))},
         {{0, kDma | kPwm}, {kDma, kUart1}}},
        {"ResetDoneIsReadOnly",
         {wr(kResetDone, 0), rd(kResetDone, 0), wr(kReset, kAll & ~kUart0),
          wr(kResetDone | kClr, kAll), rd(kResetDone, kUart0)},
         {{kAll & ~kUart0, kUart0}}},
        {"WdselKeepsTheBlocksBits",
         {wr(kWdsel, 0xffffffff), rd(kWdsel, kAll), wr(kWdsel | kClr, kPllSys),
          rd(kWdsel, kAll & ~kPllSys), rd(kReset, kAll)},
         {}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

class ResetsUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(ResetsUnmodelled, Throws) {
  sim::Resets resets;
  EXPECT_STREQ(resets.name(), "RESETS");
  expect_unmodelled(resets, GetParam());
}

// Offsets with no register of their own are named by the offset in three hex digits. The unaligned
// one keeps its own offset and is not rounded down to a register.
INSTANTIATE_TEST_SUITE_P(Resets, ResetsUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"PastResetDone", 0x00c, false, 0, "+0x00c"},
                             {"WritePastResetDone", 0x010, true, 1, "+0x010"},
                             {"Unaligned", 0x002, false, 0, "+0x002"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
