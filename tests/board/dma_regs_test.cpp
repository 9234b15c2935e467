// The DMA block through its register face, on a bus of the test's own: the four layouts and
// their triggers, transfer count modes, chaining, the interrupt registers, aborts, the
// multi-channel trigger, CTRL's fields, the shapes of memory transfers and what is not modelled.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "board/dma.h"
#include "board/irq.h"
#include "board/run_end.h"

namespace {

using sim::Time;
using namespace sim::dma_reg;
namespace ctrl = sim::dma_ctrl;

constexpr std::uint32_t kRam = 0x20000000;  // the test's memory, 4 KiB
constexpr std::uint32_t kSrc = kRam;
constexpr std::uint32_t kDst = kRam + 0x880;
constexpr std::uint32_t kSpiDr = 0x40088008;  // SPI1's data register
constexpr std::uint32_t kSet = 0x2000;        // the atomic aliases
constexpr std::uint32_t kClr = 0x3000;
constexpr Time kFrameNs = 100;  // the test's SPI takes a frame every 100 ns

// Memory at kRam; an SPI1 whose data register takes a frame every kFrameNs; the lines raised.
class TestBus : public sim::DmaBus {
 public:
  struct Feed {
    std::uintptr_t src;
    std::size_t stride;
    unsigned size;
    std::size_t count;
    Time at;
  };

  TestBus() : ram(0x1000) {
    for (std::size_t i = 0; i < ram.size(); ++i) ram[i] = static_cast<std::uint8_t>(i);
  }
  Time now() const override { return t; }
  void raise_irq(unsigned line) override { lines.push_back({t, line}); }
  void *memory(std::uint64_t addr, std::size_t bytes) override {
    if (addr < kRam || addr + bytes > kRam + ram.size()) return nullptr;
    return ram.data() + (addr - kRam);
  }
  int spi_data_register(std::uint64_t addr) const override { return addr == kSpiDr ? 1 : -1; }
  Time spi_feed(unsigned, std::uintptr_t src, std::size_t stride, unsigned size, std::size_t count,
                const char *) override {
    feeds.push_back({src, stride, size, count, t});
    return t + count * kFrameNs;
  }
  std::size_t spi_feed_abort(unsigned c) override { return feeds.back().count = spi_feed_taken(c); }
  std::size_t spi_feed_taken(unsigned) const override {
    const Feed &f = feeds.back();
    return std::min<std::size_t>(f.count, (t - f.at) / kFrameNs);
  }

