// SPI1's PL022 registers through the register face, as the core's bus would reach them.
#include <cstdint>
#include <string>
#include <vector>

#include "board/spi.h"
#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;
using namespace sim::spi_reg;

constexpr std::uint32_t kSet = 0x2000;
constexpr std::uint32_t kClr = 0x3000;
constexpr std::uint32_t kXor = 0x1000;

// 9.375 MHz: CPSDVSR 2, SCR 7. Byte k of a back-to-back run starts at floor(k * 2560 / 3) ns.
constexpr Time byte_start(std::uint64_t k) {
  return k * 2560 / 3;
}
// 32 bit times of 320/3 ns, rounded up.
constexpr Time kTimeoutNs = 3414;

enum class Op { Write, Read, Wait };
struct Step {
  Op op;
  std::uint32_t offset;  // Wait: unused
  std::uint32_t value;   // Write: written; Read: expected; Wait: ns to move on
};
Step wr(std::uint32_t offset, std::uint32_t value) {
  return {Op::Write, offset, value};
}
Step rd(std::uint32_t offset, std::uint32_t expected) {
  return {Op::Read, offset, expected};
}
Step wait_ns(Time ns) {
  return {Op::Wait, 0, static_cast<std::uint32_t>(ns)};
}

std::vector<Step> steps(std::initializer_list<std::vector<Step>> parts) {
  std::vector<Step> all;
  for (const std::vector<Step> &p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// 9.375 MHz, 8-bit Motorola frames, mode 0.
const std::vector<Step> kDivider = {wr(kCpsr, 2), wr(kCr0, 7u << kCr0ScrLsb | 7)};
const std::vector<Step> kEnabledLoopback = steps({kDivider, {wr(kCr1, kCr1Sse | kCr1Lbm)}});
std::vector<Step> write_frames(std::uint32_t first, std::uint32_t count) {
  std::vector<Step> out;
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(wr(kDr, first + i));
  return out;
}
std::vector<Step> read_frames(std::uint32_t first, std::uint32_t count) {
  std::vector<Step> out;
  for (std::uint32_t i = 0; i < count; ++i) out.push_back(rd(kDr, first + i));
  return out;
}

struct RegCase {
  const char *name;
  std::vector<Step> steps;
};

class SpiRegs : public BoardTest, public ::testing::WithParamInterface<RegCase> {};

TEST_P(SpiRegs, ReadsShowWhatTheWritesAndTimeLeft) {
  sim::RegisterBlock &hw = board.spi_regs(1);
  const std::vector<Step> &all = GetParam().steps;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Step &s = all[i];
    switch (s.op) {
      case Op::Write:
        hw.write(s.offset, s.value);
        break;
      case Op::Read:
        EXPECT_EQ(hw.read(s.offset), s.value)
            << "step " << i << ": read of +0x" << std::hex << s.offset << " at " << std::dec
            << board.now() << " ns";
        break;
      case Op::Wait:
        board.advance(s.value);
        break;
    }
  }
}

constexpr std::uint32_t kTxOnly = kIntTx;  // RIS with an empty transmit FIFO and nothing else

INSTANTIATE_TEST_SUITE_P(
    Registers, SpiRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"ResetValues",
         {rd(kCr0, 0), rd(kCr1, 0), rd(kSr, kSrTfe | kSrTnf), rd(kCpsr, 0), rd(kImsc, 0),
          rd(kRis, kTxOnly), rd(kMis, 0), rd(kDmacr, 0), rd(kPeriphId0, 0x22),
          rd(kPeriphId0 + 4, 0x10), rd(kPeriphId0 + 8, 0x34), rd(kPeriphId0 + 12, 0x00),
          rd(kPcellId0, 0x0d), rd(kPcellId0 + 4, 0xf0), rd(kPcellId0 + 8, 0x05),
          rd(kPcellId0 + 12, 0xb1)}},
        {"ControlRegistersKeepOnlyTheirFields",
         {wr(kCr0, 0xffffffff), rd(kCr0, 0xffff), wr(kCr1, ~kCr1Sse), rd(kCr1, 0xd),
          wr(kImsc, 0xffffffff), rd(kImsc, 0xf), wr(kDmacr, 0xffffffff), rd(kDmacr, 0x3)}},
        {"PrescaleLowestBitReadsZero",
         {wr(kCpsr, 0x37), rd(kCpsr, 0x36), wr(kCpsr, 0x1ff), rd(kCpsr, 0xfe)}},
        {"AliasesSetClearAndFlipBits",
         {wr(kCr1 | kSet, kCr1Lbm), wr(kCr1 | kSet, kCr1Sod), rd(kCr1, kCr1Lbm | kCr1Sod),
          wr(kCr1 | kClr, kCr1Lbm), rd(kCr1, kCr1Sod), wr(kCr1 | kXor, kCr1Sod | kCr1Ms),
          rd(kCr1, kCr1Ms), rd(kCr1 | kSet, kCr1Ms)}},
        {"ReadOnlyRegistersIgnoreWrites",
         {wr(kSr, 0), rd(kSr, kSrTfe | kSrTnf), wr(kRis, 0), rd(kRis, kTxOnly), wr(kMis, 0xf),
          rd(kMis, 0), wr(kPeriphId0, 0), rd(kPeriphId0, 0x22)}},
        {"FramesWaitInTheFifoWhileDisabled", steps({write_frames(1, 1),
                                                    {rd(kSr, kSrTnf | kSrBsy), rd(kRis, kTxOnly),
                                                     wait_ns(100'000), rd(kSr, kSrTnf | kSrBsy)}})},
        {"TransmitInterruptWhileHalfEmptyOrLess",
         steps({write_frames(1, 4), {rd(kRis, kTxOnly)}, write_frames(5, 1), {rd(kRis, 0)}})},
        {"FifoTakesEightFramesAndLosesTheNext",
         steps({kDivider,
                write_frames(1, 8),
                {rd(kSr, kSrBsy)},
                write_frames(9, 1),
                // Enabled, the eight leave back to back; the ninth was never taken.
                {wr(kCr1, kCr1Sse | kCr1Lbm), rd(kSr, kSrTnf | kSrBsy), wait_ns(byte_start(8)),
                 rd(kSr, kSrTfe | kSrTnf | kSrRne | kSrRff), rd(kRis, kTxOnly | kIntRx)},
                read_frames(1, 8),
                {rd(kSr, kSrTfe | kSrTnf), rd(kDr, 0)}})},
        {"FrameLeavesTheFifoAsItStartsAndArrivesAsItEnds",
         steps({kEnabledLoopback,
                {wr(kDr, 0xa5), rd(kSr, kSrTfe | kSrTnf | kSrBsy), wait_ns(byte_start(1) - 1),
                 rd(kSr, kSrTfe | kSrTnf | kSrBsy), wait_ns(1), rd(kSr, kSrTfe | kSrTnf | kSrRne),
                 rd(kDr, 0xa5), rd(kSr, kSrTfe | kSrTnf)}})},
        {"WritesWhileShiftingFollowBackToBack",
         steps({kEnabledLoopback,
                write_frames(1, 3),
                {rd(kSr, kSrTnf | kSrBsy), wait_ns(byte_start(3) - 1),
                 rd(kSr, kSrTfe | kSrTnf | kSrRne | kSrBsy), wait_ns(1),
                 rd(kSr, kSrTfe | kSrTnf | kSrRne)},
                read_frames(1, 3)})},
        {"NothingOnMisoReceivesZeros",
         steps({kDivider,
                {wr(kCr1, kCr1Sse), wr(kDr, 0xff), wait_ns(byte_start(1)),
                 rd(kSr, kSrTfe | kSrTnf | kSrRne), rd(kDr, 0)}})},
        {"EightBitFramesDropTheHighBits",
         steps({kEnabledLoopback, {wr(kDr, 0x1234), wait_ns(byte_start(1)), rd(kDr, 0x34)}})},
        {"SixteenBitFramesKeepSixteen",
         steps({kEnabledLoopback,
                {wr(kCr0 | kSet, 0xf), wr(kDr, 0x12345), wait_ns(byte_start(2) - 1),
                 rd(kSr, kSrTfe | kSrTnf | kSrBsy), wait_ns(1), rd(kDr, 0x2345)}})},
        {"OverrunLosesTheFrameAfterEightAndIcrClearsIt",
         // One shifting and eight in the FIFO are taken; a tenth write finds it full.
         steps({kEnabledLoopback,
                write_frames(1, 10),
                {wait_ns(byte_start(9)), rd(kSr, kSrTfe | kSrTnf | kSrRne | kSrRff),
                 rd(kRis, kTxOnly | kIntRx | kIntRor), wr(kIcr | kClr, kIntRor),
                 rd(kRis, kTxOnly | kIntRx | kIntRor), wr(kIcr, kIntRor),
                 rd(kRis, kTxOnly | kIntRx)},
                read_frames(1, 8)})},
        {"ReceiveTimeoutThirtyTwoBitTimesAfterTheLastFrame",
         steps({kEnabledLoopback,
                {wr(kDr, 7), wait_ns(byte_start(1) + kTimeoutNs - 1), rd(kRis, kTxOnly), wait_ns(1),
                 rd(kRis, kTxOnly | kIntRt), wr(kIcr, kIntRt), rd(kRis, kTxOnly),
                 wait_ns(10 * kTimeoutNs), rd(kRis, kTxOnly), rd(kDr, 7)}})},
        {"ANewFrameRestartsTheTimeout",
         steps({kEnabledLoopback,
                {wr(kDr, 1), wait_ns(byte_start(1) + kTimeoutNs - 1), wr(kDr, 2),
                 wait_ns(byte_start(1) + kTimeoutNs - 1), rd(kRis, kTxOnly), wait_ns(1),
                 rd(kRis, kTxOnly | kIntRt)}})},
        {"AFrameShiftingHoldsTheTimeoutOff",
         // The second frame starts just before the first's count runs out.
         steps({kEnabledLoopback,
                {wr(kDr, 1), wait_ns(byte_start(1) + kTimeoutNs - 1), wr(kDr, 2), wait_ns(100),
                 rd(kRis, kTxOnly), wait_ns(byte_start(1) - 100 + kTimeoutNs),
                 rd(kRis, kTxOnly | kIntRt)}})},
        {"EmptyingTheFifoStopsTheTimeout", steps({kEnabledLoopback,
                                                  {wr(kDr, 1), wait_ns(byte_start(1)), rd(kDr, 1),
                                                   wait_ns(2 * kTimeoutNs), rd(kRis, kTxOnly)}})},
        {"MaskedStatusShowsOnlyUnmasked",
         steps({kEnabledLoopback,
                write_frames(1, 10),
                {wait_ns(byte_start(9)), wr(kImsc, kIntRor), rd(kMis, kIntRor),
                 wr(kImsc, kIntRt | kIntTx), rd(kMis, kIntTx)}})},
        {"SlaveFramesWaitForAMasterThatNeverComes",
         steps({kDivider,
                {wr(kCr1, kCr1Ms | kCr1Sse | kCr1Lbm), wr(kDr, 3), wait_ns(100'000),
                 rd(kSr, kSrTnf | kSrBsy), rd(kDr, 0)}})},
        {"RoleCannotChangeWhileEnabled",
         steps({kDivider,
                {wr(kCr1, kCr1Sse), wr(kCr1, kCr1Sse | kCr1Ms), rd(kCr1, kCr1Sse), wr(kCr1, kCr1Ms),
                 rd(kCr1, kCr1Ms)}})},
        {"FramesWrittenWhileDisabledLeaveWhenEnabled",
         steps({kDivider,
                write_frames(0x41, 2),
                {wait_ns(5000), wr(kCr1, kCr1Sse | kCr1Lbm), wait_ns(byte_start(2))},
                read_frames(0x41, 2)})},
    }),
    [](const auto &info) { return std::string(info.param.name); });

struct UnservedCase {
  const char *name;
  std::vector<Step> setup;
  bool write;
  std::uint32_t offset;
  std::uint32_t value;
  const char *reg;  // as the ending names it
};

class SpiUnserved : public BoardTest, public ::testing::WithParamInterface<UnservedCase> {};

// What the model does not do ends the access with the block and register named.
TEST_P(SpiUnserved, EndsNamingTheRegister) {
  const UnservedCase &c = GetParam();
  sim::RegisterBlock &hw = board.spi_regs(1);
  for (const Step &s : c.setup) {
    if (s.op == Op::Write) hw.write(s.offset, s.value);
    if (s.op == Op::Wait) board.advance(s.value);
  }
  try {
    if (c.write) {
      hw.write(c.offset, c.value);
    } else {
      hw.read(c.offset);
    }
    FAIL() << "served";
  } catch (const sim::UnmodelledAccess &u) {
    EXPECT_EQ(u.block, "SPI1");
    EXPECT_EQ(u.reg, c.reg);
    EXPECT_EQ(u.write, c.write);
    EXPECT_EQ(u.offset, c.offset);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Accesses, SpiUnserved,
    ::testing::ValuesIn(std::vector<UnservedCase>{
        {"PastTheLastRegister", {}, false, 0x28, 0, "+0x028"},
        {"WriteToAGap", {}, true, 0x800, 1, "+0x800"},
        {"InterruptClearIsWriteOnly", {}, false, kIcr, 0, "SSPICR"},
        {"DataRegisterThroughTheSetAlias", {}, true, kDr | kSet, 1, "SSPDR"},
        {"DividerChangedWhileAFrameShifts", steps({kEnabledLoopback, {wr(kDr, 1)}}), true, kCpsr, 4,
         "SSPCPSR"},
        {"FormatChangedWhileAFrameShifts",
         steps({kEnabledLoopback, {wr(kDr, 1), wait_ns(byte_start(1) - 1)}}), true, kCr0 | kSet,
         0xf, "SSPCR0"},
        {"DisabledWhileAFrameShifts", steps({kEnabledLoopback, {wr(kDr, 1)}}), true, kCr1 | kClr,
         kCr1Sse, "SSPCR1"},
        {"TwelveBitFrames", steps({{wr(kCpsr, 2), wr(kCr0, 11), wr(kCr1, kCr1Sse)}}), true, kDr, 1,
         "SSPDR"},
        {"TiFrames", steps({{wr(kCpsr, 2), wr(kCr0, 0x17), wr(kCr1, kCr1Sse)}}), true, kDr, 1,
         "SSPDR"},
        {"EnabledWithFramesWaitingAndNoPrescale",
         {wr(kCr0, 7), wr(kDr, 1)},
         true,
         kCr1,
         kCr1Sse,
         "SSPCR1"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, SpiReconfiguredOnceTheLastFrameEnds) {
  sim::RegisterBlock &hw = board.spi_regs(1);
  for (const Step &s : kEnabledLoopback) hw.write(s.offset, s.value);
  hw.write(kDr, 1);
  board.advance(byte_start(1));
  hw.write(kCpsr, 4);
  hw.write(kCr1 | kClr, kCr1Sse);
  EXPECT_EQ(hw.read(kCpsr), 4u);
  EXPECT_EQ(hw.read(kCr1), kCr1Lbm);
}

TEST_F(BoardTest, SpiHeldInResetReadsZeroAndIgnoresWrites) {
  sim::RegisterBlock &hw = board.spi_regs(0);
  hw.write(kCpsr, 2);
  board.spi_reset(0, true, "reset");
  hw.write(kCr0, 7);
  hw.write(kDr, 1);
  for (std::uint32_t reg : {kCr0, kCr1, kSr, kCpsr, kRis, kPeriphId0, kPcellId0}) {
    EXPECT_EQ(hw.read(reg), 0u) << std::hex << reg;
  }
  board.spi_reset(0, false, "unreset");
  EXPECT_EQ(hw.read(kSr), kSrTfe | kSrTnf) << "released with an empty FIFO";
  EXPECT_EQ(hw.read(kCpsr), 0u) << "at its reset value";
  EXPECT_EQ(hw.read(kPeriphId0), 0x22u);
}

TEST_F(BoardTest, SpiWrittenFramesAreToldAsTimePassesThem) {
  sim::RegisterBlock &hw = board.spi_regs(1);
  for (const Step &s : kEnabledLoopback) hw.write(s.offset, s.value);
  board.advance(1000);
  hw.write(kDr, 0x11);
  hw.write(kDr, 0x22);
  // Refused while they shift: they keep their 8 bits.
  EXPECT_THROW(hw.write(kCr0 | kSet, 0xf), sim::UnmodelledAccess);
  EXPECT_TRUE(rec.bytes.empty()) << "told once time passes their starts";
  board.advance(byte_start(2));
  ASSERT_EQ(rec.bytes.size(), 2u);
  EXPECT_EQ(rec.bytes[0].value, 0x11);
  EXPECT_EQ(rec.bytes[0].start, 1000u);
  EXPECT_EQ(rec.bytes[1].value, 0x22);
  EXPECT_EQ(rec.bytes[1].start, 1000 + byte_start(1)) << "back to back, the fraction carried";
  EXPECT_DOUBLE_EQ(rec.bytes[1].bit_ns, 320.0 / 3);
  EXPECT_EQ(board.spi(1).bytes_written(), 2u);
}

struct LineCase {
  const char *name;
  std::uint32_t mask;
  std::vector<Step> setup;  // from the controller enabled in loopback at 9.375 MHz
  Time raised_at;           // kNever: not raised
};

class SpiLine : public BoardTest, public ::testing::WithParamInterface<LineCase> {};

// SPI1_IRQ goes pending when an unmasked interrupt rises, at the frame's own time.
TEST_P(SpiLine, RisesWithTheUnmaskedInterrupt) {
  const LineCase &c = GetParam();
  sim::RegisterBlock &hw = board.spi_regs(1);
  const unsigned line = sim::irq::kSpi0 + 1;
  for (const Step &s : kEnabledLoopback) hw.write(s.offset, s.value);
  for (const Step &s : c.setup) hw.write(s.offset, s.value);
  board.irqs().clear(line);
  hw.write(kImsc, c.mask);
  Time raised = sim::kNever;
  for (Time t = 0; t < 20'000 && raised == sim::kNever; ++t) {
    if (board.irqs().pending(line)) raised = board.now();
    board.advance(1);
  }
  EXPECT_EQ(raised, c.raised_at);
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, SpiLine,
    ::testing::ValuesIn(std::vector<LineCase>{
        {"ReceiveHalfFullAtTheFourthFrame", kIntRx, write_frames(1, 6), byte_start(4)},
        {"OverrunAtTheNinthFrame", kIntRor, write_frames(1, 9), byte_start(9)},
        {"TimeoutAfterTheLastFrame", kIntRt, write_frames(1, 1), byte_start(1) + kTimeoutNs},
        // Seven wait behind the one shifting; the FIFO is half empty once the fourth leaves it.
        {"TransmitHalfEmptyAsTheFourthStarts", kIntTx, write_frames(1, 8), byte_start(3)},
        {"MaskedStaysQuiet", 0, write_frames(1, 9), sim::kNever},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, SpiDmaRequestsFollowTheFifosAndTheirEnables) {
  sim::RegisterBlock &hw = board.spi_regs(1);
  const sim::Spi &spi = board.spi(1);
  for (const Step &s : kDivider) hw.write(s.offset, s.value);
  EXPECT_FALSE(spi.tx_dreq()) << "off until TXDMAE";
  hw.write(kDmacr, kDmaTxe | kDmaRxe);
  EXPECT_TRUE(spi.tx_dreq());
  for (std::uint32_t v = 0; v < 8; ++v) hw.write(kDr, v);
  EXPECT_FALSE(spi.tx_dreq()) << "the FIFO is full";
  hw.write(kCr1, kCr1Sse | kCr1Lbm);
  EXPECT_TRUE(spi.tx_dreq()) << "the first frame left it";
  board.advance(byte_start(1));
  EXPECT_TRUE(board.spi_regs(1).read(kSr) & kSrRne);
}

}  // namespace
}  // namespace boardtest
