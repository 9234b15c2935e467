// ACCESSCTRL and OTP through their register faces. ACCESSCTRL: the reset values the boot ROM
// leaves, the 0xacce password, LOCK's set-only bits locking core 0 out, CFGRESET. OTP: the
// factory rows through the ECC and raw windows (the chip ID, the GPIO count, the CRC over them),
// the lock registers only advancing, and what neither block models.

#include <cstdint>
#include <string>
#include <vector>

#include "board/accessctrl.h"
#include "board/otp.h"
#include "chip_regs.h"

namespace {

using namespace chipregs;

// Sits in the upper half of the written word, with the value OR-ed into the lower half: kPw |
// 0x10c is the password plus 0x10c, of which the PWM register keeps only the low eight bits, 0x0c.
constexpr std::uint32_t kPw = 0xacce0000;
// Byte offsets from the start of the block. A case ORs kClr into one to reach the same register
// through its clear alias.
constexpr std::uint32_t kLock = 0x00, kForceCoreNs = 0x04, kCfgreset = 0x08, kGpioNsmask0 = 0x0c,
                        kGpioNsmask1 = 0x10, kRom = 0x14, kSram9 = 0x40, kDma = 0x44,
                        kSysinfo = 0x60, kResets = 0x64, kPwm = 0x8c, kPowman = 0xb0,
                        kSha256 = 0xb8, kSyscfg = 0xbc, kXipQmi = 0xe4, kXipAux = 0xe8;

class AccessctrlRegs : public ::testing::TestWithParam<RegCase> {};

// Each case gets a freshly built block, so its steps start from the reset values and a lock set in
// one case cannot leak into the next.
TEST_P(AccessctrlRegs, BehaveAsDocumented) {
  sim::Accessctrl b;
  run(b, GetParam().steps);
}

// Steps run in order and later reads depend on earlier writes. The password is needed through the
// clear alias too, where only the low bits act: 0xff without 0x03 leaves 0xfc. LOCK starts at 0x4
// and accumulates, so writing 0x2 gives 0x6 and neither a zero write nor a clear takes it back.
// Once bit 0 is set (0x5), even the GPIO mask, which needs no password, and CFGRESET ignore
// writes, while reads still answer.
INSTANTIATE_TEST_SUITE_P(
    Accessctrl, AccessctrlRegs,
    ::testing::ValuesIn(std::vector<RegCase>{
        {"ResetValues",
         {rd(kLock, 0x4), rd(kForceCoreNs, 0), rd(kCfgreset, 0), rd(kGpioNsmask0, 0),
          rd(kRom, 0xff), rd(kSram9, 0xff), rd(kDma, 0xfc), rd(kSysinfo, 0xff), rd(kResets, 0xfc),
          rd(kPwm, 0xfc), rd(kPowman, 0xb8), rd(kSha256, 0xf8), rd(kSyscfg, 0xb8),
          rd(kXipQmi, 0xb8), rd(kXipAux, 0xf8)}},
        {"WriteWithoutPasswordIsIgnored", {wr(kPwm, 0x0c), rd(kPwm, 0xfc)}},
        {"WriteWithPasswordKeepsEightBits", {wr(kPwm, kPw | 0x10c), rd(kPwm, 0x0c)}},
        {"PasswordThroughTheClearAlias", {wr(kRom | kClr, kPw | 0x03), rd(kRom, 0xfc)}},
        {"GpioMasksTakeNoPassword",
         {wr(kGpioNsmask0, 0xffffffff), wr(kGpioNsmask1, 0xffffffff), rd(kGpioNsmask0, 0xffffffff),
          rd(kGpioNsmask1, 0xff00ffff)}},
        {"ForceCoreNsKeepsItsBit", {wr(kForceCoreNs, kPw | 0x3), rd(kForceCoreNs, 0x2)}},
        {"CfgresetRestoresAllButLockAndForce",
         {wr(kForceCoreNs, kPw | 0x2), wr(kPwm, kPw), wr(kGpioNsmask0, 0x5), wr(kLock, kPw | 0x8),
          wr(kCfgreset, kPw | 1), rd(kPwm, 0xfc), rd(kGpioNsmask0, 0), rd(kForceCoreNs, 0x2),
          rd(kLock, 0xc), rd(kCfgreset, 0)}},
        {"CfgresetNeedsThePassword", {wr(kPwm, kPw), wr(kCfgreset, 1), rd(kPwm, 0)}},
        {"LockBitsOnlySet",
         {wr(kLock, kPw | 0x2), wr(kLock, kPw | 0x0), wr(kLock | kClr, kPw | 0x2), rd(kLock, 0x6)}},
        {"LockedCoreZeroIsIgnored",
         {wr(kLock, kPw | 0x1), wr(kPwm, kPw), wr(kGpioNsmask0, 1), wr(kCfgreset, kPw | 1),
          rd(kPwm, 0xfc), rd(kGpioNsmask0, 0), rd(kLock, 0x5)}},
    }),
    case_name);

class AccessctrlUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(AccessctrlUnmodelled, Throws) {
  sim::Accessctrl b;
  check_unmodelled(b, GetParam());
}

// 0xec is the first word after XIP_AUX at 0xe8. The write carries the password, so its absence
// cannot be what causes the refusal.
INSTANTIATE_TEST_SUITE_P(Accessctrl, AccessctrlUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"PastXipAux", 0xec, false, 0, "+0x0ec"},
                             {"WritePastXipAux", 0xec, true, kPw, "+0x0ec"},
                         }),
                         unmodelled_name);