  struct Raise {
    Time t;
    unsigned line;
    bool operator==(const Raise &o) const { return t == o.t && line == o.line; }
  };
  Time t = 0;
  std::vector<std::uint8_t> ram;
  std::vector<Raise> lines;
  std::vector<Feed> feeds;
};

std::ostream &operator<<(std::ostream &os, const TestBus::Raise &r) {
  return os << "line " << r.line << " at " << r.t;
}

// Memory starts with byte i at kRam + i: a byte of kDst's not yet written.
constexpr std::uint8_t untouched(std::uint32_t k) {
  return static_cast<std::uint8_t>(0x80 + k);
}

// One step of a case: a register write or read, time reaching a moment, or a byte of memory.
struct Op {
  enum Kind { Write, Read, At, Byte } kind;
  std::uint32_t offset;  // register (aliases included), or memory address
  std::uint32_t value;   // written, read, the moment, or the byte
};
Op w(std::uint32_t offset, std::uint32_t value) {
  return {Op::Write, offset, value};
}
Op r(std::uint32_t offset, std::uint32_t value) {
  return {Op::Read, offset, value};
}
Op at(Time t) {
  return {Op::At, 0, static_cast<std::uint32_t>(t)};
}
Op byte(std::uint32_t addr, std::uint8_t value) {
  return {Op::Byte, addr, value};
}

std::uint32_t ch(unsigned n, std::uint32_t reg) {
  return channel(n, reg);
}

// CTRL for an unpaced copy on channel n, chained to itself: word transfers, both addresses
// stepping, enabled.
std::uint32_t copy_ctrl(unsigned n, std::uint32_t extra = 0, unsigned size_code = 2) {
  return ctrl::kEnable | size_code << ctrl::kSizeLsb | ctrl::kIncrRead | ctrl::kIncrWrite |
         sim::kDreqForce << ctrl::kTreqLsb | n << ctrl::kChainToLsb | extra;
}

// CTRL for bytes into SPI1 paced by its transmit DREQ, from a stepping read address.
std::uint32_t feed_ctrl(unsigned n, std::uint32_t extra = ctrl::kIncrRead) {
  return ctrl::kEnable | (sim::kDreqSpi0Tx + 2) << ctrl::kTreqLsb | n << ctrl::kChainToLsb | extra;
}

// Channel n set to copy `count` words from kSrc to kDst, not started.
std::vector<Op> setup_copy(unsigned n, std::uint32_t count, std::uint32_t extra = 0,
                           std::uint32_t src = kSrc, std::uint32_t dst = kDst) {
  return {w(ch(n, kReadAddr), src), w(ch(n, kWriteAddr), dst), w(ch(n, kTransCount), count),
          w(ch(n, kAl1Ctrl), copy_ctrl(n, extra))};
}

std::vector<Op> operator+(std::vector<Op> a, const std::vector<Op> &b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct RegCase {
  const char *name;
  std::vector<Op> ops;
  std::vector<TestBus::Raise> lines = {};  // every DMA_IRQ line raised, in order
};

std::ostream &operator<<(std::ostream &os, const RegCase &c) {
  return os << c.name;
}

// The block on the test's bus, its time moved by the test.
class DmaFace : public ::testing::Test {
 protected:
  // Moves time to t through every event on the way, as the board does.
  void advance_to(Time t) {
    while (scheduler.next() <= t) {
      bus.t = std::max(bus.t, scheduler.next());
      scheduler.run_due(bus.t);
    }
    bus.t = t;
  }

  void run(const std::vector<Op> &ops) {
    for (std::size_t i = 0; i < ops.size(); ++i) {
      const Op &op = ops[i];
      switch (op.kind) {
        case Op::Write:
          dma.write(op.offset, op.value);
          break;
        case Op::Read:
          EXPECT_EQ(dma.read(op.offset), op.value)
              << "step " << i << ": register +0x" << std::hex << op.offset << " at " << std::dec
              << bus.t << " ns";
          break;
        case Op::At:
          advance_to(op.value);
          break;
        case Op::Byte:
          EXPECT_EQ(bus.ram.at(op.offset - kRam), op.value)
              << "step " << i << ": memory 0x" << std::hex << op.offset;
          break;
      }
    }
  }

  TestBus bus;
  sim::Scheduler scheduler;
  sim::Dma dma{bus, scheduler};
};

class DmaRegs : public DmaFace, public ::testing::WithParamInterface<RegCase> {};

TEST_P(DmaRegs, ReadsAsTheChipDoes) {
  run(GetParam().ops);
  EXPECT_EQ(bus.lines, GetParam().lines);
}

auto name_of = [](const auto &info) { return std::string(info.param.name); };

constexpr std::uint32_t kBusy = ctrl::kBusy;
constexpr unsigned kIrq0 = sim::irq::kDma0;

// ---- the four layouts of a channel's registers, and which of them trigger

// Channel 2's four registers written through layout n's slots, the channel disabled (so its
// trigger does nothing), read back through every layout.
std::vector<Op> layout_round_trip(std::uint32_t base, const std::uint32_t (&order)[4]) {
  constexpr std::uint32_t kCtrlValue = 0x00a5c0f0;                          // disabled
  const std::uint32_t values[4] = {0x20000100, 0x20000200, 7, kCtrlValue};  // read, write, ...
  std::vector<Op> ops;
  for (unsigned slot = 0; slot < 4; ++slot) {
    ops.push_back(w(ch(2, base + 4 * slot), values[order[slot]]));
  }
  // The count written sets the reload; the live counter reads 0 until a trigger.
  for (std::uint32_t reg : {kReadAddr, kAl1ReadAddr, kAl2ReadAddr, kAl3ReadAddrTrig}) {
    ops.push_back(r(ch(2, reg), values[0]));
  }
  ops.push_back(r(ch(2, kWriteAddr), values[1]));
  ops.push_back(r(ch(2, kAl1WriteAddr), values[1]));
  ops.push_back(r(ch(2, kAl2WriteAddrTrig), values[1]));
  ops.push_back(r(ch(2, kAl3WriteAddr), values[1]));
  ops.push_back(r(ch(2, kTransCount), 0));
  ops.push_back(r(ch(2, kAl2TransCount), 0));
  ops.push_back(r(kDbgTcr0 + 2 * kChannelStride, 7));
  for (std::uint32_t reg : {kCtrlTrig, kAl1Ctrl, kAl2Ctrl, kAl3Ctrl}) {
    ops.push_back(r(ch(2, reg), kCtrlValue));
  }
  return ops;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, DmaRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        // Which value each slot of the layout takes: 0 read, 1 write, 2 count, 3 control.
        {"Layout0ReadWriteCountCtrl", layout_round_trip(0x00, {0, 1, 2, 3})},
        {"Layout1CtrlReadWriteCount", layout_round_trip(0x10, {3, 0, 1, 2})},
        {"Layout2CtrlCountReadWrite", layout_round_trip(0x20, {3, 2, 0, 1})},
        {"Layout3CtrlWriteCountRead", layout_round_trip(0x30, {3, 1, 2, 0})},
        // Four words take 80/3 ns, rounded up to 27.
        {"CtrlTrigStarts",
         {w(ch(0, kReadAddr), kSrc), w(ch(0, kWriteAddr), kDst), w(ch(0, kTransCount), 4),
          w(ch(0, kCtrlTrig), copy_ctrl(0)), r(ch(0, kCtrlTrig), copy_ctrl(0) | kBusy),
          r(ch(0, kTransCount), 4), at(26), r(ch(0, kAl1Ctrl), copy_ctrl(0) | kBusy),
          byte(kDst + 15, untouched(15)), at(27), r(ch(0, kAl2Ctrl), copy_ctrl(0)),
          r(ch(0, kTransCount), 0), byte(kDst + 15, 15), r(ch(0, kReadAddr), kSrc + 16)}},
        {"Al1TransCountTrigStarts",
         {w(ch(0, kAl1Ctrl), copy_ctrl(0)), w(ch(0, kAl1ReadAddr), kSrc),
          w(ch(0, kAl1WriteAddr), kDst), r(ch(0, kCtrlTrig), copy_ctrl(0)),
          w(ch(0, kAl1TransCountTrig), 4), r(ch(0, kCtrlTrig), copy_ctrl(0) | kBusy)}},
        {"Al2WriteAddrTrigStarts",
         {w(ch(0, kAl2Ctrl), copy_ctrl(0)), w(ch(0, kAl2TransCount), 4),
          w(ch(0, kAl2ReadAddr), kSrc), r(ch(0, kCtrlTrig), copy_ctrl(0)),
          w(ch(0, kAl2WriteAddrTrig), kDst), r(ch(0, kCtrlTrig), copy_ctrl(0) | kBusy)}},
        {"Al3ReadAddrTrigStarts",
         {w(ch(0, kAl3Ctrl), copy_ctrl(0)), w(ch(0, kAl3WriteAddr), kDst),
          w(ch(0, kAl3TransCount), 4), r(ch(0, kCtrlTrig), copy_ctrl(0)),
          w(ch(0, kAl3ReadAddrTrig), kSrc), r(ch(0, kCtrlTrig), copy_ctrl(0) | kBusy)}},
        {"ADisabledChannelIgnoresItsTrigger",
         setup_copy(0, 4) + std::vector<Op>{w(ch(0, kCtrlTrig), copy_ctrl(0) & ~ctrl::kEnable),
                                            r(ch(0, kCtrlTrig), copy_ctrl(0) & ~ctrl::kEnable),
                                            w(ch(0, kAl1TransCountTrig), 4),
                                            r(ch(0, kCtrlTrig), copy_ctrl(0) & ~ctrl::kEnable)}},
        {"ANullTriggerStartsNothing",
         setup_copy(0, 4) + std::vector<Op>{w(ch(0, kAl1TransCountTrig), 0),
                                            r(ch(0, kCtrlTrig), copy_ctrl(0)), r(kIntr, 0)}},
        // It marks the end of a quiet channel's chain of control blocks.
        {"ANullTriggerRaisesAQuietChannelsFlag",
         setup_copy(3, 4, ctrl::kIrqQuiet) +
             std::vector<Op>{w(inte(0), 1u << 3), at(5), w(ch(3, kAl3ReadAddrTrig), 0),
                             r(ch(3, kCtrlTrig), copy_ctrl(3, ctrl::kIrqQuiet)), r(kIntr, 1u << 3),
                             r(ints(0), 1u << 3)},
         {{5, kIrq0}}},
        // 30 words end at 200 ns; a trigger meanwhile neither restarts nor lengthens the run.
        {"ATriggerOfARunningChannelDoesNothing",
         setup_copy(0, 30) +
             std::vector<Op>{w(kMultiChanTrigger, 1), at(100), w(kMultiChanTrigger, 1),
                             w(ch(0, kCtrlTrig), copy_ctrl(0)), at(199),
                             r(ch(0, kCtrlTrig), copy_ctrl(0) | kBusy), at(200),
                             r(ch(0, kCtrlTrig), copy_ctrl(0)), r(ch(0, kReadAddr), kSrc + 120)}},
    }),
    name_of);

