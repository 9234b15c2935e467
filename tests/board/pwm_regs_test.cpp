// The PWM block through its register face, as the core's bus would reach it: offsets and fields
// as the RP2350's hardware_regs pwm.h gives them, written out here on their own.
#include <cstdio>
#include <string>
#include <vector>

#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;  // cases print as their name

constexpr std::uint32_t kXor = 0x1000, kSet = 0x2000, kClr = 0x3000;
constexpr std::uint32_t kCsr = 0x00, kDiv = 0x04, kCtr = 0x08, kCc = 0x0c, kTop = 0x10;
constexpr std::uint32_t kEn = 0xf0, kIntr = 0xf4;
constexpr std::uint32_t kInte0 = 0xf8, kIntf0 = 0xfc, kInts0 = 0x100;
constexpr std::uint32_t kInte1 = 0x104, kIntf1 = 0x108, kInts1 = 0x10c;

constexpr std::uint32_t ch(unsigned slice, std::uint32_t reg) {
  return slice * 0x14 + reg;
}

// At a divider of 1.0 a count lasts 1 / 150 MHz: 20 ns are 3 counts.
struct Step {
  enum Kind { Write, Read, Wait } kind;
  std::uint32_t offset;  // alias bits included
  std::uint32_t value;   // written; expected; ns to wait
};

Step W(std::uint32_t offset, std::uint32_t value) {
  return {Step::Write, offset, value};
}
Step R(std::uint32_t offset, std::uint32_t expected) {
  return {Step::Read, offset, expected};
}
Step Wait(std::uint32_t ns) {
  return {Step::Wait, 0, ns};
}

std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(v));
  return text;
}

void run_steps(sim::Board &board, const std::vector<Step> &steps) {
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step &s = steps[i];
    switch (s.kind) {
      case Step::Write:
        board.pwm().write(s.offset, s.value);
        break;
      case Step::Wait:
        board.advance(s.value);
        break;
      case Step::Read:
        EXPECT_EQ(hex(board.pwm().read(s.offset)), hex(s.value))
            << "step " << i << ": reading " << hex(s.offset) << " at " << board.now() << " ns";
        break;
    }
  }
}

struct RegCase {
  const char *name;
  std::vector<Step> steps;
};

class PwmRegs : public BoardTest, public ::testing::WithParamInterface<RegCase> {};

TEST_P(PwmRegs, ReadBackAsTheChipDocuments) {
  run_steps(board, GetParam().steps);
}