// ---- OTP

using Window = sim::Otp::Window;

constexpr std::uint32_t kUsr = 0x128, kCritical = 0x148, kArchsel = 0x158, kArchselStatus = 0x15c,
                        kBootdis = 0x160, kInte = 0x168, kIntf = 0x16c, kInts = 0x170;

class OtpRegs : public ::testing::TestWithParam<RegCase> {};

TEST_P(OtpRegs, BehaveAsDocumented) {
  sim::Otp b;
  run(b, GetParam().steps);
}

// The lock case goes 0x1, still 0x1 after writing zero, 0xd after 0xc, unchanged by the clear
// alias, then 0xf after 0x3. INTS shows forced bits only through the enable mask: 0x1f forced with
// 0x4 enabled reads 0x4, and with nothing enabled reads 0.
INSTANTIATE_TEST_SUITE_P(Otp, OtpRegs,
                         ::testing::ValuesIn(std::vector<RegCase>{
                             {"ResetValues",
                              {rd(0x000, 0), rd(0x0fc, 0), rd(kUsr, 0x1), rd(kCritical, 0),
                               rd(kArchselStatus, 0), rd(kBootdis, 0), rd(kInts, 0)}},
                             {"SwLockOnlyAdvances",
                              {wr(0x010, 0x1), wr(0x010, 0x0), rd(0x010, 0x1), wr(0x010, 0xc),
                               wr(0x010 | kClr, 0xf), rd(0x010, 0xd), wr(0x010, 0x3),
                               rd(0x010, 0xf)}},
                             {"UsrKeepsItsBits", {wr(kUsr, 0xffffffff), rd(kUsr, 0x11)}},
                             {"ArchselKeptStatusStaysArm",
                              {wr(kArchsel, 0x3), rd(kArchsel, 0x3), rd(kArchselStatus, 0)}},
                             {"BootdisNextIsKept", {wr(kBootdis, 0x3), rd(kBootdis, 0x2)}},
                             {"IntfForcedShowsWhenEnabled",
                              {wr(kIntf, 0x1f), rd(kInts, 0), wr(kInte, 0x4), rd(kInts, 0x4)}},
                             {"CriticalIsReadOnly", {wr(kCritical, 0x1), rd(kCritical, 0)}},
                         }),
                         case_name);

struct OtpDataCase {
  const char *name;
  Window window;
  // Byte offset within the window, so the same row lies at different offsets: an ECC word packs
  // two 16-bit rows, a raw word holds one. Row 24 is at 0x30 in ECC and at 0x60 in raw.
  std::uint32_t offset;
  std::uint32_t expected;
};

class OtpData : public ::testing::TestWithParam<OtpDataCase> {};

TEST_P(OtpData, FactoryRowsRead) {
  const OtpDataCase &c = GetParam();
  sim::Otp b;
  EXPECT_EQ(b.read_data(c.window, c.offset), c.expected);
}

// Taken from the model, so the ID cases check how the value is split over rows and windows, not a
// particular ID.
constexpr std::uint64_t kId = sim::Otp::kChipId;