// ---- TRANS_COUNT and its modes

constexpr std::uint32_t kSelf = sim::dma_count::kTriggerSelf << sim::dma_count::kModeLsb;
constexpr std::uint32_t kEndless = 0xffffffffu;

INSTANTIATE_TEST_SUITE_P(
    Counts, DmaRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        // At 100 ns, 15 of the 30 words are made; the addresses show it.
        {"ReadsTheTransfersLeft",
         setup_copy(0, 30) +
             std::vector<Op>{w(kMultiChanTrigger, 1), r(ch(0, kTransCount), 30), at(100),
                             r(ch(0, kTransCount), 15), r(ch(0, kReadAddr), kSrc + 60),
                             r(ch(0, kWriteAddr), kDst + 60), at(200), r(ch(0, kTransCount), 0)}},
        {"AWriteSetsTheReloadAlone",
         {w(ch(4, kTransCount), 7), r(ch(4, kTransCount), 0), r(kDbgTcr0 + 4 * kChannelStride, 7)}},
        // Each trigger starts from the reload; the addresses go on from where they ended.
        {"EachTriggerReloads",
         setup_copy(0, 3) +
             std::vector<Op>{w(kMultiChanTrigger, 1), at(100), r(ch(0, kTransCount), 0),
                             w(kMultiChanTrigger, 1), r(ch(0, kTransCount), 3), at(200),
                             r(ch(0, kReadAddr), kSrc + 24), r(ch(0, kWriteAddr), kDst + 24)}},
        {"AWriteWhileRunningChangesOnlyTheNextRun",
         setup_copy(0, 30) +
             std::vector<Op>{w(kMultiChanTrigger, 1), at(50), w(ch(0, kTransCount), 3), at(100),
                             r(ch(0, kTransCount), 15), at(199),
                             r(ch(0, kCtrlTrig), copy_ctrl(0) | kBusy), at(200), r(kDbgTcr0, 3),
                             w(kMultiChanTrigger, 1), at(220), r(ch(0, kReadAddr), kSrc + 132)}},
        // Three words take 20 ns: the channel restarts itself each time, raising its flag.
        {"TriggerSelfRestartsAndRaisesEachTime",
         setup_copy(1, 3 | kSelf) +
             std::vector<Op>{w(inte(0), 1u << 1), w(kMultiChanTrigger, 1u << 1), at(30),
                             r(ch(1, kCtrlTrig), copy_ctrl(1) | kBusy),
                             r(ch(1, kTransCount), kSelf | 2), r(kIntr, 1u << 1), at(45),
                             w(kChanAbort, 1u << 1), r(ch(1, kCtrlTrig), copy_ctrl(1)),
                             r(ch(1, kReadAddr), kSrc + 24)},
         {{20, kIrq0}, {40, kIrq0}}},
        // The count never falls; no flag, however long; an abort ends it.
        {"EndlessIntoAnSpiRunsUntilAborted",
         {w(ch(0, kReadAddr), kSrc), w(ch(0, kWriteAddr), kSpiDr), w(ch(0, kTransCount), kEndless),
          w(inte(0), 1), w(ch(0, kCtrlTrig), feed_ctrl(0, 0)), at(50'000'000),
          r(ch(0, kCtrlTrig), feed_ctrl(0, 0) | kBusy), r(ch(0, kTransCount), kEndless),
          r(kIntr, 0), w(kChanAbort, 1), r(ch(0, kCtrlTrig), feed_ctrl(0, 0)),
          r(ch(0, kTransCount), 0xf0000000), r(ch(0, kReadAddr), kSrc)}},
    }),
    name_of);

