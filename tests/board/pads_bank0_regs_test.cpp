// PADS_BANK0 through its register face: reset values, the isolation latch, input enable, output
// disable, the pulls and the bus keeper.

#include "gpio_regs.h"

namespace {

using boardtest::BoardTest;
using namespace gpioregs;

constexpr std::uint32_t pad(unsigned pin) {
  return 4 + 4 * pin;
}
constexpr std::uint32_t ctrl(unsigned pin) {
  return 8 * pin + 4;
}
constexpr std::uint32_t status(unsigned pin) {
  return 8 * pin;
}
constexpr std::uint32_t kGpioIn = 0x004, kOutSet = 0x018, kOutClr = 0x020, kOeSet = 0x038;
constexpr std::uint32_t kIso = 0x100, kOd = 0x80, kIe = 0x40, kPue = 0x08, kPde = 0x04;
constexpr std::uint32_t kOpenPulledDown = 0x56, kOpenPulledUp = 0x5a;
constexpr std::uint32_t kOutToPad = 1u << 9, kOeToPad = 1u << 13, kInFromPad = 1u << 17,
                        kIrqToProc = 1u << 26;
constexpr unsigned kKey = 21;
constexpr unsigned kOut = 25;

// pad_value on GPIO 25, then SIO drives it high.
std::vector<Step> sio_high(std::uint32_t pad_value) {
  return {write(Block::PadsBank0, pad(kOut), pad_value), write(Block::IoBank0, ctrl(kOut), 5),
          write(Block::Sio, kOeSet, 1u << kOut), write(Block::Sio, kOutSet, 1u << kOut)};
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class PadsBank0Regs : public BoardTest, public ::testing::WithParamInterface<RegCase> {};

TEST_P(PadsBank0Regs, ReadAsDocumented) {
  run(board, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Registers, PadsBank0Regs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"GpioResetsIsolatedAndPulledDown",
         {},
         {{Block::PadsBank0, pad(0), 0x116},
          {Block::PadsBank0, pad(29), 0x116},
          {Block::PadsBank0, 0x000, 0}}},
        {"GpioKeepsItsNineBits",
         {write(Block::PadsBank0, pad(7), 0xffffffff)},
         {{Block::PadsBank0, pad(7), 0x1ff}}},
        {"GpioThroughTheAliases",
         {write(Block::PadsBank0, pad(7) | kClr, kIso), write(Block::PadsBank0, pad(7) | kSet, kOd),
          write(Block::PadsBank0, pad(7) | kXor, 0x44)},
         {{Block::PadsBank0, pad(7), 0x0d2}}},
        {"VoltageSelectKeepsItsBit",
         {write(Block::PadsBank0, 0x000, 0xffffffff)},
         {{Block::PadsBank0, 0x000, 1}}},
        // ---- isolation
        {"IsolatedPadKeepsItsResetPullDown",
         {write(Block::PadsBank0, pad(kKey), kIso | kOpenPulledUp),
          write(Block::IoBank0, ctrl(kKey), 5)},
         {{Block::Pad, kKey, 0},
          {Block::IoBank0, status(kKey), 0},
          {Block::Sio, kGpioIn, 0, 1u << kKey}}},
        {"LiftingIsolationTakesThePullUp",
         {write(Block::PadsBank0, pad(kKey), kIso | kOpenPulledUp),
          write(Block::PadsBank0, pad(kKey) | kClr, kIso)},
         {{Block::Pad, kKey, 1},
          {Block::IoBank0, status(kKey), kInFromPad | kIrqToProc},
          {Block::Sio, kGpioIn, 1u << kKey, 1u << kKey}}},
        {"IsolationHoldsWhatThePadWasDriving",
         sio_high(kOpenPulledDown) +
             std::vector<Step>{write(Block::PadsBank0, pad(kOut) | kSet, kIso),
                               write(Block::Sio, kOutClr, 1u << kOut)},
         {{Block::Pad, kOut, 1},
          {Block::IoBank0, status(kOut), kOeToPad | kInFromPad | kIrqToProc}}},
        {"IsolationHoldsThroughAFunctionChange",
         sio_high(kOpenPulledDown) +
             std::vector<Step>{write(Block::PadsBank0, pad(kOut) | kSet, kIso),
                               write(Block::IoBank0, ctrl(kOut), 0x1f)},
         {{Block::Pad, kOut, 1}}},
        {"InputIsNotIsolated",
         {write(Block::PadsBank0, pad(kKey), kIso | kOpenPulledDown), hold(kKey)},
         {{Block::Pad, kKey, 0}, {Block::IoBank0, status(kKey), 0}}},
        // ---- output disable, input enable
        {"OutputDisableLetsThePullShow",
         sio_high(kOpenPulledDown | kOd),
         {{Block::Pad, kOut, 0}, {Block::IoBank0, status(kOut), kOutToPad | kOeToPad}}},
        {"InputOffReadsLowWhateverThePad",
         sio_high(kOpenPulledDown & ~kIe),
         {{Block::Pad, kOut, 1},
          {Block::IoBank0, status(kOut), kOutToPad | kOeToPad},
          {Block::Sio, kGpioIn, 0, 1u << kOut}}},
        {"KeyOverpowersTheOutput",
         sio_high(kOpenPulledDown) + std::vector<Step>{hold(kOut)},
         {{Block::Pad, kOut, 0}, {Block::IoBank0, status(kOut), kOutToPad | kOeToPad}}},
        // ---- pulls
        {"NoPullFloatsLow",
         {write(Block::PadsBank0, pad(kKey), kOpenPulledUp & ~kPue)},
         {{Block::Pad, kKey, 0}}},
        {"BothPullsKeepTheLevelTheyFind",
         {write(Block::PadsBank0, pad(kKey), kOpenPulledUp),
          write(Block::PadsBank0, pad(kKey) | kSet, kPde)},
         {{Block::Pad, kKey, 1}}},
        {"BothPullsKeepTheLevelAKeyLeft",
         {write(Block::PadsBank0, pad(kKey), kOpenPulledUp | kPde), hold(kKey), release(kKey)},
         {{Block::Pad, kKey, 0}}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

class PadsBank0Unmodelled : public BoardTest,
                            public ::testing::WithParamInterface<UnmodelledCase> {};

TEST_P(PadsBank0Unmodelled, Throws) {
  check_unmodelled(board, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Registers, PadsBank0Unmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"Gpio30", Block::PadsBank0, pad(30), false, 0, "+0x07c"},
                             {"Swclk", Block::PadsBank0, 0x0c4, true, 0x56, "+0x0c4"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