const RegCase kRegCases[] = {
    {"ResetValues",
     {R(ch(0, kCsr), 0), R(ch(0, kDiv), 0x10), R(ch(0, kCtr), 0), R(ch(0, kCc), 0),
      R(ch(0, kTop), 0xffff), R(ch(11, kDiv), 0x10), R(ch(11, kTop), 0xffff), R(kEn, 0),
      R(kIntr, 0), R(kInte0, 0), R(kIntf0, 0), R(kInts0, 0), R(kInte1, 0), R(kIntf1, 0),
      R(kInts1, 0)}},
    // ---- CSR and EN
    {"CsrKeepsEnPhaseCorrectAndInversions",
     {W(ch(5, kCsr), 0xffffff0f), R(ch(5, kCsr), 0x0f), R(kEn, 1u << 5),
      W(ch(5, kCsr) | kClr, 0x01), R(ch(5, kCsr), 0x0e), R(kEn, 0)}},
    {"CsrThroughXorFlipsTheInversions",
     {W(ch(2, kCsr), 0x4), W(ch(2, kCsr) | kXor, 0xc), R(ch(2, kCsr), 0x8)}},
    {"EnStartsAndStopsEverySliceWritten",
     {W(kEn, 0xfffff005), R(kEn, 0x005), R(ch(0, kCsr), 1), R(ch(1, kCsr), 0), R(ch(2, kCsr), 1),
      W(kEn | kSet, 0x800), R(kEn, 0x805), R(ch(11, kCsr), 1), W(kEn | kClr, 0x001),
      R(ch(0, kCsr), 0), R(kEn, 0x804)}},
    {"SlicesStartedByEnCountTogether",
     {W(ch(0, kTop), 99), W(ch(1, kTop), 99), W(kEn, 3), Wait(1000), R(ch(0, kCtr), 50),
      R(ch(1, kCtr), 50), R(ch(2, kCtr), 0)}},
    // ---- DIV, CC, TOP hold their fields
    {"DivHoldsTwelveBits", {W(ch(3, kDiv), 0xfffff123), R(ch(3, kDiv), 0x123)}},
    {"CcHoldsBothLevels",
     {W(ch(3, kCc), 0x1234abcd), R(ch(3, kCc), 0x1234abcd), W(ch(3, kCc) | kXor, 0x0000ffff),
      R(ch(3, kCc), 0x12345432), W(ch(3, kCc) | kClr, 0xffff0000), R(ch(3, kCc), 0x5432)}},
    {"TopHoldsSixteenBits", {W(ch(3, kTop), 0xabcd1234), R(ch(3, kTop), 0x1234)}},
    // ---- the counter, worked out from time
    {"CounterCountsAtTheDividedClockAndWraps",
     // 1000 ns are 150 counts: one period of 100, then 50.
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 1), Wait(1000), R(ch(0, kCtr), 50)}},
    {"CounterAtAFractionalDivider",
     // 2.5: a count every 16.67 ns, 60 in 1000 ns.
     {W(ch(0, kDiv), 0x28), W(ch(0, kCsr), 1), Wait(1000), R(ch(0, kCtr), 60)}},
    {"CounterHoldsWhileStopped",
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 1), Wait(100), W(ch(0, kCsr), 0), Wait(1000),
      R(ch(0, kCtr), 15), W(ch(0, kCsr), 1), Wait(20), R(ch(0, kCtr), 18)}},
    {"PhaseCorrectCountsBackDown",
     // 200 counts a period: up 0-99, down 99-0. 150 counts in: 49 on the way down.
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 3), Wait(1000), R(ch(0, kCtr), 49), Wait(400),
      R(ch(0, kCtr), 10)}},
    {"PhaseCorrectSwitchedOnKeepsTheCount",
     // From count 15 up; 90 counts later 5 past the top on the way down.
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 1), Wait(100), W(ch(0, kCsr), 3), R(ch(0, kCtr), 15),
      Wait(600), R(ch(0, kCtr), 94), Wait(100), R(ch(0, kCtr), 79)}},
    {"CounterWrittenWhileCounting",
     {W(ch(0, kTop), 999), W(ch(0, kCsr), 1), Wait(100), W(ch(0, kCtr), 500), R(ch(0, kCtr), 500),
      Wait(20), R(ch(0, kCtr), 503)}},
    {"CounterWrittenWhileStopped",
     {W(ch(0, kCtr), 77), R(ch(0, kCtr), 77), W(ch(0, kCsr), 1), Wait(20), R(ch(0, kCtr), 80)}},
    {"CounterWrittenOnTheWayDownCountsDown",
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 3), Wait(1000), W(ch(0, kCtr), 30), Wait(20),
      R(ch(0, kCtr), 27)}},
    // ---- double buffering
    {"TopWrittenWhileCountingIsTakenAtTheWrap",
     // Written at count 15; the period of 100 runs out, then periods of 10.
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 1), Wait(100), W(ch(0, kTop), 9), R(ch(0, kTop), 9),
      Wait(500), R(ch(0, kCtr), 90), Wait(100), R(ch(0, kCtr), 5)}},
    {"TopWrittenWhileStoppedIsTakenAtOnce",
     {W(ch(0, kTop), 9), W(ch(0, kCsr), 1), Wait(100), R(ch(0, kCtr), 5)}},
    {"TopWaitingForTheWrapIsTakenWhenStopped",
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 1), Wait(20), W(ch(0, kTop), 9), W(ch(0, kCsr), 0),
      W(ch(0, kCsr), 1), Wait(60), R(ch(0, kCtr), 2)}},
    // ---- the divider applies at once
    {"DividerTakesEffectAtOnce",
     // Count 15 starts at 100 ns; from it, counts of 13.33 ns: 12 more in 160 ns.
     {W(ch(0, kCsr), 1), Wait(100), W(ch(0, kDiv), 0x20), Wait(160), R(ch(0, kCtr), 27)}},
    {"DividerShorterThanTheCountSoFarStartsTheNextCountNow",
     // 10 ns into a count of 13.33 ns, the divider drops to 1.0: count 1 starts then.
     // Counts of 6.67 ns from 10 ns on: count 2 until 23.33 ns (kept, count 0's start would
     // make 22 ns count 3).
     {W(ch(0, kDiv), 0x20), W(ch(0, kCsr), 1), Wait(10), W(ch(0, kDiv), 0x10), R(ch(0, kCtr), 1),
      Wait(12), R(ch(0, kCtr), 2), Wait(8), R(ch(0, kCtr), 4)}},
    {"DividerWrittenWhileStoppedKeepsTheCount",
     {W(ch(0, kCsr), 1), Wait(100), W(ch(0, kCsr), 0), W(ch(0, kDiv), 0x40), R(ch(0, kCtr), 15),
      W(ch(0, kCsr), 1), Wait(80), R(ch(0, kCtr), 18)}},
    // ---- wrap flags
    {"WrapFlagRisesAtTheWrapsFirstWholeNs",
     // 100 counts end at 666.67 ns.
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 1), Wait(666), R(kIntr, 0), Wait(1), R(kIntr, 1)}},
    {"WrapFlagClearsByWritingOneAndRisesAtTheNextWrap",
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 1), Wait(700), W(kIntr, 1), R(kIntr, 0), Wait(600),
      R(kIntr, 0), Wait(100), R(kIntr, 1)}},
    {"WrapFlagStaysUpOverManyWraps",
     {W(ch(0, kTop), 9), W(ch(0, kCsr), 1), Wait(10000), R(kIntr, 1), W(kIntr, 1), Wait(66),
      R(kIntr, 0), Wait(1), R(kIntr, 1)}},
    {"PhaseCorrectWrapsAtZero",
     // 200 counts a period: 1333.33 ns.
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 3), Wait(1333), R(kIntr, 0), Wait(1), R(kIntr, 1)}},
    {"WrapFlagStaysUpThroughLaterWrites",
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 1), Wait(700), W(ch(0, kCc), 5), W(ch(0, kCsr), 0),
      R(kIntr, 1)}},
    {"StoppedSliceRaisesNoFlag", {W(ch(0, kTop), 9), Wait(10000), R(kIntr, 0)}},
    {"IntrClearsThroughSetButNotClr",
     {W(ch(0, kTop), 99), W(ch(1, kTop), 99), W(kEn, 3), Wait(700), R(kIntr, 3), W(kIntr | kClr, 3),
      R(kIntr, 3), W(kIntr | kSet, 2), R(kIntr, 1), W(kIntr, 0xfffff000), R(kIntr, 1)}},
    {"CounterWrittenPastTheWrapTimeMovesTheFlag",
     // Set back to 0 at count 90, the slice wraps 100 counts later.
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 1), Wait(600), W(ch(0, kCtr), 0), Wait(100), R(kIntr, 0),
      Wait(567), R(kIntr, 1)}},
    // ---- the two lines' enables, forces and status
    {"IntsIsTheEnabledFlagsAndTheForcedOnes",
     {W(ch(0, kTop), 99), W(ch(2, kTop), 99), W(kEn, 5), W(kInte0, 1), W(kInte1, 4), Wait(700),
      R(kIntr, 5), R(kInts0, 1), R(kInts1, 4), W(kIntf0, 0x800), R(kInts0, 0x801), W(kIntr, 5),
      R(kInts0, 0x800), R(kInts1, 0), W(kIntf0, 0), R(kInts0, 0)}},
    {"EnablesAndForcesHoldTwelveBits",
     {W(kInte0, 0xffffffff), R(kInte0, 0xfff), W(kInte0 | kClr, 0x00f), R(kInte0, 0xff0),
      W(kIntf1, 0xffffffff), R(kIntf1, 0xfff), R(kInts1, 0xfff), W(kInte1 | kSet, 0x3),
      R(kInte1, 0x3)}},
    {"IntsIgnoresWrites", {W(kIntf1, 2), W(kInts1, 0), R(kInts1, 2), W(kInts0, 7), R(kInts0, 0)}},
};