// ---- chaining

INSTANTIATE_TEST_SUITE_P(
    Chains, DmaRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        // Channel 0's four words end at 27 ns; channel 1's two start then and take 14.
        {"CompletionTriggersChainTo",
         setup_copy(1, 2, 0, kSrc + 0x100, kDst + 0x100) +
             setup_copy(0, 4, 1u << ctrl::kChainToLsb) +
             std::vector<Op>{w(inte(1), 3), w(kMultiChanTrigger, 1), at(26),
                             r(ch(1, kCtrlTrig), copy_ctrl(1)), at(27),
                             r(ch(1, kCtrlTrig), copy_ctrl(1) | kBusy), at(40),
                             r(ch(1, kCtrlTrig), copy_ctrl(1) | kBusy), at(41),
                             r(ch(1, kCtrlTrig), copy_ctrl(1)), byte(kDst + 0x107, 0x07)},
         {{27, kIrq0 + 1}, {41, kIrq0 + 1}}},
        {"ChainedToItselfNothingFollows",
         setup_copy(2, 2) + std::vector<Op>{w(kMultiChanTrigger, 1u << 2), at(100),
                                            r(ch(2, kCtrlTrig), copy_ctrl(2)),
                                            r(ch(2, kReadAddr), kSrc + 8)}},
        // CHAIN_TO resets to 0: a channel whose CTRL leaves it there starts channel 0.
        {"TheResetChainIsChannelZero",
         setup_copy(0, 30) +
             std::vector<Op>{w(ch(5, kReadAddr), kSrc), w(ch(5, kWriteAddr), kDst + 0x400),
                             w(ch(5, kTransCount), 1), w(ch(5, kCtrlTrig), copy_ctrl(0)), at(7),
                             r(ch(0, kCtrlTrig), copy_ctrl(0) | kBusy)}},
        {"AChainToADisabledChannelDoesNothing",
         setup_copy(1, 4) +
             std::vector<Op>{
                 w(ch(1, kAl1Ctrl), copy_ctrl(1) & ~ctrl::kEnable), w(ch(0, kReadAddr), kSrc),
                 w(ch(0, kWriteAddr), kDst + 0x400), w(ch(0, kTransCount), 1),
                 w(ch(0, kCtrlTrig), copy_ctrl(0) | 1u << ctrl::kChainToLsb), at(7),
                 r(ch(1, kCtrlTrig), copy_ctrl(1) & ~ctrl::kEnable), r(ch(1, kReadAddr), kSrc)}},
        {"AnAbortChainsNothing",
         setup_copy(1, 4) + setup_copy(0, 30, 1u << ctrl::kChainToLsb) +
             std::vector<Op>{w(kMultiChanTrigger, 1), at(100), w(kChanAbort, 1), at(300),
                             r(ch(1, kCtrlTrig), copy_ctrl(1)), r(ch(1, kReadAddr), kSrc)}},
    }),
    name_of);

// ---- INTR, INTEn, INTFn and INTSn

// Channel 3 copies one word (done at 7 ns) with INTE0 as given.
std::vector<Op> complete_3(std::uint32_t inte0, std::uint32_t extra = 0) {
  return setup_copy(3, 1, extra) +
         std::vector<Op>{w(inte(0), inte0), w(kMultiChanTrigger, 1u << 3), at(10)};
}

