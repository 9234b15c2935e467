// The GPIO coprocessor's instructions as hardware/gpio_coproc.h emits them, over a board's SIO:
// each leaves GPIO_OUT and GPIO_OE as the SIO store it stands for would, reads what the SIO
// reads, and reaches the pads and observers by the same path. Also the decoding of the words
// the pico2 build of the demo holds (as arm-none-eabi-objdump lists them).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/board.h"
#include "core/coproc_insn.h"
#include "core/coprocessors.h"
#include "core/fake_cpu.h"
#include "coproc_encode.h"

namespace {

using namespace coproctest;
using sim::core::Coprocessors;
using sim::core::CoprocOutcome;
using sim::core::test::FakeCpu;

// Runs coprocessor instruction words through Coprocessors and checks the result on the board's
// SIO, the pads and the fake registers. One table checks the disassembly text alone; the others
// set operands in r0 and r1, execute a word, and expect new output values, an UnmodelledAccess
// naming a high register, or an outcome that changes nothing. The GpioCoproc fixture supplies the
// board, cpu and coprocessors afresh to each test, and the last test goes through step(), which
// also fetches from memory and moves PC.
struct DecodeCase {
  const char *name;
  std::uint32_t insn;
  const char *text;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, AsTheAssemblerWritesIt) {
  EXPECT_EQ(Coprocessors::describe(GetParam().insn), GetParam().text);
}

// The fields can be read off the word: in 0xec443040 bits 16-19 hold 4 (r4), bits 12-15 hold 3
// (r3), bits 8-11 hold 0 (p0) and bits 4-7 hold 4 (#4). The FPU load has 11 in bits 8-11, and like
// the non-coprocessor word it is expected back as plain hex.
INSTANTIATE_TEST_SUITE_P(
    Words, Decode,
    ::testing::ValuesIn(std::vector<DecodeCase>{
        // Words of the demo's pico2 build: gpio_put, gpio_set_dir, the double wrappers.
        {"GpioPut", 0xec443040, "mcrr p0, #4, r3, r4, c0"},
        {"GpioSetDir", 0xec445044, "mcrr p0, #4, r5, r4, c4"},
        {"EngagedPeek", 0xfe10f430, "mrc2 p4, #0, APSR_nzcv, c0, c0, #1"},
        {"WriteXUnpacked", 0xec410410, "mcrr p4, #1, r0, r1, c0"},
        {"WriteYUnpacked", 0xec432411, "mcrr p4, #1, r2, r3, c1"},
        {"Add0", 0xee000401, "cdp p4, #0, c0, c0, c1, #0"},
        {"Add1", 0xee100401, "cdp p4, #1, c0, c0, c1, #0"},
        {"NormaliseRoundDouble", 0xee800420, "cdp p4, #8, c0, c0, c0, #1"},
        {"ReadSum", 0xec510410, "mrrc p4, #1, r0, r1, c0"},
        {"SavePeekX", 0xfc510408, "mrrc2 p4, #0, r0, r1, c8"},
        {"ReadCompare", 0xee100430, "mrc p4, #0, r0, c0, c0, #1"},
        {"NotACoprocessorWord", 0xbf00bf00, "0xbf00bf00"},
        {"FpuLoadIsNotOneOfThem", 0xed9f8ba5, "0xed9f8ba5"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// A step: r0 and r1 set, then the instruction (operands in r0/r1, reads into r2/r3).
struct Step {
  // r0 and r1 are written before each step even when left at 0, so no operand carries over from
  // the step before.
  std::uint32_t insn;
  std::uint32_t r0 = 0;
  std::uint32_t r1 = 0;
};

struct GpioCase {
  const char *name;
  std::vector<Step> steps;
  // Both outputs are compared in each case, so a write to one that disturbed the other would fail.
  std::uint32_t out;  // GPIO_OUT after
  std::uint32_t oe;   // GPIO_OE after
  std::uint32_t r2 = 0;
  std::uint32_t r3 = 0;
};

// GoogleTest finds this overload when it prints a parameter, and so shows the case's name in place
// of the struct's raw bytes.
void PrintTo(const GpioCase &c, std::ostream *os) {
  *os << c.name;
}

class GpioCoproc : public ::testing::Test {
 protected:
  CoprocOutcome exec(std::uint32_t insn) { return copro.execute(insn, cpu); }
  void run(const std::vector<Step> &steps) {
    for (const Step &s : steps) {
      cpu.set_reg(0, s.r0);
      cpu.set_reg(1, s.r1);
      const CoprocOutcome o = exec(s.insn);
      // A fatal failure returns from run(), so the steps after a rejected one are not executed.
      ASSERT_TRUE(o.ok()) << Coprocessors::describe(s.insn);
    }
  }

  // The board must be declared before copro, which is built from its SIO; members are constructed
  // in the order of declaration.
  sim::Board board;
  FakeCpu cpu;
  Coprocessors copro{board.sio()};
};

// Adds a parameter to the shared fixture, so the table cases and the plain TEST_F tests use the
// same run() and exec().
class GpioCoprocCases : public GpioCoproc, public ::testing::WithParamInterface<GpioCase> {};

TEST_P(GpioCoprocCases, ActsAsTheSioRegister) {
  const GpioCase &c = GetParam();
  run(c.steps);
  EXPECT_EQ(board.sio().out(), c.out);
  EXPECT_EQ(board.sio().oe(), c.oe);
  // r2 and r3 start at 0 and default to 0 in the table, so a case without reads also checks that
  // they are left alone.
  EXPECT_EQ(cpu.reg(2), c.r2);
  EXPECT_EQ(cpu.reg(3), c.r3);
}

// Operands: r0 (Rt) and r1 (Rt2).
constexpr std::uint32_t kOutPut = mcr(0, 0, 0, 0, 0), kOutXor = mcr(0, 1, 0, 0, 0),
                        kOutSet = mcr(0, 2, 0, 0, 0), kOutClr = mcr(0, 3, 0, 0, 0);
// CRm, the last argument, picks the register: 0 is GPIO_OUT and 4 is GPIO_OE. The second argument
// picks the operation, from 0 to 3: put, xor, set, clear.
constexpr std::uint32_t kOePut = mcr(0, 0, 0, 0, 4), kOeXor = mcr(0, 1, 0, 0, 4),
                        kOeSet = mcr(0, 2, 0, 0, 4), kOeClr = mcr(0, 3, 0, 0, 4);

// The steps of a case build on each other. In OutPutXorSetClr, 0x0f0 ^ 0x0ff is 0x00f, setting
// 0x100 gives 0x10f, and clearing 0x003 leaves 0x10c. In OneOutputPutBySecondOperandsBit0 the
// value 3 counts as 1 and 2 as 0, so pin 9 stays high and pin 7 ends low. In IndexedLowHalf r1 is
// 0 to pick the low half: 0xf0 ^ 0x3c is 0xcc, then 0xcd after the set and 0x4d after the clear.
INSTANTIATE_TEST_SUITE_P(
    Instructions, GpioCoprocCases,
    ::testing::ValuesIn(std::vector<GpioCase>{
        {"OutPutXorSetClr",
         {{kOutPut, 0x0f0}, {kOutXor, 0x0ff}, {kOutSet, 0x100}, {kOutClr, 0x003}},
         0x10c,
         0},
        {"OePutXorSetClr",
         {{kOePut, 0x0f0}, {kOeXor, 0x0ff}, {kOeSet, 0x100}, {kOeClr, 0x003}},
         0,
         0x10c},
        {"OutKeepsBankZerosPins", {{kOutPut, 0xffffffff}}, 0x3fffffff, 0},
        {"OneOutputPutBySecondOperandsBit0",
         {{mcrr(0, 4, 0, 1, 0), 7, 1}, {mcrr(0, 4, 0, 1, 0), 9, 3}, {mcrr(0, 4, 0, 1, 0), 7, 2}},
         1u << 9,
         0},
        {"OneOutputEnablePut",
         {{mcrr(0, 4, 0, 1, 4), 25, 1}, {mcrr(0, 4, 0, 1, 4), 0, 1}, {mcrr(0, 4, 0, 1, 4), 25, 0}},
         0,
         1},
        {"OnePinXorSetClr",
         {{mcr(0, 6, 0, 0, 0), 3},
          {mcr(0, 6, 0, 0, 0), 4},
          {mcr(0, 5, 0, 0, 0), 3},
          {mcr(0, 5, 0, 0, 0), 5},
          {mcr(0, 7, 0, 0, 0), 4},
          {mcr(0, 6, 0, 0, 4), 8},
          {mcr(0, 5, 0, 0, 4), 9},
          {mcr(0, 7, 0, 0, 4), 8}},
         1u << 5,
         1u << 9},
        {"OnePinConditionalOnlyWhenBit0",
         {{mcrr(0, 6, 0, 1, 0), 2, 0},
          {mcrr(0, 6, 0, 1, 0), 3, 1},
          {mcrr(0, 5, 0, 1, 0), 3, 2},
          {mcrr(0, 5, 0, 1, 0), 4, 1},
          {mcrr(0, 7, 0, 1, 0), 4, 0},
          {mcrr(0, 6, 0, 1, 4), 6, 1},
          {mcrr(0, 7, 0, 1, 4), 6, 1},
          {mcrr(0, 6, 0, 1, 4), 11, 1}},
         (1u << 3) | (1u << 4),
         1u << 11},
        {"BothHalvesWithHighZeroLeaveItAlone",
         {{mcrr(0, 2, 0, 1, 0), 0x30, 0},
          {mcrr(0, 1, 0, 1, 0), 0x11, 0},
          {mcrr(0, 3, 0, 1, 0), 0x01, 0},
          {mcrr(0, 2, 0, 1, 4), 0x06, 0},
          {mcrr(0, 3, 0, 1, 4), 0x02, 0},
          {mcrr(0, 1, 0, 1, 4), 0x01, 0}},
         0x20,
         0x05},
        {"IndexedLowHalf",
         {{mcrr(0, 8, 0, 1, 0), 0xf0, 0},
          {mcrr(0, 9, 0, 1, 0), 0x3c, 0},
          {mcrr(0, 10, 0, 1, 0), 0x1, 0},
          {mcrr(0, 11, 0, 1, 0), 0x80, 0},
          {mcrr(0, 8, 0, 1, 4), 0x3, 0},
          {mcrr(0, 10, 0, 1, 4), 0x8, 0},
          {mcrr(0, 11, 0, 1, 4), 0x1, 0},
          {mcrr(0, 9, 0, 1, 4), 0x6, 0}},
         0x4d,
         0x0c},
        {"ReadsOutAndOe",
         {{kOutPut, 0x1234}, {kOePut, 0x0f00}, {mrc(0, 0, 2, 0, 0)}, {mrc(0, 0, 3, 0, 4)}},
         0x1234,
         0x0f00,
         0x1234,
         0x0f00},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GpioCoproc, ReadsTheInputsAsGpioIn) {
  // Pin 4 pulled up with its input on; pin 5 pulled up with it off (reads 0).
  board.pads_bank0().write(4 + 4 * 4, sim::PadsBank0::kIe | sim::PadsBank0::kPue);
  // The pull-up is the same as pin 4's, so only the missing input enable can make this pin read 0.
  board.pads_bank0().write(4 + 4 * 5, sim::PadsBank0::kPue);
  ASSERT_TRUE(exec(mrc(0, 0, 2, 0, 8)).ok());
  EXPECT_EQ(cpu.reg(2), 1u << 4);
  // The same inputs read through the SIO's own register must agree with the coprocessor's answer.
  EXPECT_EQ(cpu.reg(2), board.sio().read(0x004));
}

TEST_F(GpioCoproc, ReadToApsrSetsTheFlagsAlone) {
  // The low bits and the Thumb bit, 0x01000000, are set beforehand so that losing them would show.
  cpu.set_special(sim::core::Special::Xpsr, 0x01000003);
  run({{kOutPut, 0x20000000}});
  // Rt of 15 means the flags, not PC. Bit 29 of GPIO_OUT lands on the carry flag, turning
  // 0x01000003 into 0x21000003.
  ASSERT_TRUE(exec(mrc(0, 0, 15, 0, 0)).ok());
  EXPECT_EQ(cpu.special(sim::core::Special::Xpsr), 0x21000003u);
}

// An observer of pin 3's pad: the coprocessor's writes reach it as a store to SIO does.
class PadWatch : public sim::BoardObserver {
 public:
  sim::Interests interests() const override {
    sim::Interests i;
    i.pins = sim::Interests::pin(3);
    return i;
  }
  void on_pin_level(sim::Time, unsigned pin, bool level) override {
    // Packs pin and level into one number: pin 3 going high is 7, going low is 6.
    levels.push_back(pin * 2 + level);
  }
  std::vector<unsigned> levels;
};

TEST_F(GpioCoproc, OutputsReachThePadAndItsObservers) {
  PadWatch watch;
  board.add_observer(&watch);
  // The pull-down holds the pad low before it is driven, so the setup and the output enable cause
  // no level change and the first one heard is the rise.
  board.pads_bank0().write(4 + 4 * 3, sim::PadsBank0::kIe | sim::PadsBank0::kPde);
  board.io_bank0().write(8 * 3 + 4, 5);  // SIO function
  // Output enable comes first, while GPIO_OUT is still 0; the second step then raises the pad.
  run({{mcrr(0, 4, 0, 1, 4), 3, 1}, {mcrr(0, 4, 0, 1, 0), 3, 1}});
  EXPECT_TRUE(board.pad_level(3));
  // Opcode 5 toggles the single pin named in r0, so pin 3 falls again.
  run({{mcr(0, 5, 0, 0, 0), 3}});
  EXPECT_FALSE(board.pad_level(3));
  // The watch is a local and the board outlives it, so it is taken off before the test body ends.
  board.remove_observer(&watch);
  EXPECT_EQ(watch.levels, (std::vector<unsigned>{7, 6}));
}

struct HighCase {
  const char *name;
  Step step;
  const char *reg;  // the SIO register the run ends naming
};

void PrintTo(const HighCase &c, std::ostream *os) {
  *os << c.name;
}

class GpioCoprocHigh : public GpioCoproc, public ::testing::WithParamInterface<HighCase> {};

// Registers of the high bank end in an exception, so success here means catching UnmodelledAccess
// with the expected name; a normal return reaches FAIL().
TEST_P(GpioCoprocHigh, EndsAsTheSioStoreWould) {
  cpu.set_reg(0, GetParam().step.r0);
  cpu.set_reg(1, GetParam().step.r1);
  try {
    exec(GetParam().step.insn);
    FAIL() << "no unmodelled access";
  } catch (const sim::UnmodelledAccess &u) {
    EXPECT_EQ(u.block, "SIO");
    EXPECT_EQ(u.reg, GetParam().reg);
  }
}

// A put of both halves writes the high register even when r1 is 0, whereas the set ends here only
// because r1 has bits in it. A single pin above 31 goes to the high bank, and putting 1 to pin 40
// is named as a set, not as a put.
INSTANTIATE_TEST_SUITE_P(
    Registers, GpioCoprocHigh,
    ::testing::ValuesIn(std::vector<HighCase>{
        {"HighOutPut", {mcr(0, 0, 0, 0, 1), 1}, "GPIO_HI_OUT"},
        {"HighOeSet", {mcr(0, 2, 0, 0, 5), 1}, "GPIO_HI_OE_SET"},
        {"BothHalvesPutWritesTheHighOne", {mcrr(0, 0, 0, 1, 0), 1, 0}, "GPIO_HI_OUT"},
        {"BothHalvesSetWithHighBits", {mcrr(0, 2, 0, 1, 4), 0, 2}, "GPIO_HI_OE_SET"},
        {"PinPastBankZero", {mcrr(0, 4, 0, 1, 0), 40, 1}, "GPIO_HI_OUT_SET"},
        {"PinPastBankZeroCleared", {mcr(0, 7, 0, 0, 4), 33}, "GPIO_HI_OE_CLR"},
        {"IndexedHighHalf", {mcrr(0, 9, 0, 1, 0), 4, 1}, "GPIO_HI_OUT_XOR"},
        {"HighInputs", {mrc(0, 0, 2, 0, 9)}, "GPIO_HI_IN"},
        {"BothHalvesOfTheInputs", {mrrc(0, 0, 2, 3, 8)}, "GPIO_HI_IN"},
    }),
    [](const auto &info) { return std::string(info.param.name); });

struct RejectCase {
  const char *name;
  Step step;
  // Refused is expected for a known encoding with an operand out of range, Unknown for an encoding
  // that is not one of the GPIO instructions.
  CoprocOutcome::Kind kind;
};

void PrintTo(const RejectCase &c, std::ostream *os) {
  *os << c.name;
}

class GpioCoprocRejects : public GpioCoproc, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(GpioCoprocRejects, NamedAndNothingChanges) {
  // Both outputs start with distinct, non-zero patterns, so a stray set, clear or swap would show
  // in the final checks.
  run({{kOutPut, 0x55}, {kOePut, 0xaa}});
  cpu.set_reg(0, GetParam().step.r0);
  cpu.set_reg(1, GetParam().step.r1);
  const CoprocOutcome o = exec(GetParam().step.insn);
  EXPECT_EQ(o.kind, GetParam().kind);
  // A refusal must carry a reason; for Unknown, the text is not checked.
  if (o.kind == CoprocOutcome::Kind::Refused) {
    EXPECT_FALSE(o.why.empty());
  }
  EXPECT_EQ(board.sio().out(), 0x55u);
  EXPECT_EQ(board.sio().oe(), 0xaau);
}

// The limits are tried from just outside: pin 64 when 63 is the last, and index 2 when 1 selects
// the high half. The Unknown rows mostly alter one field of an otherwise valid word, such as opc2,
// CRn or the coprocessor number.
INSTANTIATE_TEST_SUITE_P(
    Encodings, GpioCoprocRejects,
    ::testing::ValuesIn(std::vector<RejectCase>{
        {"PinPast63", {mcrr(0, 4, 0, 1, 0), 64, 1}, CoprocOutcome::Kind::Refused},
        {"OnePinPast63", {mcr(0, 6, 0, 0, 4), 200}, CoprocOutcome::Kind::Refused},
        {"IndexPastHigh", {mcrr(0, 8, 0, 1, 0), 1, 2}, CoprocOutcome::Kind::Refused},
        {"McrOpc4", {mcr(0, 4, 0, 0, 0), 1}, CoprocOutcome::Kind::Unknown},
        {"McrOtherRegister", {mcr(0, 2, 0, 0, 2), 1}, CoprocOutcome::Kind::Unknown},
        {"McrOpc2", {mcr(0, 2, 0, 0, 0, 1), 1}, CoprocOutcome::Kind::Unknown},
        {"McrCrn", {mcr(0, 2, 0, 1, 0), 1}, CoprocOutcome::Kind::Unknown},
        {"OnePinOnAHighRegister", {mcr(0, 6, 0, 0, 1), 1}, CoprocOutcome::Kind::Unknown},
        {"McrrOpc12", {mcrr(0, 12, 0, 1, 0), 1, 0}, CoprocOutcome::Kind::Unknown},
        {"McrrOtherRegister", {mcrr(0, 2, 0, 1, 1), 1, 0}, CoprocOutcome::Kind::Unknown},
        {"MrcOtherRegister", {mrc(0, 0, 2, 0, 3)}, CoprocOutcome::Kind::Unknown},
        {"MrcOpc1", {mrc(0, 1, 2, 0, 0)}, CoprocOutcome::Kind::Unknown},
        {"MrrcOpc1", {mrrc(0, 1, 2, 3, 0)}, CoprocOutcome::Kind::Unknown},
        {"Cdp", {cdp(0, 0, 0, 0, 0, 0)}, CoprocOutcome::Kind::Unknown},
        {"TwoForm", {mcrr(0, 2, 0, 1, 0) | kForm2, 1, 0}, CoprocOutcome::Kind::Unknown},
        {"OtherCoprocessor", {mcrr(3, 2, 0, 1, 0), 1, 0}, CoprocOutcome::Kind::Unknown},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(GpioCoproc, StepFetchesExecutesAndMovesPcPastIt) {
  // Two words are mapped, one for each step() below; the reference stays good because nothing else
  // is mapped.
  std::vector<std::uint8_t> &mem = cpu.map(0x10000100, 8);
  // gpio_put(7, 1) as the demo's build has it: mcrr p0, #4, r3, r4, c0 (0xec44 0x3040).
  const std::uint8_t put[] = {0x44, 0xec, 0x40, 0x30, 0x00, 0xbf, 0x00, 0xbf};
  // Thumb code is stored as little-endian halfwords with the leading one first, so 0xec44 0x3040
  // becomes 44 ec 40 30. The other four bytes are two 0xbf00 halfwords, the word that must not be
  // taken for a coprocessor instruction.
  std::copy(std::begin(put), std::end(put), mem.begin());
  // This word names r3 and r4, not the r0 and r1 used by the tables: pin 7, value 1.
  cpu.set_reg(3, 7);
  cpu.set_reg(4, 1);
  ASSERT_TRUE(copro.step(cpu, 0x10000100).ok());
  EXPECT_EQ(board.sio().out(), 1u << 7);
  // The instruction is four bytes long, so PC ends at the second word.
  EXPECT_EQ(cpu.reg(FakeCpu::kPc), 0x10000104u);
  // A word that is none: Unknown, PC where it was.
  EXPECT_EQ(copro.step(cpu, 0x10000104).kind, CoprocOutcome::Kind::Unknown);
  // PC still holds the address the first step left, so an unknown word can be handled by whoever
  // called step().
  EXPECT_EQ(cpu.reg(FakeCpu::kPc), 0x10000104u);
}

}  // namespace
