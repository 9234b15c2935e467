// BOOTRAM through its register face: the SRAM as the boot ROM leaves it for the SDK (the XIP
// set-up function that returns, FLASH_DEVINFO's default), the SRAM through the aliases, the
// write-once registers, and the boot locks claimed by reads and released by writes as the SDK's
// boot_lock functions use them.

#include "board/bootram.h"
#include "chip_regs.h"

namespace {

using namespace chipregs;

constexpr std::uint32_t kWriteOnce0 = 0x800, kWriteOnce1 = 0x804, kStat = 0x808;
constexpr std::uint32_t lock(unsigned n) {
  return 0x80c + 4 * n;
}

class BootramRegs : public ::testing::TestWithParam<RegCase> {};

TEST_P(BootramRegs, BehaveAsDocumented) {
  sim::Bootram b;
  run(b, GetParam().steps);
}

INSTANTIATE_TEST_SUITE_P(
    Bootram, BootramRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        // ---- what the boot ROM leaves in the SRAM
        {"XipSetupFunctionReturnsAtOnce", {rd(0x000, 0x4770, 0xffff)}},
        {"FlashDevinfoIs16MiBOnCs0AndNothingOnCs1", {rd(0x3fc, 0x0c00, 0xffff)}},
        // ---- the SRAM
        {"SramKeepsWholeWords",
         {wr(0x104, 0xdeadbeef), wr(0x3f8, 1), rd(0x104, 0xdeadbeef), rd(0x3f8, 1)}},
        {"SramTakesTheAliases",
         {wr(0x200, 0x00ff00ff), wr(0x200 | kXor, 0x0000ffff), wr(0x200 | kSet, 0x10000000),
          wr(0x200 | kClr, 0x00000001), rd(0x200, 0x10ffff00)}},
        // ---- WRITE_ONCE0/1
        {"WriteOnceResetsToZero", {rd(kWriteOnce0, 0), rd(kWriteOnce1, 0)}},
        {"WriteOnceOnlySetsBits",
         {wr(kWriteOnce0, 0x0000f00f), wr(kWriteOnce0, 0x00000100), wr(kWriteOnce0 | kClr, 0xffff),
          wr(kWriteOnce0 | kXor, 0x1), rd(kWriteOnce0, 0x0000f10f), rd(kWriteOnce1, 0)}},
        // ---- boot locks
        {"AllLocksStartUnclaimed", {rd(kStat, 0xff)}},
        {"ReadClaimsAndReturnsTheLockBit",
         {rd(lock(5), 1u << 5), rd(kStat, 0xdf), rd(lock(5), 0), rd(lock(0), 1)}},
        {"WriteReleases", {rd(lock(7), 0x80), wr(lock(7), 0), rd(kStat, 0xff), rd(lock(7), 0x80)}},
        {"WriteThroughAnAliasReleasesToo",
         {rd(lock(3), 0x8), wr(lock(3) | kClr, 0xffffffff), rd(kStat, 0xff)}},
        {"ReleasingAnUnclaimedLockChangesNothing", {wr(lock(2), 1), rd(kStat, 0xff)}},
    }),
    case_name);

TEST(BootramSram, BootRomSeesWhatTheFirmwareWrote) {
  sim::Bootram b;
  b.write(0x3fc | kXor, 0x0000a000);  // CS1 set to 4 MiB the way flash_devinfo_update_field does
  EXPECT_EQ(b.sram_word(0xff) & 0xffff, 0xac00u);
  b.set_sram_word(1, 0x12345678);
  EXPECT_EQ(b.read(0x004), 0x12345678u);
}

class BootramUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(BootramUnmodelled, Throws) {
  sim::Bootram b;
  check_unmodelled(b, GetParam());
}

INSTANTIATE_TEST_SUITE_P(Bootram, BootramUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"PastTheSram", 0x400, false, 0, "+0x400"},
                             {"StatWrite", kStat, true, 0xff, "BOOTLOCK_STAT"},
                             {"PastTheLocks", 0x82c, false, 0, "+0x82c"},
                         }),
                         unmodelled_name);

}  // namespace