INSTANTIATE_TEST_SUITE_P(
    Interrupts, DmaRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"CompletionRaisesTheRawFlagEnabledOrNot",
         complete_3(0) + std::vector<Op>{r(kIntr, 1u << 3), r(ints(0), 0), r(ints(1), 0)}},
        {"Inte0ShowsItInInts0AndRaisesItsLine",
         complete_3(1u << 3) + std::vector<Op>{r(ints(0), 1u << 3), r(ints(1), 0)},
         {{7, kIrq0}}},
        {"EachLineHasItsOwnEnables",
         setup_copy(3, 1) + std::vector<Op>{w(inte(2), 1u << 3), w(inte(3), 1u << 4),
                                            w(kMultiChanTrigger, 1u << 3), at(10),
                                            r(ints(2), 1u << 3), r(ints(3), 0), r(ints(0), 0)},
         {{7, kIrq0 + 2}}},
        {"QuietRaisesNoFlag", complete_3(1u << 3, ctrl::kIrqQuiet) + std::vector<Op>{r(kIntr, 0)}},
        {"WritingOneToIntrClearsIt",
         complete_3(1u << 3) + std::vector<Op>{w(kIntr, 1u << 2), r(kIntr, 1u << 3), w(kIntr, 0),
                                               r(kIntr, 1u << 3), w(kIntr, 1u << 3), r(kIntr, 0),
                                               r(ints(0), 0)},
         {{7, kIrq0}}},
        // hw_set_bits writes ones through the SET alias; the CLR alias writes no one.
        {"TheSetAliasClearsTooTheClrAliasNot",
         complete_3(0) + std::vector<Op>{w(kIntr | kClr, 1u << 3), r(kIntr, 1u << 3),
                                         w(kIntr | kSet, 1u << 3), r(kIntr, 0)}},
        {"WritingIntsClearsTheRawFlagForEveryLine",
         complete_3(1u << 3) + std::vector<Op>{w(inte(1), 1u << 3), r(ints(1), 1u << 3),
                                               w(ints(1), 1u << 3), r(kIntr, 0), r(ints(0), 0)},
         {{7, kIrq0}, {10, kIrq0 + 1}}},
        // Forced bits show whatever the enables, and stay until INTF is cleared.
        {"IntfForcesIntsAndItsLine",
         {at(3), w(intf(0), 0x8000), r(ints(0), 0x8000), r(kIntr, 0), w(ints(0), 0x8000),
          r(ints(0), 0x8000), w(intf(0) | kClr, 0x8000), r(ints(0), 0), r(intf(0), 0)},
         {{3, kIrq0}}},
        {"EnablingARaisedFlagRaisesTheLine",
         complete_3(0) + std::vector<Op>{at(20), w(inte(0) | kSet, 1u << 3), r(inte(0), 1u << 3),
                                         w(inte(0) | kSet, 1u << 3)},
         {{20, kIrq0}}},
        // Each completion is told, even with the first flag not acknowledged.
        {"ACompletionRaisesTheLineAgain",
         complete_3(1u << 3) + std::vector<Op>{w(kMultiChanTrigger, 1u << 3), at(30)},
         {{7, kIrq0}, {17, kIrq0}}},
        {"EnablesKeepSixteenBits",
         {w(inte(0), 0xffffffff), r(inte(0), 0xffff), w(intf(3), 0x12345678), r(intf(3), 0x5678)},
         {{0, kIrq0 + 3}}},
    }),
    name_of);

// ---- CHAN_ABORT and MULTI_CHAN_TRIGGER

INSTANTIATE_TEST_SUITE_P(
    Aborts, DmaRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        // At 100 ns, 15 of the 30 words are made: those stand, the counter is cleared, no flag.
        {"MidCopyKeepsWhatWasMade",
         setup_copy(0, 30) +
             std::vector<Op>{w(inte(0), 1), w(kMultiChanTrigger, 1), at(100), w(kChanAbort, 1),
                             r(kChanAbort, 0), r(ch(0, kCtrlTrig), copy_ctrl(0)),
                             r(ch(0, kTransCount), 0), r(ch(0, kReadAddr), kSrc + 60),
                             r(ch(0, kWriteAddr), kDst + 60), byte(kDst + 59, 59),
                             byte(kDst + 60, untouched(60)), at(400), r(kIntr, 0)}},
        {"AnIdleChannelIsLeftAsItIs",
         setup_copy(0, 3) + std::vector<Op>{w(kChanAbort, 1), r(ch(0, kReadAddr), kSrc),
                                            r(kDbgTcr0, 3), r(ch(0, kCtrlTrig), copy_ctrl(0))}},
        {"MultiTriggerStartsTheEnabledChannelsNamed",
         setup_copy(0, 30) + setup_copy(1, 30) + setup_copy(2, 30) +
             std::vector<Op>{w(ch(2, kAl1Ctrl), copy_ctrl(2) & ~ctrl::kEnable),
                             w(kMultiChanTrigger, 0xffff0007), r(kMultiChanTrigger, 0),
                             r(ch(0, kCtrlTrig), copy_ctrl(0) | kBusy),
                             r(ch(1, kCtrlTrig), copy_ctrl(1) | kBusy),
                             r(ch(2, kCtrlTrig), copy_ctrl(2) & ~ctrl::kEnable),
                             r(ch(3, kCtrlTrig), 0)}},
        {"TheBlockHasSixteenChannels", {r(kNChannels, 16)}},
    }),
    name_of);

