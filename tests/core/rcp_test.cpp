// The redundancy coprocessor as hardware/rcp.h and crt0 use it, for a healthy core: the salt,
// the status crt0 branches on, canaries, the boolean and integer checks, the sequence counter;
// a failed check, a use before the salt and a second salt end the run.

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "coproc_encode.h"
#include "core/coproc_insn.h"
#include "core/fake_cpu.h"
#include "core/rcp.h"

namespace {

using namespace coproctest;
using sim::core::CoprocInsn;
using sim::core::CoprocOutcome;
using sim::core::Rcp;

// Feeds encoded coprocessor instructions to an Rcp, with a FakeCpu supplying and receiving the
// registers. The RcpCases table plays a sequence on one Rcp, where each step but the last must
// succeed and the last must end with the stated outcome; salt and sequence count carry over from
// step to step. The RcpState tests instead look at what an instruction leaves in a register or the
// flags. Apart from the status read, the checks need a salt first, so nearly every sequence opens
// with one.
constexpr std::uint32_t kTrue = Rcp::kTrue, kFalse = Rcp::kFalse;

// Operands in r0 and r1; reads into r2.
struct Step {
  std::uint32_t insn;
  std::uint32_t r0 = 0;
  std::uint32_t r1 = 0;
};

// The last operand picks the core whose salt is set, 0 here and 1 below; the salt's two words come
// from r0 and r1.
constexpr std::uint32_t kSalt0 = mcrr(7, 8, 0, 1, 0);
constexpr std::uint32_t kSalt1 = mcrr(7, 8, 0, 1, 1);
constexpr std::uint32_t kStatus = mrc(7, 1, 2, 0, 0, 0);

struct RcpCase {
  const char *name;
  // Must hold at least one step: with none, the loop checks nothing and the test passes.
  std::vector<Step> steps;  // all but the last must be done
  CoprocOutcome::Kind last;
};

void PrintTo(const RcpCase &c, std::ostream *os) {
  *os << c.name;
}

class RcpCases : public ::testing::TestWithParam<RcpCase> {};

TEST_P(RcpCases, LastStepAsTheChipTakesIt) {
  Rcp rcp;
  sim::core::test::FakeCpu cpu;
  const RcpCase &c = GetParam();
  for (std::size_t i = 0; i < c.steps.size(); ++i) {
    // Both registers are rewritten at every step, to 0 where the case gives no value, so no
    // operand leaks in from the step before.
    cpu.set_reg(0, c.steps[i].r0);
    cpu.set_reg(1, c.steps[i].r1);
    // The decoded result is dereferenced unchecked, so a case may only use words that decode; an
    // Unknown outcome has to come from execute.
    const CoprocOutcome o = rcp.execute(*CoprocInsn::decode(c.steps[i].insn), cpu);
    if (i + 1 < c.steps.size()) {
      // Stops at the first failed setup step, as the last outcome would mean nothing after it.
      ASSERT_TRUE(o.ok()) << "step " << i << ": " << o.why;
    } else {
      EXPECT_EQ(o.kind, c.last) << o.why;
      if (o.kind == CoprocOutcome::Kind::Refused) {
        EXPECT_FALSE(o.why.empty());
      }
    }
  }
}

// The xor checks take a value masked by the second operand: kTrue ^ 0x1234 with 0x1234 gives kTrue
// back, and 0x96009600 ^ 0x5a5a with 0x5a5a gives 0x96009600. In the count cases the two register
// fields form the number, so 1, 2 is 0x12. A check that passes advances the count, which is why
// 0x12 and then 0x13 succeed, while checking 0x13 straight after setting 0x12 is refused.
INSTANTIATE_TEST_SUITE_P(
    Instructions, RcpCases,
    ::testing::ValuesIn(std::vector<RcpCase>{
        {"SaltThenChecksThatHold",
         {{kSalt0, 1, 2},
          {mcr(7, 1, 0, 0, 0, 0), kFalse},
          {mcr(7, 2, 0, 0, 0, 0) | kForm2, kTrue},
          {mcr(7, 3, 0, 0, 0, 1), kFalse},
          {mcrr(7, 0, 0, 1, 8), kTrue, kFalse},
          {mcrr(7, 1, 0, 1, 0), kTrue, kTrue},
          {mcrr(7, 2, 0, 1, 0), kFalse, kTrue},
          {mcrr(7, 3, 0, 1, 8), kTrue ^ 0x1234, 0x1234},
          {mcrr(7, 4, 0, 1, 0), kTrue ^ 0xffff0000, 0xffff0000},
          {mcrr(7, 5, 0, 1, 8), kFalse ^ 7, 7},
          {mcrr(7, 6, 0, 1, 8), 0x96009600 ^ 0x5a5a, 0x5a5a},
          {mcrr(7, 7, 0, 1, 0) | kForm2, 42, 42}},
         CoprocOutcome::Kind::Done},
        {"BtrueOfFalse",
         {{kSalt0, 1, 2}, {mcr(7, 2, 0, 0, 0, 0), kFalse}},
         CoprocOutcome::Kind::Refused},
        {"BvalidOfOther",
         {{kSalt0, 1, 2}, {mcr(7, 1, 0, 0, 0, 0), 1}},
         CoprocOutcome::Kind::Refused},
        {"B2orOfTwoFalse",
         {{kSalt0, 1, 2}, {mcrr(7, 2, 0, 1, 0), kFalse, kFalse}},
         CoprocOutcome::Kind::Refused},
        {"B2andOfOneFalse",
         {{kSalt0, 1, 2}, {mcrr(7, 1, 0, 1, 0), kTrue, kFalse}},
         CoprocOutcome::Kind::Refused},
        {"IequalOfTwo",
         {{kSalt0, 1, 2}, {mcrr(7, 7, 0, 1, 0), 1, 2}},
         CoprocOutcome::Kind::Refused},
        {"CheckBeforeTheSalt", {{mcr(7, 1, 0, 0, 0, 0), kTrue}}, CoprocOutcome::Kind::Refused},
        {"SaltTwice", {{kSalt0, 1, 2}, {kSalt0, 1, 2}}, CoprocOutcome::Kind::Refused},
        {"EachCoresSaltOnce",
         {{kSalt0, 1, 2}, {kSalt1, 3, 4}, {kStatus}},
         CoprocOutcome::Kind::Done},
        {"CountSetThenChecked",
         {{kSalt0, 1, 2},
          {mcr(7, 4, 0, 1, 2, 0)},
          {mcr(7, 5, 0, 1, 2, 1)},
          {mcr(7, 5, 0, 1, 3, 1) | kForm2}},
         CoprocOutcome::Kind::Done},
        {"CountOutOfStep",
         {{kSalt0, 1, 2}, {mcr(7, 4, 0, 1, 2, 0)}, {mcr(7, 5, 0, 1, 3, 1)}},
         CoprocOutcome::Kind::Refused},
        {"Panic", {{kSalt0, 1, 2}, {cdp(7, 0, 0, 0, 0, 1)}}, CoprocOutcome::Kind::Refused},
        {"UnknownCheck",
         {{kSalt0, 1, 2}, {mcrr(7, 9, 0, 1, 0), 1, 1}},
         CoprocOutcome::Kind::Unknown},
    }),
    [](const auto &info) { return std::string(info.param.name); });

class RcpState : public ::testing::Test {
 protected:
  // False covers both Refused and Unknown; the tests here do not tell them apart.
  bool exec(std::uint32_t insn) { return rcp.execute(*CoprocInsn::decode(insn), cpu).ok(); }
  Rcp rcp;
  sim::core::test::FakeCpu cpu;
};

TEST_F(RcpState, StatusSetsNOnceSaltedAsCrt0Reads) {
  cpu.set_special(sim::core::Special::Xpsr, 0x01000000);
  // Register 15 as the target of an MRC means the top four bits go to the NZCV flags rather than
  // to a register.
  ASSERT_TRUE(exec(mrc(7, 1, 15, 0, 0, 0)));
  EXPECT_EQ(cpu.special(sim::core::Special::Xpsr) >> 31, 0u);
  ASSERT_TRUE(exec(kStatus));
  EXPECT_EQ(cpu.reg(2), kFalse);
  cpu.set_reg(0, 0x20000000);
  cpu.set_reg(1, 0x20000000);
  ASSERT_TRUE(exec(kSalt0));
  ASSERT_TRUE(exec(mrc(7, 1, 15, 0, 0, 0)));
  // The flags become 0xa, N and C set, and the T bit from 0x01000000 survives: only the top four
  // bits may change.
  EXPECT_EQ(cpu.special(sim::core::Special::Xpsr), 0xa1000000u);
  ASSERT_TRUE(exec(kStatus));
  EXPECT_EQ(cpu.reg(2), kTrue);
}

TEST_F(RcpState, CanariesCheckAgainstTheirOwnTagAndSaltOnly) {
  cpu.set_reg(0, 0x1234);
  cpu.set_reg(1, 0x5678);
  ASSERT_TRUE(exec(kSalt0));
  ASSERT_TRUE(exec(mrc(7, 0, 2, 4, 2, 1)));  // tag 0x42
  // Kept aside because the next read overwrites r2 with the canary for the other tag.
  const std::uint32_t c42 = cpu.reg(2);
  ASSERT_TRUE(exec(mrc(7, 0, 2, 4, 3, 1) | kForm2));  // tag 0x43
  EXPECT_NE(cpu.reg(2), c42);
  cpu.set_reg(0, c42);
  EXPECT_TRUE(exec(mcr(7, 0, 0, 4, 2, 1)));
  EXPECT_TRUE(exec(mcr(7, 0, 0, 4, 2, 1) | kForm2));
  // The right canary under the wrong tag must fail, just as one flipped bit under the right tag
  // does below.
  EXPECT_FALSE(exec(mcr(7, 0, 0, 4, 3, 1)));
  cpu.set_reg(0, c42 ^ 1);
  EXPECT_FALSE(exec(mcr(7, 0, 0, 4, 2, 1)));
}

TEST_F(RcpState, RandomBytesAreBytesThatVary) {
  cpu.set_reg(0, 0x9abcdef0);
  cpu.set_reg(1, 0x12345678);
  ASSERT_TRUE(exec(kSalt0));
  std::vector<std::uint32_t> seen;
  for (int i = 0; i < 16; ++i) {
    ASSERT_TRUE(exec(mrc(7, 2, 2, 0, 0, 0) | kForm2));
    EXPECT_LT(cpu.reg(2), 256u);
    seen.push_back(cpu.reg(2));
  }
  std::sort(seen.begin(), seen.end());
  // std::unique drops only adjacent repeats, hence the sort. At least 9 of the 16 draws must
  // differ, which leaves room for chance repeats.
  EXPECT_GT(std::unique(seen.begin(), seen.end()) - seen.begin(), 8);
}

}  // namespace
