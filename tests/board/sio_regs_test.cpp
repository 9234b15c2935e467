// SIO's GPIO registers through its register face: GPIO_IN, GPIO_OUT and GPIO_OE with their set,
// clear and toggle registers, for bank 0's pins 0-29.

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
constexpr std::uint32_t kGpioIn = 0x004, kOut = 0x010, kOutSet = 0x018, kOutClr = 0x020,
                        kOutXor = 0x028, kOe = 0x030, kOeSet = 0x038, kOeClr = 0x040,
                        kOeXor = 0x048;
constexpr std::uint32_t kOpenPulledDown = 0x56, kOpenPulledUp = 0x5a;

class SioRegs : public BoardTest, public ::testing::WithParamInterface<RegCase> {};

TEST_P(SioRegs, ReadAsDocumented) {
  run(board, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Registers, SioRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"ResetToZero",
         {},
         {{Block::Sio, kOut, 0}, {Block::Sio, kOe, 0}, {Block::Sio, kGpioIn, 0}}},
        {"OutSetClearToggle",
         {write(Block::Sio, kOutSet, 0x0f), write(Block::Sio, kOutClr, 0x05),
          write(Block::Sio, kOutXor, 0x30)},
         {{Block::Sio, kOut, 0x3a}}},
        {"OutKeepsPins0To29",
         {write(Block::Sio, kOut, 0xffffffff), write(Block::Sio, kOutXor, 0xc0000001)},
         {{Block::Sio, kOut, 0x3ffffffe}}},
        {"OeSetClearToggle",
         {write(Block::Sio, kOe, 0x100), write(Block::Sio, kOeSet, 0x3),
          write(Block::Sio, kOeClr, 0x1), write(Block::Sio, kOeXor, 0x12)},
         {{Block::Sio, kOe, 0x110}}},
        {"OeKeepsPins0To29",
         {write(Block::Sio, kOeSet, 0xffffffff)},
         {{Block::Sio, kOe, 0x3fffffff}}},
        {"GpioInIsReadOnly", {write(Block::Sio, kGpioIn, 0xffffffff)}, {{Block::Sio, kGpioIn, 0}}},
        {"GpioInShowsThePadsWhoseInputIsOn",
         {write(Block::PadsBank0, pad(4), kOpenPulledUp),
          write(Block::PadsBank0, pad(5), kOpenPulledUp),
          write(Block::PadsBank0, pad(6), kOpenPulledUp & ~0x40u)},
         {{Block::Sio, kGpioIn, 0x30}, {Block::Pad, 6, 1}}},
        {"OutputReachesThePadInSioFunctionOnly",
         {write(Block::PadsBank0, pad(3), kOpenPulledDown), write(Block::Sio, kOeSet, 1u << 3),
          write(Block::Sio, kOutSet, 1u << 3)},
         {{Block::Sio, kGpioIn, 0}, {Block::Pad, 3, 0}}},
        {"OutputInSioFunction",
         {write(Block::PadsBank0, pad(3), kOpenPulledDown), write(Block::Sio, kOeSet, 1u << 3),
          write(Block::Sio, kOutSet, 1u << 3), write(Block::IoBank0, ctrl(3), 5)},
         {{Block::Sio, kGpioIn, 1u << 3}, {Block::Pad, 3, 1}}},
        {"OutputEnableOffShowsThePull",
         {write(Block::PadsBank0, pad(3), kOpenPulledDown), write(Block::IoBank0, ctrl(3), 5),
          write(Block::Sio, kOutSet, 1u << 3)},
         {{Block::Sio, kGpioIn, 0}, {Block::Pad, 3, 0}}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

class SioUnmodelled : public BoardTest, public ::testing::WithParamInterface<UnmodelledCase> {};

TEST_P(SioUnmodelled, Throws) {
  check_unmodelled(board, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Registers, SioUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"Cpuid", Block::Sio, 0x000, false, 0, "+0x000"},
                             {"GpioHiIn", Block::Sio, 0x008, false, 0, "GPIO_HI_IN"},
                             {"GpioHiOut", Block::Sio, 0x014, true, 1, "GPIO_HI_OUT"},
                             {"GpioHiOeSet", Block::Sio, 0x03c, true, 1, "GPIO_HI_OE_SET"},
                             {"OutSetIsWriteOnly", Block::Sio, kOutSet, false, 0, "GPIO_OUT_SET"},
                             {"OeXorIsWriteOnly", Block::Sio, kOeXor, false, 0, "GPIO_OE_XOR"},
                             // SIO has no atomic aliases.
                             {"ThroughASetAlias", Block::Sio, kOut | kSet, true, 1, "GPIO_OUT"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// Writes through the face reach the observers as the SDK's calls do.
TEST_F(BoardTest, OutputWritesAreToldAsPinChanges) {
  board.pads_bank0().write(pad(8), kOpenPulledDown);
  board.io_bank0().write(ctrl(8), 5);
  board.sio().write(kOeSet, 1u << 8);
  board.sio().write(kOutXor, 1u << 8);
  board.sio().write(kOutXor, 1u << 8);
  const std::vector<boardtest::PinEvent> events = rec.pins_of(8);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_TRUE(events[0].level);
  EXPECT_FALSE(events[1].level);
}

}  // namespace