// ---- CTRL's fields

INSTANTIATE_TEST_SUITE_P(
    Ctrl, DmaRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"BusyAndTheErrorFlagsAreNotWritten",
         {w(ch(0, kAl1Ctrl), 0xfc000000), r(ch(0, kCtrlTrig), 0),
          w(ch(0, kAl1Ctrl), 0x03ffffff & ~ctrl::kEnable), r(ch(0, kCtrlTrig), 0x03fffffe)}},
        // Paused at 100 ns with 15 words made, resumed at 500: the other 15 take 100 ns more.
        {"ClearingEnPausesAndSettingItResumes",
         setup_copy(0, 30) +
             std::vector<Op>{
                 w(kMultiChanTrigger, 1), at(100), w(ch(0, kAl1Ctrl) | kClr, ctrl::kEnable),
                 at(500), r(ch(0, kCtrlTrig), (copy_ctrl(0) & ~ctrl::kEnable) | kBusy),
                 r(ch(0, kTransCount), 15), byte(kDst + 59, 59), byte(kDst + 60, untouched(60)),
                 w(ch(0, kAl1Ctrl) | kSet, ctrl::kEnable), at(599),
                 r(ch(0, kCtrlTrig), copy_ctrl(0) | kBusy), at(600),
                 r(ch(0, kCtrlTrig), copy_ctrl(0)), byte(kDst + 119, 119)}},
        // What happens at the completion may change under a running channel.
        {"ChainAndQuietMayChangeWhileRunning",
         setup_copy(1, 4) + setup_copy(0, 30) +
             std::vector<Op>{
                 w(inte(0), 1), w(kMultiChanTrigger, 1), at(100),
                 w(ch(0, kAl1Ctrl), copy_ctrl(0, ctrl::kIrqQuiet) | 1u << ctrl::kChainToLsb),
                 at(200), r(kIntr, 0), r(ch(1, kCtrlTrig), copy_ctrl(1) | kBusy)}},
    }),
    name_of);

// ---- the shapes of memory transfers (memory holds byte i at kRam + i)

INSTANTIATE_TEST_SUITE_P(
    Transfers, DmaRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"BytesFromAFixedAddressFill",
         {w(ch(0, kReadAddr), kSrc + 9), w(ch(0, kWriteAddr), kDst), w(ch(0, kTransCount), 3),
          w(ch(0, kCtrlTrig), copy_ctrl(0, 0, 0) & ~ctrl::kIncrRead), at(100), byte(kDst, 9),
          byte(kDst + 2, 9), byte(kDst + 3, untouched(3)), r(ch(0, kReadAddr), kSrc + 9),
          r(ch(0, kWriteAddr), kDst + 3)}},
        // INCR with REV counts down; REV alone steps twice the size.
        {"HalfwordsReadDownward",
         {w(ch(0, kReadAddr), kSrc + 6), w(ch(0, kWriteAddr), kDst), w(ch(0, kTransCount), 3),
          w(ch(0, kCtrlTrig), copy_ctrl(0, ctrl::kIncrReadRev, 1)), at(100), byte(kDst, 6),
          byte(kDst + 1, 7), byte(kDst + 2, 4), byte(kDst + 5, 3), r(ch(0, kReadAddr), kSrc)}},
        {"WordsWrittenToEveryOtherWord",
         {w(ch(0, kReadAddr), kSrc), w(ch(0, kWriteAddr), kDst), w(ch(0, kTransCount), 2),
          w(ch(0, kCtrlTrig), (copy_ctrl(0) & ~ctrl::kIncrWrite) | ctrl::kIncrWriteRev), at(100),
          byte(kDst + 3, 3), byte(kDst + 4, untouched(4)), byte(kDst + 8, 4), byte(kDst + 11, 7),
          r(ch(0, kWriteAddr), kDst + 16)}},
        // An 8-byte ring on the read side: reads wrap inside it, writes run on.
        {"AReadRingWraps",
         {w(ch(0, kReadAddr), kSrc + 0x14), w(ch(0, kWriteAddr), kDst), w(ch(0, kTransCount), 3),
          w(ch(0, kCtrlTrig), copy_ctrl(0, 3u << ctrl::kRingSizeLsb)), at(100), byte(kDst, 0x14),
          byte(kDst + 4, 0x10), byte(kDst + 8, 0x14), r(ch(0, kReadAddr), kSrc + 0x10),
          r(ch(0, kWriteAddr), kDst + 12)}},
        {"AWriteRingWraps",
         {w(ch(0, kReadAddr), kSrc), w(ch(0, kWriteAddr), kDst), w(ch(0, kTransCount), 3),
          w(ch(0, kCtrlTrig), copy_ctrl(0, 3u << ctrl::kRingSizeLsb | ctrl::kRingSel)), at(100),
          byte(kDst, 8), byte(kDst + 4, 4), byte(kDst + 8, untouched(8)),
          r(ch(0, kWriteAddr), kDst + 4)}},
        {"ByteSwapReversesEachWord",
         {w(ch(0, kReadAddr), kSrc), w(ch(0, kWriteAddr), kDst), w(ch(0, kTransCount), 2),
          w(ch(0, kCtrlTrig), copy_ctrl(0, ctrl::kBswap)), at(100), byte(kDst, 3),
          byte(kDst + 3, 0), byte(kDst + 4, 7), byte(kDst + 7, 4)}},
        {"ByteSwapOfHalfwords",
         {w(ch(0, kReadAddr), kSrc), w(ch(0, kWriteAddr), kDst), w(ch(0, kTransCount), 2),
          w(ch(0, kCtrlTrig), copy_ctrl(0, ctrl::kBswap, 1)), at(100), byte(kDst, 1),
          byte(kDst + 1, 0), byte(kDst + 2, 3), byte(kDst + 4, untouched(4))}},
        // Into an SPI data register: the frames go to the SPI, the read address runs on.
        {"IntoAnSpiDataRegister",
         {w(ch(0, kReadAddr), kSrc + 1), w(ch(0, kWriteAddr), kSpiDr), w(ch(0, kTransCount), 10),
          w(ch(0, kCtrlTrig), feed_ctrl(0)), at(450), r(ch(0, kTransCount), 6),
          r(ch(0, kReadAddr), kSrc + 5), r(ch(0, kWriteAddr), kSpiDr), at(1000),
          r(ch(0, kCtrlTrig), feed_ctrl(0)), r(ch(0, kReadAddr), kSrc + 11)}},
    }),
    name_of);