INSTANTIATE_TEST_SUITE_P(Block, PwmRegs, ::testing::ValuesIn(kRegCases),
                         [](const auto &info) { return std::string(info.param.name); });

// What the block does not model: the access is refused naming the register, and changes nothing.
struct RefusedCase {
  const char *name;
  std::vector<Step> setup;
  Step refused;  // a write, or a read (its value unused)
  const char *reg;
  std::vector<Step> after;  // reads: nothing changed
};

class PwmRefused : public BoardTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(PwmRefused, NamesTheRegisterAndChangesNothing) {
  const RefusedCase &c = GetParam();
  run_steps(board, c.setup);
  try {
    if (c.refused.kind == Step::Write) {
      board.pwm().write(c.refused.offset, c.refused.value);
    } else {
      board.pwm().read(c.refused.offset);
    }
    FAIL() << "served " << hex(c.refused.offset);
  } catch (const sim::UnmodelledAccess &u) {
    EXPECT_EQ(u.block, "PWM");
    EXPECT_EQ(u.reg, c.reg);
    EXPECT_EQ(u.write, c.refused.kind == Step::Write);
  }
  run_steps(board, c.after);
}

const RefusedCase kRefused[] = {
    {"GatedByTheBPin", {}, W(ch(0, kCsr), 0x11), "CH0_CSR", {R(ch(0, kCsr), 0), R(kEn, 0)}},
    {"CountingBRisingEdges", {}, W(ch(4, kCsr), 0x20), "CH4_CSR", {R(ch(4, kCsr), 0)}},
    {"CountingBFallingEdgesThroughSet",
     {W(ch(0, kCsr), 0x4)},
     W(ch(0, kCsr) | kSet, 0x30),
     "CH0_CSR",
     {R(ch(0, kCsr), 0x4)}},
    {"PhaseAdvance", {}, W(ch(0, kCsr) | kSet, 0x80), "CH0_CSR", {R(ch(0, kCsr), 0)}},
    {"PhaseRetard", {}, W(ch(0, kCsr) | kSet, 0x40), "CH0_CSR", {R(ch(0, kCsr), 0)}},
    {"DividerBelowOne", {}, W(ch(0, kDiv), 0x00f), "CH0_DIV", {R(ch(0, kDiv), 0x10)}},
    {"DividerClearedToZero", {}, W(ch(7, kDiv) | kClr, 0xff0), "CH7_DIV", {R(ch(7, kDiv), 0x10)}},
    {"CounterAboveTheWrap",
     {W(ch(11, kTop), 99), W(ch(11, kCtr), 40)},
     W(ch(11, kCtr), 100),
     "CH11_CTR",
     {R(ch(11, kCtr), 40)}},
    {"CounterAboveTheWrapInForce",
     // The wrap written waits for the wrap: until then 99 holds.
     {W(ch(0, kTop), 99), W(ch(0, kCsr), 1), W(ch(0, kTop), 999)},
     W(ch(0, kCtr), 500),
     "CH0_CTR",
     {R(ch(0, kCtr), 0)}},
    {"ReadPastIrq1Ints", {}, R(0x110, 0), "+0x110", {}},
    {"WritePastIrq1Ints", {}, W(0x2110, 1), "+0x110", {}},
    {"UnalignedRead", {}, R(ch(0, kDiv) + 1, 0), "+0x005", {}},
};

