// The double coprocessor model through the SDK's canned sequences, bit for bit against the host's
// IEEE-754 doubles under the chip's rules (dcp_reference.h): a table of edge cases and a
// deterministic sweep of random operands for each operation pico_double uses; the few results
// that are rules of ours rather than the host's (a NaN against a NaN, the flush at the normal
// range's edge) as numbers; the engaged state saved and restored around an interrupting
// operation; fma's use of the multiply's tail.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "dcp_reference.h"
#include "dcp_sequences.h"

namespace {

using namespace dcpseq;

enum class Op {
  Add,
  Sub,
  Mul,
  Div,
  Sqrt,
  Cmp,
  D2iz,
  D2uiz,
  D2f,
  F2d,
  I2d,
  Ui2d,
  // pico_float_pico_dcp's (a plain build's floats are the FPU's)
  FAdd,
  FSub,
  FMul,
  FDiv,
  FSqrt,
  I2f,
  F2iz
};

const char *op_name(Op op) {
  static const char *const kNames[] = {"add",   "sub",  "mul",   "div", "sqrt", "cmp",  "d2iz",
                                       "d2uiz", "d2f",  "f2d",   "i2d", "ui2d", "fadd", "fsub",
                                       "fmul",  "fdiv", "fsqrt", "i2f", "f2iz"};
  return kNames[static_cast<int>(op)];
}

// The model's result and the reference's, as 64-bit patterns (compares as RCMP's Z, C, V).
struct Results {
  std::uint64_t got;
  std::uint64_t want;
};

std::uint64_t cmp_flags(int r) {
  // Z equal, C x >= y, V unordered (N, the engaged flag, is left out).
  return r == 2 ? 0x1 : r == 0 ? 0x6 : r > 0 ? 0x2 : 0x0;
}

Results run(Runner &m, Op op, std::uint64_t x, std::uint64_t y) {
  // Floats from the patterns' high words: their sign, exponent and leading fraction bits.
  const bool single = op >= Op::FAdd && op != Op::I2f;
  const std::uint32_t x32 = static_cast<std::uint32_t>(single ? x >> 32 : x);
  const std::uint32_t y32 = static_cast<std::uint32_t>(y >> 32);
  switch (op) {
    case Op::Add:
      return {m.dadd(x, y), dcpref::add(x, y)};
    case Op::Sub:
      return {m.dsub(x, y), dcpref::sub(x, y)};
    case Op::Mul:
      return {m.dmul(x, y), dcpref::mul(x, y)};
    case Op::Div:
      return {m.ddiv(x, y), dcpref::div(x, y)};
    case Op::Sqrt:
      return {m.dsqrt(x), dcpref::sqrt(x)};
    case Op::Cmp:
      return {(m.dcmp(x, y) >> 28) & 7, cmp_flags(dcpref::cmp(x, y))};
    case Op::D2iz:
      return {m.d2iz(x), static_cast<std::uint32_t>(dcpref::d2iz(x))};
    case Op::D2uiz:
      return {m.d2uiz(x), dcpref::d2uiz(x)};
    case Op::D2f:
      return {m.d2f(x), dcpref::d2f(x)};
    case Op::F2d:
      return {m.f2d(x32), dcpref::f2d(x32)};
    case Op::I2d:
      return {m.i2d(x32), dcpref::u(static_cast<double>(static_cast<std::int32_t>(x32)))};
    case Op::Ui2d:
      return {m.ui2d(x32), dcpref::u(static_cast<double>(x32))};
    case Op::FAdd:
      return {m.fadd(x32, y32), dcpref::fadd(x32, y32)};
    case Op::FSub:
      return {m.fsub(x32, y32), dcpref::fsub(x32, y32)};
    case Op::FMul:
      return {m.fmul(x32, y32), dcpref::fmul(x32, y32)};
    case Op::FDiv:
      return {m.fdiv(x32, y32), dcpref::fdiv(x32, y32)};
    case Op::FSqrt:
      return {m.fsqrt(x32), dcpref::fsqrt(x32)};
    case Op::I2f:
      return {m.i2f(x32), dcpref::uf(static_cast<float>(static_cast<std::int32_t>(x32)))};
    case Op::F2iz:
      return {m.f2iz(x32), static_cast<std::uint32_t>(dcpref::f2iz(x32))};
  }
  return {0, 1};
}

std::string hex(std::uint64_t v) {
  char t[24];
  std::snprintf(t, sizeof t, "%016llx", static_cast<unsigned long long>(v));
  return t;
}

constexpr std::uint64_t kPosZero = 0, kNegZero = 0x8000000000000000ull;
constexpr std::uint64_t kOne = 0x3ff0000000000000ull, kNegOne = 0xbff0000000000000ull;
constexpr std::uint64_t kTwo = 0x4000000000000000ull, kThree = 0x4008000000000000ull;
constexpr std::uint64_t kInf = 0x7ff0000000000000ull, kNegInf = 0xfff0000000000000ull;
constexpr std::uint64_t kQnan = 0x7ff8000000000123ull, kSnan = 0xfff4000000000456ull;
constexpr std::uint64_t kMin = 0x0010000000000000ull;     // the smallest normal
constexpr std::uint64_t kSub = 0x000fffffffffffffull;     // the largest subnormal
constexpr std::uint64_t kNegSub = 0x8000000000000001ull;  // the smallest negative subnormal
constexpr std::uint64_t kMax = 0x7fefffffffffffffull;
constexpr std::uint64_t kBelowOne = 0x3fefffffffffffffull;  // 1 - 2^-53
constexpr std::uint64_t kAboveOne = 0x3ff0000000000001ull;  // 1 + 2^-52

struct EdgeCase {
  const char *name;
  Op op;
  std::uint64_t x;
  std::uint64_t y;
};

void PrintTo(const EdgeCase &c, std::ostream *os) {
  *os << c.name;
}

class DcpEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(DcpEdges, AsTheHostUnderTheChipsRules) {
  Runner m;
  const EdgeCase &c = GetParam();
  const Results r = run(m, c.op, c.x, c.y);
  EXPECT_EQ(hex(r.got), hex(r.want)) << op_name(c.op) << "(" << hex(c.x) << ", " << hex(c.y) << ")";
}

INSTANTIATE_TEST_SUITE_P(
    Operations, DcpEdges,
    ::testing::ValuesIn(std::vector<EdgeCase>{
        {"AddExact", Op::Add, kOne, kTwo},
        {"AddZeros", Op::Add, kNegZero, kPosZero},
        {"AddNegativeZeros", Op::Add, kNegZero, kNegZero},
        {"AddCancelsToPositiveZero", Op::Add, kThree, kThree ^ kNegZero},
        {"AddRoundsTiesToEven", Op::Add, kOne, 0x3ca0000000000000ull},  // 1 + 2^-53
        {"AddRoundsUpPastHalf", Op::Add, kOne, 0x3ca0000000000001ull},
        {"AddFarApart", Op::Add, kOne, 0x0350000000000000ull},
        {"AddFarApartSubtracting", Op::Add, kOne, 0x8350000000000000ull},
        {"AddOverflows", Op::Add, kMax, 0x7ca0000000000000ull},
        {"AddInfinities", Op::Add, kInf, kInf},
        {"AddOppositeInfinities", Op::Add, kInf, kNegInf},
        {"AddNanFirst", Op::Add, kQnan, kOne},
        {"AddNanSecond", Op::Add, kOne, kSnan},
        {"AddSubnormalsAreZeros", Op::Add, kNegSub, kSub},
        {"AddSubnormalToNormal", Op::Add, kMin, kSub},
        {"AddDifferenceBelowNormal", Op::Add, 0x0010000000000003ull, 0x8010000000000001ull},
        {"SubEqual", Op::Sub, kTwo, kTwo},
        {"SubNegativeZeroFromZero", Op::Sub, kPosZero, kNegZero},
        {"SubZeroFromNegativeZero", Op::Sub, kNegZero, kPosZero},
        {"SubCancellation", Op::Sub, kAboveOne, kOne},
        {"SubSameInfinities", Op::Sub, kNegInf, kNegInf},
        {"SubFromSubnormal", Op::Sub, kNegSub, kThree},
        {"MulExact", Op::Mul, kThree, kNegOne},
        {"MulRounds", Op::Mul, kAboveOne, kAboveOne},
        {"MulZeroInfinity", Op::Mul, kPosZero, kNegInf},
        {"MulSubnormalIsSignedZero", Op::Mul, 0x4d10000000000123ull, 0x8000000000012345ull},
        {"MulOverflows", Op::Mul, kMax, kTwo},
        {"MulUnderflowsToSignedZero", Op::Mul, kMin, 0xbfe0000000000000ull},
        {"MulToTheSmallestNormal", Op::Mul, kMin, kOne},
        {"MulNan", Op::Mul, kOne, kSnan},
        {"MulInfinity", Op::Mul, kNegInf, kThree},
        {"DivExact", Op::Div, kThree, kTwo},
        {"DivRounds", Op::Div, kOne, kThree},
        {"DivByZero", Op::Div, kNegOne, kPosZero},
        {"DivBySubnormal", Op::Div, kOne, kNegSub},
        {"DivZeroByZero", Op::Div, kPosZero, kNegZero},
        {"DivInfinities", Op::Div, kInf, kNegInf},
        {"DivByInfinity", Op::Div, kThree, kNegInf},
        {"DivOverflows", Op::Div, kMax, 0x3fe0000000000000ull},
        {"DivUnderflows", Op::Div, kMin, kThree},
        {"DivLargestMantissas", Op::Div, 0x3fffffffffffffffull, kAboveOne},
        {"SqrtExact", Op::Sqrt, 0x4010000000000000ull, 0},
        {"SqrtTwo", Op::Sqrt, kTwo, 0},
        {"SqrtOddExponent", Op::Sqrt, kThree, 0},
        {"SqrtNegativeZero", Op::Sqrt, kNegZero, 0},
        {"SqrtNegativeSubnormal", Op::Sqrt, kNegSub, 0},
        {"SqrtNegative", Op::Sqrt, kNegOne, 0},
        {"SqrtInfinity", Op::Sqrt, kInf, 0},
        {"SqrtNegativeInfinity", Op::Sqrt, kNegInf, 0},
        {"SqrtNan", Op::Sqrt, kSnan, 0},
        {"SqrtSmallest", Op::Sqrt, kMin, 0},
        {"SqrtLargest", Op::Sqrt, kMax, 0},
        {"CmpLess", Op::Cmp, kOne, kTwo},
        {"CmpGreater", Op::Cmp, kTwo, kNegInf},
        {"CmpZerosEqual", Op::Cmp, kNegZero, kPosZero},
        {"CmpSubnormalIsZero", Op::Cmp, kSub, kPosZero},
        {"CmpNegatives", Op::Cmp, 0xc000000000000000ull, kNegOne},
        {"CmpInfinitiesEqual", Op::Cmp, kInf, kInf},
        {"CmpNanUnordered", Op::Cmp, kOne, kQnan},
        {"CmpNanFirstUnordered", Op::Cmp, kSnan, kSnan},
        {"D2izTruncates", Op::D2iz, 0xc004000000000000ull, 0},  // -2.5
        {"D2izLargest", Op::D2iz, 0x41dfffffffc00000ull, 0},    // 2^31 - 1
        {"D2izSaturates", Op::D2iz, 0x41e0000000000000ull, 0},  // 2^31
        {"D2izSaturatesNegative", Op::D2iz, 0xc1e0000000200000ull, 0},
        {"D2izMostNegative", Op::D2iz, 0xc1e0000000000000ull, 0},
        {"D2izBelowOne", Op::D2iz, kBelowOne, 0},
        {"D2izInfinity", Op::D2iz, kNegInf, 0},
        {"D2izNan", Op::D2iz, kQnan, 0},
        {"D2izNegativeNan", Op::D2iz, kSnan, 0},
        {"D2uizNegative", Op::D2uiz, 0xbfe8000000000000ull, 0},
        {"D2uizLargest", Op::D2uiz, 0x41efffffffe00000ull, 0},
        {"D2uizSaturates", Op::D2uiz, 0x41f0000000000000ull, 0},
        {"D2uizTwoTo63", Op::D2uiz, 0x43e0000000000000ull, 0},
        {"D2fRounds", Op::D2f, 0x3fb999999999999aull, 0},  // 0.1
        {"D2fTiesToEven", Op::D2f, 0x3ff0000010000000ull, 0},
        {"D2fOverflows", Op::D2f, 0x47efffffffffffffull, 0},
        {"D2fBelowFloatsNormals", Op::D2f, 0x3800000000000000ull - 1, 0},
        {"D2fSmallestNormal", Op::D2f, 0x3810000000000000ull, 0},
        {"D2fNan", Op::D2f, 0xfff4000000000456ull, 0},
        {"F2dSubnormalIsZero", Op::F2d, 0x80000001u, 0},
        {"F2dNormal", Op::F2d, 0x3dcccccdu, 0},
        {"F2dNan", Op::F2d, 0x7f800001u, 0},
        {"F2dInfinity", Op::F2d, 0xff800000u, 0},
        {"I2dMostNegative", Op::I2d, 0x80000000u, 0},
        {"I2dMinusOne", Op::I2d, 0xffffffffu, 0},
        {"I2dZero", Op::I2d, 0, 0},
        {"Ui2dLargest", Op::Ui2d, 0xffffffffu, 0},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// Results that are the chip's rules rather than something the host computes.
struct RuleCase {
  const char *name;
  Op op;
  std::uint64_t x;
  std::uint64_t y;
  std::uint64_t want;
};

void PrintTo(const RuleCase &c, std::ostream *os) {
  *os << c.name;
}

class DcpRules : public ::testing::TestWithParam<RuleCase> {};

TEST_P(DcpRules, GiveTheChipsResult) {
  Runner m;
  const RuleCase &c = GetParam();
  EXPECT_EQ(hex(run(m, c.op, c.x, c.y).got), hex(c.want));
}

INSTANTIATE_TEST_SUITE_P(
    Rules, DcpRules,
    ::testing::ValuesIn(std::vector<RuleCase>{
        // Two NaNs: the first operand's, quieted, sign and payload kept.
        {"AddTwoNans", Op::Add, kSnan, kQnan, 0xfffc000000000456ull},
        {"MulTwoNans", Op::Mul, kQnan, kSnan, kQnan},
        {"DivTwoNans", Op::Div, kSnan, kQnan, 0xfffc000000000456ull},
        {"MulNanKeepsPayloadAndSign", Op::Mul, kThree, 0xfff5000000000abcull,
         0xfffd000000000abcull},
        // Invalid operations: the default NaN, negative.
        {"InfinityMinusInfinity", Op::Sub, kInf, kInf, dcpref::kDefaultNan},
        {"SqrtOfNegative", Op::Sqrt, 0xc000000000000000ull, 0, dcpref::kDefaultNan},
        // Subnormal inputs are zeros of their sign; subnormal results are zeros of theirs.
        {"SubnormalsCancel", Op::Add, 0x800c000000000001ull, 0x0007000000000000ull, 0},
        {"TinyProductIsZero", Op::Mul, 0x8070000000000001ull, 0x8070000000000000ull, 0},
        // Rounded with an unbounded exponent, then flushed: 2^-1022 (1 - 2^-53) stays below.
        {"JustBelowTheSmallestNormal", Op::Mul, kMin, kBelowOne, 0},
        {"DivideJustBelowTheSmallestNormal", Op::Div, kMin, kAboveOne, 0},
        {"NanToIntSaturatesBySign", Op::D2iz, 0x7ff0000000000001ull, 0, 0x7fffffff},
        {"NegativeNanToUintIsZero", Op::D2uiz, 0xfff0000000000001ull, 0, 0},
        {"FloatSubnormalResultIsZero", Op::D2f, 0x3690000000000000ull, 0, 0},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// A deterministic generator of operands: random patterns (all exponents, NaNs among them) and,
// as often, pairs close in exponent (cancellation, ties) or near the range's edges.
class Operands {
 public:
  explicit Operands(std::uint64_t seed) : s_(seed) {}
  std::uint64_t next() {
    s_ += 0x9e3779b97f4a7c15ull;
    std::uint64_t z = s_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  std::pair<std::uint64_t, std::uint64_t> pair() {
    const std::uint64_t a = next(), b = next(), pick = next();
    switch (pick % 4) {
      case 0:
        return {a, b};
      case 1: {
        // Same neighbourhood: cancellation and near-ties.
        const std::uint64_t near = (a & 0xfff0000000000000ull) ^ (b & 0x800fffffffffffffull);
        return {a, near ^ ((pick >> 8) % 64 << 52)};
      }
      case 2: {
        // Exponents that multiply or divide to the range's edges.
        const std::uint64_t ea = (pick >> 8) % 2047,
                            eb = (2046 + 1023 - ea + (pick >> 20) % 8) % 2047;
        return {(a & 0x800fffffffffffffull) | ea << 52, (b & 0x800fffffffffffffull) | eb << 52};
      }
      default: {
        // Short mantissas: exact results, ties.
        const std::uint64_t mask = ~((std::uint64_t{1} << ((pick >> 8) % 52)) - 1);
        return {(a & mask) | (pick & 0x3ff0000000000000ull), (b & mask) | 0x3ff0000000000000ull};
      }
    }
  }

 private:
  std::uint64_t s_;
};

class DcpSweep : public ::testing::TestWithParam<Op> {};

TEST_P(DcpSweep, BitForBitWithTheHost) {
  Runner m;
  Operands gen(0x5eed0000u + static_cast<unsigned>(GetParam()));
  int failures = 0;
  for (int i = 0; i < 40000 && failures < 10; ++i) {
    auto [x, y] = gen.pair();
    const Results r = run(m, GetParam(), x, y);
    if (r.got != r.want) {
      ++failures;
      ADD_FAILURE() << op_name(GetParam()) << "(" << hex(x) << ", " << hex(y) << "): got "
                    << hex(r.got) << ", want " << hex(r.want);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Operations, DcpSweep,
                         ::testing::Values(Op::Add, Op::Sub, Op::Mul, Op::Div, Op::Sqrt, Op::Cmp,
                                           Op::D2iz, Op::D2uiz, Op::D2f, Op::F2d, Op::I2d, Op::Ui2d,
                                           Op::FAdd, Op::FSub, Op::FMul, Op::FDiv, Op::FSqrt,
                                           Op::I2f, Op::F2iz),
                         [](const auto &info) { return std::string(op_name(info.param)); });

// The wrappers' flags: N is the engaged flag (writes set it, a result read in R form clears it;
// the P forms peek), Z, C, V the comparison's.
TEST(DcpEngaged, WritesSetItResultReadsClearItPeeksDoNot) {
  Runner m;
  ASSERT_TRUE(m.exec(RCMP(15) | kForm2));
  EXPECT_EQ(m.cpu.special(sim::core::Special::Xpsr) >> 31, 0u) << "engaged at reset";
  m.set64(0, kOne);
  ASSERT_TRUE(m.all({WXUP(0, 1), RCMP(15) | kForm2}));
  EXPECT_EQ(m.cpu.special(sim::core::Special::Xpsr) >> 31, 1u);
  ASSERT_TRUE(m.all({RDDA(2, 3) | kForm2, RCMP(15) | kForm2}));
  EXPECT_EQ(m.cpu.special(sim::core::Special::Xpsr) >> 31, 1u) << "a peek released it";
  ASSERT_TRUE(m.all({RDDA(2, 3), RCMP(15) | kForm2}));
  EXPECT_EQ(m.cpu.special(sim::core::Special::Xpsr) >> 31, 0u);
  EXPECT_EQ(m.get64(2), kOne);
}

TEST(DcpEngaged, FlagsReadLeaveTheRestOfXpsr) {
  Runner m;
  m.cpu.set_special(sim::core::Special::Xpsr, 0x01000025);
  m.set64(0, kOne);
  m.set64(2, kOne);
  ASSERT_TRUE(m.all({WXUP(0, 1), WYUP(2, 3), ADD0, RCMP(15)}));
  // Engaged, equal, greater or equal.
  EXPECT_EQ(m.cpu.special(sim::core::Special::Xpsr), 0xe1000025u);
}

// An interrupt's handler that uses doubles while a multiply is half done: it saves the state
// (PXMD, PYMD, REFD) as the wrappers do, runs its own operation and restores it; the multiply
// then ends as if nothing happened.
TEST(DcpEngaged, SaveAndRestoreAroundAnInterruptingOperation) {
  const std::uint64_t x = 0x400921fb54442d18ull, y = 0xc005bf0a8b145769ull;  // pi, -e
  Runner m;
  m.set64(0, x);
  m.set64(2, y);
  ASSERT_TRUE(m.all({WXUP(0, 1), WYUP(2, 3), RXMS(0, 1, 0), RYMS(2, 3, 0)}));
  m.product_tail(0, 2, 4, 6);
  ASSERT_TRUE(m.exec(WXMS(4, 5)));

  ASSERT_TRUE(m.exec(RCMP(15) | kForm2));
  ASSERT_EQ(m.cpu.special(sim::core::Special::Xpsr) >> 31, 1u);
  ASSERT_TRUE(m.all({RXMD(8, 9) | kForm2, RYMD(10, 11) | kForm2, REFD(12, 13)}));
  const std::uint64_t saved[3] = {m.get64(8), m.get64(10), m.get64(12)};
  // The handler's own operation clobbers registers r0-r3 and the whole coprocessor.
  EXPECT_EQ(m.dsub(kThree, kOne), kTwo);
  m.set64(8, saved[0]);
  m.set64(10, saved[1]);
  m.set64(12, saved[2]);
  ASSERT_TRUE(m.all({WXMD(8, 9), WYMD(10, 11), WEFD(12, 13)}));

  ASSERT_TRUE(m.all({WXMO(6, 7), NRDD, RDDM(0, 1)}));
  EXPECT_EQ(hex(m.get64(0)), hex(dcpref::mul(x, y)));
}

// fma writes its own sums into the multiply's tail: the value is the written high half (the low
// half a sticky bit) at the operands' exponent sum, with the product's sign.
struct TailCase {
  const char *name;
  std::uint64_t m, n;  // the operands written (their exponents and signs count)
  std::uint64_t lo, hi;
  std::uint64_t want;
};

void PrintTo(const TailCase &c, std::ostream *os) {
  *os << c.name;
}

class DcpTail : public ::testing::TestWithParam<TailCase> {};

TEST_P(DcpTail, RoundsTheWrittenValue) {
  const TailCase &c = GetParam();
  Runner m;
  m.set64(0, c.m);
  m.set64(2, c.n);
  m.set64(4, c.lo);
  m.set64(6, c.hi);
  ASSERT_TRUE(m.all({WXUP(0, 1), WYUP(2, 3), WXMS(4, 5), WXMO(6, 7), NRDD, RDDM(0, 1)}));
  EXPECT_EQ(hex(m.get64(0)), hex(c.want));
}

INSTANTIATE_TEST_SUITE_P(
    Fma, DcpTail,
    ::testing::ValuesIn(std::vector<TailCase>{
        // 2^60 is 1 in the product's frame (Q60 of the high half): 1 x 1.
        {"One", kOne, kOne, 0, std::uint64_t{1} << 60, kOne},
        {"TopBitAt63IsEight", kOne, kOne, 0, std::uint64_t{1} << 63, 0x4020000000000000ull},
        {"SignOfTheProduct", kNegOne, kTwo, 0, std::uint64_t{1} << 60, 0xc000000000000000ull},
        // A tie at bit 7 of the high half (1 + 2^-53 in the frame): to even, down...
        {"TieToEven", kOne, kOne, 0, (std::uint64_t{1} << 60) | (1u << 7), kOne},
        // ... unless the low half is not zero.
        {"StickyFromTheLowHalf", kOne, kOne, 1, (std::uint64_t{1} << 60) | (1u << 7), kAboveOne},
        {"FewBitsLeft", kOne, kOne, 0, std::uint64_t{1} << 57, 0x3fc0000000000000ull},
    }),
    [](const auto &info) { return std::string(info.param.name); });

struct UnknownCase {
  const char *name;
  std::uint32_t insn;
};

void PrintTo(const UnknownCase &c, std::ostream *os) {
  *os << c.name;
}

class DcpUnknown : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(DcpUnknown, IsNamedNotRun) {
  Runner m;
  m.set64(0, kOne);
  ASSERT_TRUE(m.exec(WXUP(0, 1)));
  EXPECT_FALSE(m.exec(GetParam().insn));
  EXPECT_EQ(m.dcp.x().exp, 0);
  EXPECT_EQ(m.dcp.x().mant, std::uint64_t{1} << 62);
}

INSTANTIATE_TEST_SUITE_P(Encodings, DcpUnknown,
                         ::testing::ValuesIn(std::vector<UnknownCase>{
                             {"Norm", cdp(4, 8, 0, 0, 2, 0)},
                             {"CdpOtherOpcode", cdp(4, 3, 0, 0, 1, 0)},
                             {"CdpTwo", ADD0 | kForm2},
                             {"CdpOtherRegister", cdp(4, 1, 1, 0, 1, 0)},
                             {"WriteTwo", WXUP(0, 1) | kForm2},
                             {"WriteOtherOpcode", mcrr(4, 13, 0, 1, 0)},
                             {"WriteOtherRegister", mcrr(4, 1, 0, 1, 3)},
                             {"ReadOtherOpcode", mrrc(4, 12, 0, 1, 0)},
                             {"ReadWordOther", mrc(4, 0, 0, 0, 1, 0)},
                             {"ReadWordOpc1", mrc(4, 1, 0, 0, 0, 1)},
                             {"Mcr", mcr(4, 0, 0, 0, 0, 0)},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

}  // namespace