// The feed's frames as the SPI takes them: the host address of the read, the step, the size.
TEST_F(DmaFace, AFeedHandsItsSpiTheFramesToSend) {
  run({w(ch(0, kReadAddr), kSrc + 1), w(ch(0, kWriteAddr), kSpiDr), w(ch(0, kTransCount), 10),
       w(ch(0, kCtrlTrig), feed_ctrl(0, ctrl::kIncrReadRev) | 1u << ctrl::kSizeLsb)});
  ASSERT_EQ(bus.feeds.size(), 1u);
  EXPECT_EQ(bus.feeds[0].src, reinterpret_cast<std::uintptr_t>(bus.ram.data() + 1));
  EXPECT_EQ(bus.feeds[0].stride, 4u) << "halfwords, every other one";
  EXPECT_EQ(bus.feeds[0].size, 2u);
  EXPECT_EQ(bus.feeds[0].count, 10u);
}

// An endless feed goes to its SPI in parts, each after the last, while the channel runs on.
TEST_F(DmaFace, AnEndlessFeedGoesOnPartAfterPart) {
  run({w(ch(0, kReadAddr), kSrc), w(ch(0, kWriteAddr), kSpiDr), w(ch(0, kTransCount), kEndless),
       w(ch(0, kCtrlTrig), feed_ctrl(0, 0))});
  const Time part = sim::Dma::kEndlessPart * kFrameNs;
  advance_to(2 * part + 1);
  ASSERT_EQ(bus.feeds.size(), 3u);
  EXPECT_EQ(bus.feeds[1].at, part);
  EXPECT_EQ(bus.feeds[2].at, 2 * part);
  EXPECT_EQ(dma.read(ch(0, kCtrlTrig)) & kBusy, kBusy);
}

// ---- what the block refuses and what it does not serve

struct RefusedCase {
  const char *name;
  std::vector<Op> ops;  // the last one is refused
  std::string panic;
};

std::ostream &operator<<(std::ostream &os, const RefusedCase &c) {
  return os << c.name;
}