INSTANTIATE_TEST_SUITE_P(
    Otp, OtpData,
    ::testing::ValuesIn(std::vector<OtpDataCase>{
        {"ChipIdLowWordTwoRows", Window::Ecc, 0x0, static_cast<std::uint32_t>(kId)},
        {"ChipIdHighWord", Window::Ecc, 0x4, static_cast<std::uint32_t>(kId >> 32)},
        {"ChipIdGuardedAlike", Window::EccGuarded, 0x4, static_cast<std::uint32_t>(kId >> 32)},
        {"RawRowOneAWord", Window::Raw, 0x4, static_cast<std::uint32_t>(kId >> 16) & 0xffff},
        {"NumGpiosIs30", Window::Ecc, 0x30, 30},
        {"RawGuardedNumGpios", Window::RawGuarded, 0x60, 30},
        {"UnprogrammedRowsReadZero", Window::Ecc, 0x1ffc, 0},
        {"LastRawRow", Window::Raw, 0x3ffc, 0},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// zlib's CRC-32, bit by bit, over what the ECC window reads from 0x00 to 0x6b.
TEST(OtpInfoCrc, CoversTheFactoryRows) {
  sim::Otp b;
  std::uint32_t crc = 0xffffffff;
  // 27 words, that is rows 0 to 53; the CRC itself lies in the next two rows and must stay outside
  // the sum.
  for (std::uint32_t off = 0; off < 0x6c; off += 4) {
    const std::uint32_t word = b.read_data(Window::Ecc, off);
    for (int byte = 0; byte < 4; ++byte) {
      // Lowest byte first, which keeps the bytes in the order of their addresses.
      crc ^= (word >> (8 * byte)) & 0xff;
      // The reflected form of the polynomial, hence the right shift and the test of the lowest
      // bit.
      for (int i = 0; i < 8; ++i) crc = (crc & 1) != 0 ? (crc >> 1) ^ 0xedb88320u : crc >> 1;
    }
  }
  crc = ~crc;
  EXPECT_EQ(b.read_data(Window::Ecc, 0x6c), crc);
  // Without this, a zero CRC word matching a zero result would pass unnoticed.
  EXPECT_NE(crc, 0u);
}

struct OtpDataRefusal {
  const char *name;
  Window window;
  std::uint32_t offset;
  bool write;
  const char *block;
  const char *reg;
};

class OtpDataUnmodelled : public ::testing::TestWithParam<OtpDataRefusal> {};

TEST_P(OtpDataUnmodelled, Throws) {
  const OtpDataRefusal &c = GetParam();
  sim::Otp b;
  // Only UnmodelledAccess is caught; an exception of another type leaves the test body and fails
  // the case.
  try {
    if (c.write) {
      b.write_data(c.window, c.offset, 0x1234);
    } else {
      b.read_data(c.window, c.offset);
    }
    ADD_FAILURE() << "served";
  } catch (const sim::UnmodelledAccess &a) {
    EXPECT_EQ(a.block, c.block);
    EXPECT_EQ(a.reg, c.reg);
    EXPECT_EQ(a.write, c.write);
    // A refused write reports the value it carried, a refused read reports 0.
    EXPECT_EQ(a.value, c.write ? 0x1234u : 0u);
  }
}

// Both windows end after 4096 rows: 0x2000 at two bytes a row, 0x4000 at four. The write goes to
// offset 0, which reads fine, so it is refused for being a write. The reported block name follows
// the window.
INSTANTIATE_TEST_SUITE_P(Otp, OtpDataUnmodelled,
                         ::testing::ValuesIn(std::vector<OtpDataRefusal>{
                             {"PastTheEccRows", Window::Ecc, 0x2000, false, "OTP_DATA", "+0x2000"},
                             {"PastTheRawRows", Window::RawGuarded, 0x4000, false,
                              "OTP_DATA_RAW_GUARDED", "+0x4000"},
                             {"Unaligned", Window::Raw, 0x2, false, "OTP_DATA_RAW", "+0x0002"},
                             {"Write", Window::Ecc, 0x0, true, "OTP_DATA", "+0x0000"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

class OtpUnmodelled : public ::testing::TestWithParam<UnmodelledCase> {};

TEST_P(OtpUnmodelled, Throws) {
  sim::Otp b;
  check_unmodelled(b, GetParam());
}

// Known registers are reported by name, offsets without one as a three-digit hex offset; 0x174 is
// the first word after INTS.
INSTANTIATE_TEST_SUITE_P(Otp, OtpUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"Programming", 0x100, true, 0x40000000, "SBPI_INSTR"},
                             {"ProgrammingStatus", 0x124, false, 0, "SBPI_STATUS"},
                             {"Bist", 0x134, false, 0, "BIST"},
                             {"Gap", 0x130, false, 0, "+0x130"},
                             {"PastInts", 0x174, false, 0, "+0x174"},
                         }),
                         unmodelled_name);

TEST(OtpRegNames, SwLockNamedByPage) {
  sim::Otp b;
  // 0x0fc is the last of the lock words, which start at 0x000 with four bytes each. It resets to
  // 0, so setting 0x3 through the alias reads back as 0x3.
  b.write(0x0fc | kSet, 0x3);
  EXPECT_EQ(b.read(0x0fc), 0x3u);
  check_unmodelled(b, {"Dbg", 0x12c, false, 0, "DBG"});
}

}  // namespace