INSTANTIATE_TEST_SUITE_P(Block, PwmRefused, ::testing::ValuesIn(kRefused),
                         [](const auto &info) { return std::string(info.param.name); });

// Observers hear the compare register's levels on every write to it, whichever alias.
TEST_F(BoardTest, PwmCcWritesAreToldForBothChannels) {
  board.pwm().write(ch(3, kCc), 0x00070005);
  board.pwm().write(ch(3, kCc) | kXor, 0);  // a masked write of a level already there
  board.pwm().write(ch(3, kCc) | kSet, 0x00080000);
  const std::vector<std::uint16_t> expected = {5, 7, 5, 7, 5, 0xf};
  ASSERT_EQ(rec.pwm.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(rec.pwm[i].slice, 3u) << "report " << i;
    EXPECT_EQ(rec.pwm[i].channel, i % 2) << "report " << i;
    EXPECT_EQ(rec.pwm[i].level, expected[i]) << "report " << i;
  }
  rec.pwm.clear();
  board.pwm().write(ch(3, kTop), 5);
  EXPECT_TRUE(rec.pwm.empty()) << "TOP is no compare level";
}

// A pin in PWM function follows what the registers make of it as they are written.
TEST_F(BoardTest, PwmPadsFollowRegisterWrites) {
  gpio_set_function(7, GPIO_FUNC_PWM);  // slice 3, channel B
  const Time written = board.now();     // the register writes below take no time
  board.pwm().write(ch(3, kCc), 0x00010000);
  EXPECT_TRUE(board.pad_level(7)) << "stopped at count 0, below level 1";
  board.pwm().write(ch(3, kCsr), 0x8);
  EXPECT_FALSE(board.pad_level(7)) << "B inverted";
  board.pwm().write(ch(3, kCsr) | kClr, 0x8);
  board.pwm().write(ch(3, kCtr), 1);
  EXPECT_FALSE(board.pad_level(7)) << "count 1 is not below level 1";
  const std::vector<PinEvent> e = rec.pins_of(7);
  ASSERT_EQ(e.size(), 4u);
  for (std::size_t i = 0; i < e.size(); ++i) {
    EXPECT_EQ(e[i].level, i % 2 == 0) << "change " << i;
    EXPECT_EQ(e[i].t, written) << "change " << i;
  }
}

}  // namespace
}  // namespace boardtest