class DmaRefusedRegs : public DmaFace, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(DmaRefusedRegs, EndsTheRunNamingTheRegister) {
  const RefusedCase &c = GetParam();
  std::vector<Op> ops = c.ops;
  const Op last = ops.back();
  ops.pop_back();
  run(ops);
  try {
    run({last});
    ADD_FAILURE() << "no panic";
  } catch (const sim::Panic &p) {
    EXPECT_EQ(p.message, c.panic);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Refused, DmaRefusedRegs,
    ::testing::ValuesIn(std::vector<RefusedCase>{
        {"PacedByADmaTimer",
         setup_copy(0, 4) +
             std::vector<Op>{w(ch(0, kCtrlTrig), (copy_ctrl(0) & ~(0x3fu << ctrl::kTreqLsb)) |
                                                     0x3cu << ctrl::kTreqLsb)},
         "DMA CH0_CTRL_TRIG write: DMA channel 0: pacing by DMA timer 1 is not modelled"},
        {"MemoryPacedByADreq",
         setup_copy(0, 4) +
             std::vector<Op>{w(ch(0, kCtrlTrig),
                               (copy_ctrl(0) & ~(0x3fu << ctrl::kTreqLsb)) | 5u << ctrl::kTreqLsb)},
         "DMA CH0_CTRL_TRIG write: DMA channel 0: memory pacing by DREQ 5 is not modelled"},
        {"TransferSizeThree",
         setup_copy(2, 4) + std::vector<Op>{w(ch(2, kCtrlTrig), copy_ctrl(2, 0, 3))},
         "DMA CH2_CTRL_TRIG write: DMA channel 2: transfer size 3 is not modelled"},
        {"AReservedCountMode",
         setup_copy(0, 4) + std::vector<Op>{w(ch(0, kAl1TransCountTrig), 0x20000004)},
         "DMA CH0_AL1_TRANS_COUNT_TRIG write: DMA channel 0: transfer count mode 2 (reserved) is "
         "not modelled"},
        {"AnEndlessCopy",
         setup_copy(0, 4) + std::vector<Op>{w(ch(0, kAl1TransCountTrig), kEndless)},
         "DMA CH0_AL1_TRANS_COUNT_TRIG write: DMA channel 0: an endless memory copy is not "
         "modelled"},
        {"ReadingPastMemory",
         setup_copy(0, 4, 0, kRam + 0xff8) + std::vector<Op>{w(kMultiChanTrigger, 1)},
         "DMA MULTI_CHAN_TRIGGER write: DMA channel 0 reads from 0x20000ff8, where there is no "
         "memory"},
        {"WritingToNull", setup_copy(0, 4, 0, kSrc, 0) + std::vector<Op>{w(kMultiChanTrigger, 1)},
         "DMA MULTI_CHAN_TRIGGER write: DMA channel 0 writes to a null address"},
        {"AnAddressOfARunningChannel",
         setup_copy(0, 30) + std::vector<Op>{w(kMultiChanTrigger, 1), w(ch(0, kAl2ReadAddr), kSrc)},
         "DMA CH0_AL2_READ_ADDR write: DMA channel 0 is busy (reprogramming a running channel is "
         "not modelled)"},
        {"TheSizeOfARunningChannel",
         setup_copy(0, 30) +
             std::vector<Op>{w(kMultiChanTrigger, 1), w(ch(0, kAl3Ctrl), copy_ctrl(0, 0, 1))},
         "DMA CH0_AL3_CTRL write: DMA channel 0 is busy (reprogramming a running channel is not "
         "modelled)"},
        {"AReadRingIntoAnSpi",
         {w(ch(0, kReadAddr), kSrc), w(ch(0, kWriteAddr), kSpiDr), w(ch(0, kTransCount), 4),
          w(ch(0, kCtrlTrig), feed_ctrl(0) | 4u << ctrl::kRingSizeLsb)},
         "DMA CH0_CTRL_TRIG write: DMA channel 0: an address ring feeding SPI1 is not modelled"},
        {"TwoChannelsIntoOneSpi",
         {w(ch(0, kReadAddr), kSrc), w(ch(0, kWriteAddr), kSpiDr), w(ch(0, kTransCount), 4),
          w(ch(0, kCtrlTrig), feed_ctrl(0)), w(ch(1, kReadAddr), kSrc),
          w(ch(1, kWriteAddr), kSpiDr), w(ch(1, kTransCount), 4),
          w(ch(1, kCtrlTrig), feed_ctrl(1))},
         "DMA CH1_CTRL_TRIG write: DMA channel 1: feeding SPI1 while DMA channel 0 feeds it is "
         "not modelled"},
    }),
    name_of);

struct UnservedCase {
  const char *name;
  std::uint32_t offset;
  bool write;
  const char *reg;
};

std::ostream &operator<<(std::ostream &os, const UnservedCase &c) {
  return os << c.name;
}

class DmaUnserved : public DmaFace, public ::testing::WithParamInterface<UnservedCase> {};

// What the model does not do ends the run naming the register, never passing in silence.
TEST_P(DmaUnserved, IsAnUnmodelledAccess) {
  const UnservedCase &c = GetParam();
  try {
    if (c.write) {
      dma.write(c.offset, 0x11);
    } else {
      dma.read(c.offset);
    }
    ADD_FAILURE() << "served";
  } catch (const sim::UnmodelledAccess &u) {
    EXPECT_EQ(u.block, "DMA");
    EXPECT_EQ(u.reg, c.reg);
    EXPECT_EQ(u.write, c.write);
    EXPECT_EQ(u.offset, c.offset);
  }
}

INSTANTIATE_TEST_SUITE_P(Registers, DmaUnserved,
                         ::testing::ValuesIn(std::vector<UnservedCase>{
                             {"PacingTimer", kTimer0 + 8, true, "TIMER2"},
                             {"SnifferControl", kSniffCtrl, true, "SNIFF_CTRL"},
                             {"SnifferData", kSniffData, false, "SNIFF_DATA"},
                             {"FifoLevels", kFifoLevels, false, "FIFO_LEVELS"},
                             {"SecurityOfAChannel", kSeccfgCh0 + 4 * 15, false, "SECCFG_CH15"},
                             {"SecurityOfALine", kSeccfgCh0 + 4 * 17, true, "SECCFG_IRQ1"},
                             {"TheMpu", kMpuCtrl + 8, false, "MPU_LAR0"},
                             {"DreqCounter", kDbgCtdreq0 + 3 * kChannelStride, true,
                              "CH3_DBG_CTDREQ"},
                             {"NothingThere", 0x46c, false, "+0x46c"},
                             {"ThroughTheSetAlias", kSet | kSniffCtrl, true, "SNIFF_CTRL"},
                         }),
                         name_of);

}  // namespace
