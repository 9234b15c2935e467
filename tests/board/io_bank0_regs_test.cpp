// IO_BANK0 through its register face: function select and overrides, the pins' status, the raw
// events, their enables, forces and status, and the bank's interrupt line.

#include "gpio_regs.h"

namespace {

using boardtest::BoardTest;
using namespace gpioregs;

constexpr std::uint32_t ctrl(unsigned pin) {
  return 8 * pin + 4;
}
constexpr std::uint32_t status(unsigned pin) {
  return 8 * pin;
}
constexpr std::uint32_t pad(unsigned pin) {
  return 4 + 4 * pin;
}
constexpr std::uint32_t kIntr0 = 0x230, kInte0 = 0x248, kIntf0 = 0x260, kInts0 = 0x278;
constexpr std::uint32_t kGpioIn = 0x004, kOutSet = 0x018, kOeSet = 0x038;
// Pads opened as gpio_set_function leaves them: input on, 4 mA, Schmitt, isolation off; pulled
// down, or pulled up as the keys are.
constexpr std::uint32_t kOpenPulledDown = 0x56, kOpenPulledUp = 0x5a;
constexpr std::uint32_t kFuncSio = 5;
constexpr std::uint32_t kOutToPad = 1u << 9, kOeToPad = 1u << 13, kInFromPad = 1u << 17,
                        kIrqToProc = 1u << 26;
constexpr unsigned kPin = 5;   // events in INTR0 bits 20-23
constexpr unsigned kKey = 21;  // key A: INTR2 bits 20-23
constexpr std::uint32_t kNibble = 0xfu << 20;

// GPIO 5 as an SIO output driving high.
const std::vector<Step> kSioHigh = {write(Block::PadsBank0, pad(kPin), kOpenPulledDown),
                                    write(Block::IoBank0, ctrl(kPin), kFuncSio),
                                    write(Block::Sio, kOeSet, 1u << kPin),
                                    write(Block::Sio, kOutSet, 1u << kPin)};
// Key A as the firmware sets it up: an SIO input pulled up.
const std::vector<Step> kKeyInput = {write(Block::PadsBank0, pad(kKey), kOpenPulledUp),
                                     write(Block::IoBank0, ctrl(kKey), kFuncSio)};

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class IoBank0Regs : public BoardTest, public ::testing::WithParamInterface<RegCase> {};

TEST_P(IoBank0Regs, ReadAsDocumented) {
  run(board, GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    Registers, IoBank0Regs,
    ::testing::ValuesIn(std::vector<RegCase>{
        // ---- GPIOn_CTRL
        {"CtrlResetsToNoFunction",
         {},
         {{Block::IoBank0, ctrl(0), 0x1f}, {Block::IoBank0, ctrl(29), 0x1f}}},
        {"CtrlKeepsItsFieldsOnly",
         {write(Block::IoBank0, ctrl(3), 0xffffffe5)},
         {{Block::IoBank0, ctrl(3), 0x3003f005}}},
        {"CtrlThroughTheAliases",
         {write(Block::IoBank0, ctrl(3), kFuncSio), write(Block::IoBank0, ctrl(3) | kSet, 0x3000),
          write(Block::IoBank0, ctrl(3) | kClr, 0x1000),
          write(Block::IoBank0, ctrl(3) | kXor, 0x10000001)},
         {{Block::IoBank0, ctrl(3), 0x10002004}}},
        // ---- GPIOn_STATUS
        {"StatusAtReset", {}, {{Block::IoBank0, status(kPin), 0}}},
        {"StatusIsReadOnly",
         {write(Block::IoBank0, status(kPin), 0xffffffff)},
         {{Block::IoBank0, status(kPin), 0}}},
        {"StatusShowsAnSioOutput",
         kSioHigh,
         {{Block::IoBank0, status(kPin), kOutToPad | kOeToPad | kInFromPad | kIrqToProc},
          {Block::Pad, kPin, 1}}},
        {"OutoverLowDrivesLowWhateverGpioOut",
         kSioHigh + std::vector<Step>{write(Block::IoBank0, ctrl(kPin), kFuncSio | 2u << 12)},
         {{Block::IoBank0, status(kPin), kOeToPad},
          {Block::Pad, kPin, 0},
          {Block::Sio, kGpioIn, 0, 1u << kPin}}},
        {"OutoverInvertDrivesHighForALowGpioOut",
         {write(Block::PadsBank0, pad(kPin), kOpenPulledDown),
          write(Block::IoBank0, ctrl(kPin), kFuncSio | 1u << 12),
          write(Block::Sio, kOeSet, 1u << kPin)},
         {{Block::IoBank0, status(kPin), kOutToPad | kOeToPad | kInFromPad | kIrqToProc},
          {Block::Pad, kPin, 1}}},
        {"OeoverDisableLeavesThePull",
         {write(Block::PadsBank0, pad(kPin), kOpenPulledUp),
          write(Block::IoBank0, ctrl(kPin), kFuncSio | 2u << 14),
          write(Block::Sio, kOeSet, 1u << kPin)},
         {{Block::IoBank0, status(kPin), kInFromPad | kIrqToProc}, {Block::Pad, kPin, 1}}},
        {"OeoverEnableDrivesWithoutGpioOe",
         {write(Block::PadsBank0, pad(kPin), kOpenPulledUp),
          write(Block::IoBank0, ctrl(kPin), kFuncSio | 3u << 14)},
         {{Block::IoBank0, status(kPin), kOeToPad}, {Block::Pad, kPin, 0}}},
        {"InoverInvertsWhatGpioInReadsOnly",
         {write(Block::PadsBank0, pad(kPin), kOpenPulledDown),
          write(Block::IoBank0, ctrl(kPin), kFuncSio | 1u << 16)},
         {{Block::Sio, kGpioIn, 1u << kPin, 1u << kPin},
          {Block::IoBank0, status(kPin), 0},
          {Block::IoBank0, kIntr0, 0x1u << 20, kNibble}}},
        {"IrqoverHighRaisesTheEventsInput",
         {write(Block::PadsBank0, pad(kPin), kOpenPulledDown),
          write(Block::IoBank0, ctrl(kPin), kFuncSio | 3u << 28)},
         {{Block::IoBank0, status(kPin), kIrqToProc},
          {Block::IoBank0, kIntr0, 0xau << 20, kNibble},
          {Block::Sio, kGpioIn, 0, 1u << kPin}}},
        // ---- INTR0-3
        {"IntrAtResetShowsLevelLowEverywhere",
         {},
         {{Block::IoBank0, kIntr0, 0x11111111}, {Block::IoBank0, kIntr0 + 12, 0x00111111}}},
        {"IntrLatchesAKeysEdges",
         kKeyInput + std::vector<Step>{hold(kKey), release(kKey)},
         {{Block::IoBank0, kIntr0 + 8, 0xeu << 20, kNibble}}},
        {"IntrWriteOneClearsTheEdgesNotTheLevel",
         kKeyInput + std::vector<Step>{hold(kKey), release(kKey),
                                       write(Block::IoBank0, kIntr0 + 8, 0xfu << 20)},
         {{Block::IoBank0, kIntr0 + 8, 0x2u << 20, kNibble}}},
        {"IntrClearedThroughTheSetAlias",
         kKeyInput + std::vector<Step>{hold(kKey), release(kKey),
                                       write(Block::IoBank0, (kIntr0 + 8) | kSet, 0x4u << 20)},
         {{Block::IoBank0, kIntr0 + 8, 0xau << 20, kNibble}}},
        {"IntrClrAliasClearsNothing",
         kKeyInput +
             std::vector<Step>{hold(kKey), write(Block::IoBank0, (kIntr0 + 8) | kClr, 0xcu << 20)},
         {{Block::IoBank0, kIntr0 + 8, 0xdu << 20, kNibble}}},
        {"IntrLevelFollowsTheKey",
         kKeyInput + std::vector<Step>{hold(kKey), write(Block::IoBank0, kIntr0 + 8, 0xcu << 20)},
         {{Block::IoBank0, kIntr0 + 8, 0x1u << 20, kNibble}}},
        {"IntrSeesNothingOfAPadWithItsInputOff",
         {write(Block::PadsBank0, pad(kKey), kOpenPulledUp & ~0x40u),
          write(Block::IoBank0, ctrl(kKey), kFuncSio), hold(kKey), release(kKey)},
         {{Block::IoBank0, kIntr0 + 8, 0x1u << 20, kNibble}, {Block::Pad, kKey, 1}}},
        // ---- PROC0_INTE, PROC0_INTF, PROC0_INTS
        {"InteAndIntfKeepTheBitsOfPins0To29",
         {write(Block::IoBank0, kInte0, 0xffffffff), write(Block::IoBank0, kInte0 + 12, 0xffffffff),
          write(Block::IoBank0, kIntf0 + 12, 0xffffffff)},
         {{Block::IoBank0, kInte0, 0xffffffff},
          {Block::IoBank0, kInte0 + 12, 0x00ffffff},
          {Block::IoBank0, kIntf0 + 12, 0x00ffffff}}},
        {"InteThroughTheAliases",
         {write(Block::IoBank0, kInte0 | kSet, 0xf0), write(Block::IoBank0, kInte0 | kClr, 0x30),
          write(Block::IoBank0, kInte0 | kXor, 0x101)},
         {{Block::IoBank0, kInte0, 0x1c1}}},
        {"IntsIsTheRawEventsEnabled",
         kKeyInput + std::vector<Step>{write(Block::IoBank0, kInte0 + 8, 0x6u << 20), hold(kKey)},
         {{Block::IoBank0, kInts0 + 8, 0x4u << 20}}},
        {"IntsLevelNeedsNoEdge",
         {write(Block::IoBank0, kInte0, 0x1u << 20)},
         {{Block::IoBank0, kInts0, 0x1u << 20}}},
        {"IntsShowsForcedBitsWhateverInte",
         {write(Block::IoBank0, kIntf0 + 4, 0x30)},
         {{Block::IoBank0, kInts0 + 4, 0x30}}},
        {"IntsIsReadOnly",
         {write(Block::IoBank0, kInts0, 0xffffffff)},
         {{Block::IoBank0, kInts0, 0}}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

class IoBank0Unmodelled : public BoardTest, public ::testing::WithParamInterface<UnmodelledCase> {};

TEST_P(IoBank0Unmodelled, Throws) {
  check_unmodelled(board, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Registers, IoBank0Unmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"Gpio30Status", Block::IoBank0, status(30), false, 0, "+0x0f0"},
                             {"IrqSummary", Block::IoBank0, 0x200, false, 0, "+0x200"},
                             {"Intr4", Block::IoBank0, 0x240, false, 0, "+0x240"},
                             {"Proc1Inte0", Block::IoBank0, 0x290, true, 1, "+0x290"},
                             {"Unaligned", Block::IoBank0, ctrl(3) + 2, false, 0, "+0x01e"},
                             // PIO0: a function the board has no model of.
                             {"FunctionWithoutAModel", Block::IoBank0, ctrl(3), true, 6,
                              "GPIO3_CTRL"},
                             {"FunctionWithoutAModelThroughAnAlias", Block::IoBank0, ctrl(3) | kXor,
                              true, 0x19, "GPIO3_CTRL"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// IO_IRQ_BANK0 is raised while some PROC0_INTS bit is set.
TEST_F(BoardTest, BankLineFollowsIntsOnTheirWrites) {
  sim::IoBank0 &io = board.io_bank0();
  io.write(kInte0, 0x2u << 20);  // GPIO 5 level high: it is low
  EXPECT_FALSE(board.irqs().pending(sim::irq::kIoBank0));
  io.write(kInte0 | kSet, 0x1u << 20);  // level low
  EXPECT_TRUE(board.irqs().pending(sim::irq::kIoBank0));
  board.irqs().clear(sim::irq::kIoBank0);
  io.write(kInte0, 0);
  io.write(kIntf0 + 4, 0x80);  // GPIO 9 forced
  EXPECT_TRUE(board.irqs().pending(sim::irq::kIoBank0));
}

}  // namespace
