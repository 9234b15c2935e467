// SYSINFO and SYSCFG through their register faces: the identity an RP2350A revision A2 reads
// (what rp2350_chip_version decodes), the read-only registers ignoring writes, SYSCFG's
// registers keeping their documented bits, and the offsets neither block has.

#include "board/syscfg.h"
#include "board/sysinfo.h"
#include "chip_regs.h"

namespace {

using namespace chipregs;

// Runs short scripts of register reads and writes against a bare Sysinfo or Syscfg block, with no
// board around it. Each test builds its own block, so a case starts from the reset values, and run
// takes the steps in order, so a read sees what the writes before it left. Two further suites hand
// check_unmodelled a single access each, at offsets that have to throw.
class SysinfoRegs : public ::testing::TestWithParam<RegCase> {};

TEST_P(SysinfoRegs, ReadAsDocumented) {
  sim::Sysinfo b;
  run(b, GetParam().steps);
}

// CHIP_ID's fields as the SDK's rp2350_chip_version reads them.
constexpr std::uint32_t kRevision = 0xf0000000, kPart = 0x0ffff000, kManufacturer = 0x00000ffe;

// The masks split one word, 0x20004927, into its fields: 0x20000000 is the revision, 0x4000 the
// part, 0x926 the manufacturer, and bit 0 the stop bit. The last case reads that word whole, after
// a plain write of 0 to it.
INSTANTIATE_TEST_SUITE_P(
    Sysinfo, SysinfoRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"ChipIdIsRaspberryPiPartFour", {rd(0x00, 0x926, kManufacturer), rd(0x00, 0x4000, kPart)}},
        {"ChipIdRevisionIsA2WithItsStopBit", {rd(0x00, 0x20000001, kRevision | 1)}},
        {"PackageIsQfn60", {rd(0x04, 1)}},
        {"PlatformIsTheAsicNotASimulation", {rd(0x08, 0x2)}},
        {"WritesChangeNothing",
         {wr(0x00, 0), wr(0x08 | kSet, 0x1d), wr(0x04 | kClr, 1), rd(0x00, 0x20004927),
          rd(0x08, 0x2), rd(0x04, 1)}},
    }),
    case_name);

class SyscfgRegs : public ::testing::TestWithParam<RegCase> {};

TEST_P(SyscfgRegs, ReadAsDocumented) {
  sim::Syscfg b;
  run(b, GetParam().steps);
}

// The alias case starts from 0x00f0: set 0x0003 gives 0x00f3, clear 0x0010 gives 0x00e3, and xor
// 0x1001 gives 0x10e2. At offset 0x0c bit 0 does not stick, so all ones read back as 0xe.
INSTANTIATE_TEST_SUITE_P(
    Syscfg, SyscfgRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"ResetValues",
         {rd(0x00, 0), rd(0x04, 0), rd(0x08, 0), rd(0x0c, 0x6), rd(0x10, 0), rd(0x14, 0)}},
        {"RegistersKeepTheirDocumentedBits",
         {wr(0x04, 0xffffffff), wr(0x08, 0xffffffff), wr(0x0c, 0xffffffff), wr(0x10, 0xffffffff),
          wr(0x14, 0xffffffff), rd(0x04, 0xffffffff), rd(0x08, 0xff00ffff), rd(0x0c, 0xe),
          rd(0x10, 0x1fff), rd(0x14, 0xff)}},
        {"ProcConfigIsReadOnly", {wr(0x00, 3), rd(0x00, 0)}},
        {"AliasesActOnTheirBits",
         {wr(0x10, 0x00f0), wr(0x10 | kSet, 0x0003), wr(0x10 | kClr, 0x0010),
          wr(0x10 | kXor, 0x1001), rd(0x10, 0x10e2)}},
        {"DbgforceKeepsSwdoLowWhenWrittenThroughSet", {wr(0x0c | kSet, 0x1), rd(0x0c, 0x6)}},
    }),
    case_name);

// Offset 0x0c matters here because it resets to 0x6: a reset that simply zeroed the registers
// would fail.
TEST(SyscfgReset, ReturnsEveryRegisterToItsResetValue) {
  sim::Syscfg b;
  b.write(0x04, 0x12345678);
  b.write(0x0c, 0x8);
  b.write(0x14, 0x5a);
  b.reset();
  run(b, {rd(0x04, 0), rd(0x0c, 0x6), rd(0x14, 0)});
}

class SysinfoUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(SysinfoUnmodelled, Throws) {
  sim::Sysinfo b;
  check_unmodelled(b, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Sysinfo, SysinfoUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"BetweenPlatformAndGitref", 0x0c, false, 0, "+0x00c"},
                             {"PastGitref", 0x18, true, 1, "+0x018"},
                         }),
                         unmodelled_name);

class SyscfgUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(SyscfgUnmodelled, Throws) {
  sim::Syscfg b;
  check_unmodelled(b, GetParam());
}

// 0x18 is the first word after the last register at 0x14, while 0x06 lies inside the word at 0x04:
// being within the block is not enough.
INSTANTIATE_TEST_SUITE_P(Syscfg, SyscfgUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"PastAuxctrl", 0x18, false, 0, "+0x018"},
                             {"Unaligned", 0x06, true, 1, "+0x006"},
                         }),
                         unmodelled_name);

}  // namespace
