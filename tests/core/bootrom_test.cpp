// The boot ROM as the SDK's pico2 code meets it: the lookup through the header's pointer, each
// function it answers (arguments in r0-r3, result in r0, back to LR), the endings it asks for, and
// its boot path, all over the fake CPU.
#include "core/bootrom.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>
#include <vector>

#include "core/fake_cpu.h"
#include "core/picobin.h"

namespace sim::core {
namespace {

using Kind = BootRom::Outcome::Kind;

constexpr std::uint32_t kXip = 0x10000000;
constexpr std::uint32_t kSram = 0x20000000;
constexpr std::uint32_t kReturn = 0x10000201;  // the caller's LR, Thumb
// Masks for the second argument of the lookup. The same code can resolve under one mask and not
// under another, and the Secure and Non-secure entries of one function have different addresses.
constexpr std::uint32_t kArmSec = 0x04, kArmNonsec = 0x10, kData = 0x40, kRiscv = 0x01;

// Packs the two letters with the first in the low byte: "SR" is 0x53 and 0x52, giving 0x5253.
// Taking an array of three chars makes a longer literal fail to compile.
constexpr std::uint32_t code(const char (&c)[3]) {
  return static_cast<std::uint32_t>(c[0]) | static_cast<std::uint32_t>(c[1]) << 8;
}

// The values are distinct so that a swapped or misplaced word shows in the results. The 64-bit
// ones come out low word first: chip_id as 0x55667788, 0x11223344 and nonce as 0xb0, 0xb1.
ChipIdentity identity() {
  ChipIdentity id;
  id.package_sel = 1;
  id.chip_id = 0x1122334455667788;
  id.boot_random = {0xa0, 0xa1, 0xa2, 0xa3};
  id.nonce = 0xb1000000b0;
  return id;
}

// Gives each test a fresh flash, ROM and CPU. The constructor maps BOOTRAM but does not boot, so a
// test that relies on what the ROM leaves there, such as FLASH_DEVINFO, has to call boot() first.
class Rom : public ::testing::Test {
 protected:
  // The flash is 1 MiB while the default FLASH_DEVINFO claims 16 MiB; the flash_op case that wraps
  // depends on that difference.
  Rom() : flash_(1u << 20), rom_(flash_, identity()) {
    // The ROM's bytes go into CPU memory because the tests read the lookup pointer, the vectors
    // and the data words through read_mem, as firmware would.
    cpu_.map(BootRom::kBase, BootRom::kSize) = rom_.image();
    cpu_.map(kSram, 64 * 1024);
    cpu_.map(BootRom::kBootramBase, 1024);
    // An image as a pico2 build's: vectors, then the IMAGE_DEF crt0 embeds.
    std::vector<std::uint8_t> image(0x200, 0xff);
    test::put(image, 0, {0x20082000, 0x1000015d});
    test::put(image, 0x138, test::block({test::image_type(test::kArmSecureExe)}));
    // The image is programmed after rom_ was built from flash_, and the ROM still sees it when it
    // boots.
    flash_.program(0, image.data(), image.size());
  }

  // Booted as at power-on: BOOTRAM holds what the ROM leaves there.
  void boot() { ASSERT_EQ(rom_.boot(cpu_).kind, Kind::kBooted); }

  // A call to addr from kReturn, r0-r3 the arguments.
  BootRom::Outcome call_at(std::uint32_t addr, std::initializer_list<std::uint32_t> args) {
    // Fills r0 upward. Registers beyond the arguments given keep what an earlier call left, so a
    // test that cares about r3 has to pass it.
    unsigned r = 0;
    for (std::uint32_t a : args) cpu_.set_reg(r++, a);
    cpu_.set_reg(Cpu::kLr, kReturn);
    // The ROM works out which function is meant from PC, so PC has to hold the entry address when
    // call() runs.
    cpu_.set_reg(Cpu::kPc, addr);
    return rom_.call(cpu_);
  }

  // As the SDK's rom_func_lookup: the 16-bit pointer at 0x16 called with (code, mask).
  std::uint32_t lookup(std::uint32_t c, std::uint32_t mask) {
    // The pointer is read from ROM memory instead of asking rom_ directly, which tests the header
    // as well as the table behind it.
    std::uint16_t fn = 0;
    EXPECT_TRUE(cpu_.read_mem(0x16, &fn, 2));
    const BootRom::Outcome out = call_at(fn, {c, mask});
    EXPECT_EQ(out.kind, Kind::kReturned);
    // PC is compared with kReturn including its Thumb bit, so the ROM is expected to hand back LR
    // unchanged.
    EXPECT_EQ(cpu_.reg(Cpu::kPc), kReturn);
    return cpu_.reg(0);
  }

  // The function with that code called with args, returning normally; its r0.
  int call(const char (&c)[3], std::initializer_list<std::uint32_t> args,
           std::uint32_t mask = kArmSec) {
    // This is a complete ROM call of its own and overwrites r0, r1, LR and PC; the arguments are
    // therefore loaded afterwards, by call_at.
    const std::uint32_t fn = lookup(code(c), mask);
    EXPECT_NE(fn, 0u) << c;
    const BootRom::Outcome out = call_at(fn, args);
    EXPECT_EQ(out.kind, Kind::kReturned) << c << ": " << out.line;
    EXPECT_EQ(cpu_.reg(Cpu::kPc), kReturn) << c;
    // Errors come back as negative numbers in r0, so 0xfffffffc reads as -4 here.
    return static_cast<int>(cpu_.reg(0));
  }

  // A failed read is reported as a test failure and gives 0, so the caller carries on.
  std::uint32_t word(std::uint32_t addr) const {
    std::uint32_t w = 0;
    EXPECT_TRUE(cpu_.read_mem(addr, &w, 4)) << addr;
    return w;
  }
  // Writes a rising pattern that wraps at 256: starting from 0x40, byte 0xc0 is 0x00 again.
  void fill_sram(std::uint32_t addr, std::size_t n, std::uint8_t first) {
    std::vector<std::uint8_t> b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(first + i);
    ASSERT_TRUE(cpu_.write_mem(addr, b.data(), n));
  }

  // Members are built in the order declared, and rom_ is constructed from flash_, so flash_ has to
  // stay first.
  FlashMemory flash_;
  BootRom rom_;
  test::FakeCpu cpu_;
};

// ---- The lookup

struct LookupCase {
  const char *name;
  const char *code;
  std::uint32_t mask;
  // kFunction is a trapped entry address, kDataWord the address of a word in the ROM, and kNone
  // the answer 0.
  enum { kFunction, kDataWord, kNone } found;
};

// Rom is already a Test, so the parameter comes in through WithParamInterface; TestWithParam would
// bring in a second Test base.
class RomLookup : public Rom, public ::testing::WithParamInterface<LookupCase> {};

TEST_P(RomLookup, ResolvesAsTheSdkExpects) {
  const LookupCase &c = GetParam();
  // The case holds a plain pointer, while code() wants an array of three, so the letters are put
  // into one here.
  const std::uint32_t at = lookup(code({c.code[0], c.code[1], 0}), c.mask);
  switch (c.found) {
    case LookupCase::kFunction:
      EXPECT_EQ(at & 1, 1u) << c.name << ": a function's address has the Thumb bit";
      // The address is passed with its Thumb bit on, the form in which the lookup returns it.
      EXPECT_TRUE(rom_.traps(at)) << c.name;
      break;
    case LookupCase::kDataWord:
      EXPECT_NE(at, 0u) << c.name;
      EXPECT_LT(at, BootRom::kSize) << c.name;
      // Data has to be read and not run, so an address inside the ROM must not count as a
      // function's entry.
      EXPECT_FALSE(rom_.traps(at)) << c.name;
      break;
    case LookupCase::kNone:
      EXPECT_EQ(at, 0u) << c.name;
      break;
  }
}

// Every code the SDK 2.2.0 looks up on pico2 (runtime_init, pico_unique_id, hardware_flash,
// pico_bootrom, watchdog's boot type, pico_rand's boot random), and what it must not find.
INSTANTIATE_TEST_SUITE_P(Codes, RomLookup,
                         ::testing::ValuesIn(std::vector<LookupCase>{
                             {"BootromStateReset", "SR", kArmSec, LookupCase::kFunction},
                             {"GetSysInfo", "GS", kArmSec, LookupCase::kFunction},
                             {"ConnectInternalFlash", "IF", kArmSec, LookupCase::kFunction},
                             {"FlashExitXip", "EX", kArmSec, LookupCase::kFunction},
                             {"FlashRangeErase", "RE", kArmSec, LookupCase::kFunction},
                             {"FlashRangeProgram", "RP", kArmSec, LookupCase::kFunction},
                             {"FlashFlushCache", "FC", kArmSec, LookupCase::kFunction},
                             {"FlashEnterCmdXip", "CX", kArmSec, LookupCase::kFunction},
                             {"Reboot", "RB", kArmSec, LookupCase::kFunction},
                             {"FlashOp", "FO", kArmSec, LookupCase::kFunction},
                             {"FlashRuntimeToStorageAddr", "FA", kArmSec, LookupCase::kFunction},
                             {"SetNsApiPermission", "SP", kArmSec, LookupCase::kFunction},
                             {"OtpAccessIsThereToNameItself", "OA", kArmSec, LookupCase::kFunction},
                             {"FlashDevinfoPointer", "FD", kData, LookupCase::kDataWord},
                             {"GitRevision", "GR", kData, LookupCase::kDataWord},
                             {"NonSecureGetSysInfo", "GS", kArmNonsec, LookupCase::kFunction},
                             {"NonSecureReboot", "RB", kArmNonsec, LookupCase::kFunction},
                             {"NoNonSecureStateReset", "SR", kArmNonsec, LookupCase::kNone},
                             {"NoRiscvEntries", "SR", kRiscv, LookupCase::kNone},
                             {"DataIsNoFunction", "FD", kArmSec, LookupCase::kNone},
                             {"FunctionIsNoData", "GS", kData, LookupCase::kNone},
                             {"Rp2040OnlyMemcpy", "MC", kArmSec, LookupCase::kNone},
                             {"RiscvOnlySetBootromStack", "SS", kArmSec, LookupCase::kNone},
                             {"UnknownCode", "ZZ", kArmSec, LookupCase::kNone},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// Looks up each code under both masks and collects the addresses. A 0 means that the code has no
// entry under that mask and is left out; otherwise every missing Non-secure entry would collide
// with the first.
TEST_F(Rom, EachFunctionHasItsOwnEntry) {
  std::set<std::uint32_t> seen;
  for (const char *c : {"SR", "GS", "IF", "EX", "RE", "RP", "FC", "CX", "RB", "FO", "FA", "SP"}) {
    for (std::uint32_t mask : {kArmSec, kArmNonsec}) {
      const std::uint32_t at = lookup(code({c[0], c[1], 0}), mask);
      if (at != 0) {
        EXPECT_TRUE(seen.insert(at).second) << c << " mask " << mask;
      }
    }
  }
  EXPECT_EQ(seen.size(), 16u);  // twelve Secure entries, four Non-secure
}

TEST_F(Rom, DevinfoPointerPointsIntoBootram) {
  boot();
  // There are two steps here: the lookup gives the address of a word in the ROM, and that word
  // holds the pointer into BOOTRAM.
  const std::uint32_t ptr = word(lookup(code("FD"), kData));
  EXPECT_EQ(ptr, BootRom::kDevinfoAddr);
  std::uint16_t devinfo = 0;
  ASSERT_TRUE(cpu_.read_mem(ptr, &devinfo, 2));
  // The size sits in the second hex digit from the left, each step doubling it: 0xc is 16 MiB, and
  // the 0xa of 0x0a80 further down is 4 MiB.
  EXPECT_EQ(devinfo, 0x0c00);  // 16 MiB on chip select 0, as with no FLASH_DEVINFO in OTP
}

// ---- Functions that end the run

struct UnmodelledCase {
  const char *code;
  const char *name;
};

class RomUnmodelled : public Rom, public ::testing::WithParamInterface<UnmodelledCase> {};

// The lookup has to succeed for these codes. Were it to answer 0, firmware would take the function
// as absent and the run would not end with its name.
TEST_P(RomUnmodelled, EndsTheRunNamingTheFunction) {
  const UnmodelledCase &c = GetParam();
  const std::uint32_t fn = lookup(code({c.code[0], c.code[1], 0}), kArmSec);
  ASSERT_NE(fn, 0u) << c.name;
  // All four registers are set so that nothing left over from the lookup reaches the function.
  const BootRom::Outcome out = call_at(fn, {0, 0, 0, 0});
  EXPECT_EQ(out.kind, Kind::kUnmodelled) << c.name;
  EXPECT_NE(out.line.find(c.name), std::string::npos) << out.line;
  EXPECT_NE(out.line.find(std::string("'") + c.code + "'"), std::string::npos) << out.line;
  // The caller's LR was loaded too, so a PC still at fn shows that the ROM did not return.
  EXPECT_EQ(cpu_.reg(Cpu::kPc), fn) << "the run ends at the call, not after it";
}

INSTANTIATE_TEST_SUITE_P(Functions, RomUnmodelled,
                         ::testing::ValuesIn(std::vector<UnmodelledCase>{
                             {"GP", "get_partition_table_info"},
                             {"GB", "get_b_partition"},
                             {"AB", "pick_ab_partition"},
                             {"OA", "otp_access"},
                             {"CI", "chain_image"},
                             {"EB", "explicit_buy"},
                             {"GU", "get_uf2_target_partition"},
                             {"LP", "load_partition_table"},
                             {"RA", "flash_reset_address_trans"},
                             {"RC", "set_rom_callback"},
                             {"SC", "secure_call"},
                             {"XM", "flash_select_xip_read_mode"},
                             {"VB", "validate_ns_buffer"},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Rom, PcInTheRomAtNoEntryEndsTheRun) {
  // 0x10 lies inside the ROM but is no function's entry, so the ending can name nothing but the
  // address.
  const BootRom::Outcome out = call_at(0x10, {});
  EXPECT_EQ(out.kind, Kind::kUnmodelled);
  EXPECT_NE(out.line.find("0x00000010"), std::string::npos) << out.line;
  // 0 is the lookup's answer for a code that is not found, so it must not pass for an entry.
  EXPECT_FALSE(rom_.traps(0x0));
}

TEST_F(Rom, RomExceptionVectorsEndAsAFault) {
  // Exception 3 has its vector at 3 * 4 = 0xc; until VTOR is moved off 0, that table is the ROM's
  // own.
  const BootRom::Outcome out = call_at(word(0xc), {});  // HardFault with VTOR still at 0
  EXPECT_EQ(out.kind, Kind::kFault);
  EXPECT_NE(out.line.find("HardFault"), std::string::npos) << out.line;
}

// ---- Non-secure permissions and the state reset

TEST_F(Rom, NonSecureEntriesNeedPermissionAndTheStateResetWithdrawsIt) {
  constexpr int kNotPermitted = -4;
  std::uint32_t out[4] = {};
  // The steps build on each other: refused at first, granted, kept across a reset of this core's
  // state, then withdrawn by the global one.
  EXPECT_EQ(call("GS", {kSram, 4, 1}, kArmNonsec), kNotPermitted);
  // The first argument is the API's number and the second allows it. In these tests 0 opens
  // get_sys_info, 1 flash_op and 6 reboot.
  EXPECT_EQ(call("SP", {0, 1}), 0);
  EXPECT_EQ(call("GS", {kSram, 4, 1}, kArmNonsec), 4);
  ASSERT_TRUE(cpu_.read_mem(kSram, out, sizeof out));
  // The first word of the answer repeats the flags that were answered.
  EXPECT_EQ(out[0], 1u);
  EXPECT_EQ(call("RB", {0, 0, 0, 0}, kArmNonsec), kNotPermitted) << "permission is per API";
  call("SR", {0x01});  // this core's state only
  EXPECT_EQ(call("GS", {kSram, 4, 1}, kArmNonsec), 4);
  call("SR", {0x04});  // global state
  EXPECT_EQ(call("GS", {kSram, 4, 1}, kArmNonsec), kNotPermitted);
  // Numbers run from 0 to 7, so 8 is the first one out of range. The refusal is -5, for a bad
  // argument, and not the -4 of a missing permission.
  EXPECT_EQ(call("SP", {8, 1}), -5) << "there are eight NS APIs";
}

// ---- GET_SYS_INFO

struct SysInfoCase {
  const char *name;
  std::uint32_t flags;
  std::uint32_t room;  // words
  // The count of words written, the leading flags word included, or a negative error.
  int result;
  std::vector<std::uint32_t> words;  // what the buffer holds after
};

class RomSysInfo : public Rom, public ::testing::WithParamInterface<SysInfoCase> {};

TEST_P(RomSysInfo, FillsTheAskedItemsInOrder) {
  const SysInfoCase &c = GetParam();
  boot();
  // Twenty words of a pattern that no expected item contains cover the longest answer here, ten
  // words, and the one after it.
  std::vector<std::uint32_t> before(20, 0xeeeeeeee);
  ASSERT_TRUE(cpu_.write_mem(kSram, before.data(), before.size() * 4));
  EXPECT_EQ(call("GS", {kSram, c.room, c.flags}), c.result) << c.name;
  // Reads one word more than expected, and that word must still hold the pattern. For
  // BufferTooSmall the list is empty, so the very first word is checked, which shows that a
  // refused call writes nothing there.
  std::vector<std::uint32_t> after(c.words.size() + 1);
  ASSERT_TRUE(cpu_.read_mem(kSram, after.data(), after.size() * 4));
  EXPECT_EQ(after.back(), 0xeeeeeeee) << c.name << ": wrote past its items";
  after.pop_back();
  EXPECT_EQ(after, c.words) << c.name;
}

// The answer is a flags word followed by the items. 0x47 asks for 0x01 (three words), 0x02 and
// 0x04 (one each) and 0x40 (four): 1 + 3 + 1 + 1 + 4 = 10. For 0x8001 the unknown bit is dropped
// from the flags word as well. Chip info alone needs four words, so room for three gives -13.
INSTANTIATE_TEST_SUITE_P(
    Flags, RomSysInfo,
    ::testing::ValuesIn(std::vector<SysInfoCase>{
        // pico_unique_id asks for the chip info in a 9-word buffer and expects 4 words.
        {"ChipInfoAsUniqueIdAsks", 0x01, 9, 4, {0x01, 1, 0x55667788, 0x11223344}},
        // watchdog_caused_reboot and rom_get_boot_info: a normal boot, no partitions.
        {"BootInfo", 0x40, 5, 5, {0x40, 0x00ff00ff, 0, 0, 0}},
        // rom_get_boot_random expects five words.
        {"BootRandom", 0x10, 5, 5, {0x10, 0xa0, 0xa1, 0xa2, 0xa3}},
        {"NonceAndFlashDevinfo", 0x28, 4, 4, {0x28, 0x0c00, 0xb0, 0xb1}},
        {"ItemsComeInFlagOrder",
         0x47,
         10,
         10,
         {0x47, 1, 0x55667788, 0x11223344, 0, 0x0300, 0x00ff00ff, 0, 0, 0}},
        {"UnknownFlagsAreLeftOut", 0x8001, 4, 4, {0x01, 1, 0x55667788, 0x11223344}},
        {"NothingAsked", 0, 1, 1, {0}},
        {"BufferTooSmall", 0x01, 3, -13, {}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Rom, SysInfoReportsTheFlashDevinfoTheFirmwareChanged) {
  boot();
  const std::uint16_t devinfo = 0x0a80;  // 4 MiB, D8h erase supported
  // Written after boot(), which puts the default value at this address and would otherwise
  // overwrite it.
  ASSERT_TRUE(cpu_.write_mem(BootRom::kDevinfoAddr, &devinfo, 2));
  EXPECT_EQ(call("GS", {kSram, 2, 0x08}), 2);
  // The first word holds the flags, so the single item asked for is at +4.
  EXPECT_EQ(word(kSram + 4), 0x0a80u);
}

TEST_F(Rom, SysInfoIntoMemoryThatIsNotThereIsAFault) {
  // The lookup is evaluated first, and call_at then loads the registers anew. call() would not do
  // here, since it expects a normal return. Nothing is mapped at 0x30000000.
  const BootRom::Outcome out = call_at(lookup(code("GS"), kArmSec), {0x30000000, 9, 1});
  EXPECT_EQ(out.kind, Kind::kFault);
  EXPECT_NE(out.line.find("get_sys_info"), std::string::npos) << out.line;
  EXPECT_NE(out.line.find("0x30000000"), std::string::npos) << out.line;
}

// ---- The flash functions hardware_flash calls

TEST_F(Rom, EraseAndProgramAsHardwareFlashCallsThem) {
  // Collects every change the flash reports as an offset and a length, to be compared with the
  // operations asked for.
  std::vector<std::pair<std::uint32_t, std::size_t>> changed;
  flash_.on_change([&](std::uint32_t o, std::size_t n) { changed.emplace_back(o, n); });
  fill_sram(kSram + 0x100, 256, 0x10);
  // flash_range_erase: connect, exit XIP, erase (with the SDK's 64 KiB block hint), flush.
  call("IF", {});
  call("EX", {});
  // These older functions take offsets from flash's start, whereas flash_op further down takes XIP
  // addresses.
  call("RE", {0x4000, 0x1000, 0x10000, 0xd8});
  call("FC", {});
  // flash_range_program
  call("IF", {});
  call("EX", {});
  // Offset in flash, source in memory, byte count.
  call("RP", {0x4000, kSram + 0x100, 256});
  call("FC", {});
  call("CX", {});
  for (unsigned i = 0; i < 256; ++i) {
    ASSERT_EQ(flash_.data()[0x4000 + i], static_cast<std::uint8_t>(0x10 + i)) << i;
  }
  // The byte after the page is still erased, so the program stopped at its 256 bytes.
  EXPECT_EQ(flash_.data()[0x4100], 0xff);
  // One report per operation, and the erase covers just the 0x1000 bytes asked for: the 64 KiB
  // block size is a hint and must not widen it.
  EXPECT_EQ(changed,
            (std::vector<std::pair<std::uint32_t, std::size_t>>{{0x4000, 0x1000}, {0x4000, 256}}));
  // Programming again without an erase only clears more bits, as on the chip.
  fill_sram(kSram + 0x100, 1, 0x0f);
  call("RP", {0x4000, kSram + 0x100, 1});
  // The cell held 0x10, and 0x10 & 0x0f is 0. The call also shows that a count of one byte is
  // accepted here, where flash_op insists on whole pages.
  EXPECT_EQ(flash_.data()[0x4000], 0x00);
  call("RE", {0x4000, 0x1000, 0x10000, 0xd8});
  EXPECT_EQ(flash_.data()[0x4000], 0xff);
}

TEST_F(Rom, ProgramFromMemoryThatIsNotThereIsAFault) {
  const BootRom::Outcome out = call_at(lookup(code("RP"), kArmSec), {0x4000, 0x30000000, 256});
  EXPECT_EQ(out.kind, Kind::kFault);
  EXPECT_NE(out.line.find("flash_range_program"), std::string::npos) << out.line;
  // The fault comes before anything is programmed.
  EXPECT_EQ(flash_.data()[0x4000], 0xff);
}

// ---- flash_op, the checked flash API

constexpr std::uint32_t kSecure = 1u << 8;
constexpr std::uint32_t kRuntime = 1;
// The operation is a two-bit field and erase is its zero value, so it has to be compared and
// cannot be tested as a bit. The value 3 is unused and serves as the unknown operation.
constexpr std::uint32_t kErase = 0u << 16, kProgram = 1u << 16, kRead = 2u << 16;

struct FlashOpCase {
  const char *name;
  std::uint32_t flags;
  // An XIP address, while changed_at is the offset in flash where the effect is expected.
  std::uint32_t addr;
  std::uint32_t size;
  int result;
  std::uint32_t changed_at = 0;  // the flash offset the operation wrote (erase, program)
};

class RomFlashOp : public Rom, public ::testing::WithParamInterface<FlashOpCase> {};

TEST_P(RomFlashOp, ChecksAlignmentAndBoundsBeforeItActs) {
  const FlashOpCase &c = GetParam();
  // flash_op takes its bounds from FLASH_DEVINFO in BOOTRAM, which is there once the ROM has
  // booted.
  boot();
  std::vector<std::uint8_t> zeros(0x2000, 0);
  // Zeroes offsets 0x2000 to 0x3fff, since erasing flash that is already 0xff would show nothing.
  flash_.program(0x2000, zeros.data(), zeros.size());
  // One buffer serves as the source of a program and the destination of a read.
  fill_sram(kSram + 0x1000, 0x1000, 0x40);
  // The whole chip is copied so that a change anywhere outside the expected range fails, as does
  // any change made by a refused call.
  const std::vector<std::uint8_t> before(flash_.data(), flash_.data() + flash_.size());
  EXPECT_EQ(call("FO", {c.flags, c.addr, c.size, kSram + 0x1000}), c.result) << c.name;
  const std::uint32_t op = c.flags & (3u << 16);
  std::vector<std::uint8_t> expect = before;
  if (c.result == 0 && op == kErase) {
    std::fill_n(expect.begin() + c.changed_at, c.size, 0xff);
  } else if (c.result == 0 && op == kProgram) {
    for (std::uint32_t i = 0; i < c.size; ++i) {
      // Programming can clear bits but not set them, hence the AND: over the zeroed area the
      // result stays 0, and over erased flash it is the pattern itself.
      expect[c.changed_at + i] &= static_cast<std::uint8_t>(0x40 + i);
    }
  }
  EXPECT_TRUE(std::equal(expect.begin(), expect.end(), flash_.data())) << c.name;
  if (c.result == 0 && op == kRead) {
    std::vector<std::uint8_t> got(c.size);
    ASSERT_TRUE(cpu_.read_mem(kSram + 0x1000, got.data(), c.size));
    // In the read case the five bytes start at 0x1fff, so they are one erased 0xff followed by
    // four zeros, spanning the edge of the zeroed area.
    EXPECT_TRUE(std::equal(got.begin(), got.end(), before.begin() + (c.addr - kXip))) << c.name;
  }
}

// -11 is a misaligned address or size, -10 an address out of bounds and -5 bad flags. In the
// wrapping case, 0x100000 + 0x9000 is inside the 16 MiB that FLASH_DEVINFO claims but past the 1
// MiB chip, so it lands at 0x9000. In PastChipSelect0sSize, 0xfff000 + 0x2000 ends 0x1000 beyond
// 16 MiB.
INSTANTIATE_TEST_SUITE_P(
    Operations, RomFlashOp,
    ::testing::ValuesIn(std::vector<FlashOpCase>{
        {"EraseSectors", kSecure | kErase, kXip + 0x2000, 0x2000, 0, 0x2000},
        {"ProgramAPage", kSecure | kProgram, kXip + 0x2100, 0x100, 0, 0x2100},
        {"ProgramOverErasedFlash", kSecure | kProgram, kXip + 0x8000, 0x200, 0, 0x8000},
        {"ReadAnyAlignment", kSecure | kRead, kXip + 0x1fff, 5, 0},
        {"RuntimeAddressesMapOneToOne", kSecure | kRuntime | kErase, kXip + 0x3000, 0x1000, 0,
         0x3000},
        {"NothingToDo", kSecure | kProgram, kXip + 0x100, 0, 0},
        {"PastTheChipInsideDevinfoWraps", kSecure | kProgram, kXip + (1u << 20) + 0x9000, 0x100, 0,
         0x9000},
        {"EraseAddressNotOnASector", kSecure | kErase, kXip + 0x2100, 0x1000, -11},
        {"EraseSizeNotSectors", kSecure | kErase, kXip + 0x2000, 0x800, -11},
        {"ProgramNotOnAPage", kSecure | kProgram, kXip + 0x2080, 0x100, -11},
        {"ProgramSizeNotPages", kSecure | kProgram, kXip + 0x2000, 0x180, -11},
        {"PastChipSelect0sSize", kSecure | kErase, kXip + 0xfff000, 0x2000, -10},
        {"ChipSelect1HasNoDevice", kSecure | kRead, kXip + 0x1000000, 4, -10},
        {"BelowTheXipWindow", kSecure | kRead, kXip - 4, 4, -10},
        {"RuntimeAddressOutsideTheWindow", kSecure | kRuntime | kRead, 0x20000000, 4, -10},
        {"UnknownFlagBits", kSecure | kRead | 0x8, kXip, 4, -5},
        {"UnknownOperation", kSecure | (3u << 16), kXip, 4, -5},
        {"NoSecurityLevel", kRead, kXip, 4, -5},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Rom, FlashOpNonSecureNeedsPermission) {
  boot();
  // The Secure flag in the arguments does not stand in for the permission: the entry that was
  // called decides.
  EXPECT_EQ(call("FO", {kSecure | kRead, kXip, 4, kSram}, kArmNonsec), -4);
  call("SP", {1, 1});
  EXPECT_EQ(call("FO", {kSecure | kRead, kXip, 4, kSram}, kArmNonsec), 0);
  // The first word of flash is the image's initial stack pointer.
  EXPECT_EQ(word(kSram), 0x20082000u);
}

struct TranslateCase {
  const char *name;
  std::uint32_t runtime;
  std::uint32_t storage;
};

class RomTranslate : public Rom, public ::testing::WithParamInterface<TranslateCase> {};

TEST_P(RomTranslate, MapsTheXipWindowOneToOne) {
  const TranslateCase &c = GetParam();
  // call() returns a signed value, so it is turned back to compare addresses; the error -10
  // becomes 0xfffffff6 on both sides.
  EXPECT_EQ(static_cast<std::uint32_t>(call("FA", {c.runtime})), c.storage) << c.name;
}

// The window is 0x2000000 bytes, 16 MiB for each of two chip selects. The address of chip select 1
// translates although flash_op refuses to read there, so this function checks the window and not
// whether a device is present.
INSTANTIATE_TEST_SUITE_P(Addresses, RomTranslate,
                         ::testing::ValuesIn(std::vector<TranslateCase>{
                             {"Start", kXip, kXip},
                             {"ChipSelect1", kXip + 0x1000000, kXip + 0x1000000},
                             {"LastByte", kXip + 0x1ffffff, kXip + 0x1ffffff},
                             {"PastTheWindow", kXip + 0x2000000, static_cast<std::uint32_t>(-10)},
                             {"BelowTheWindow", kXip - 1, static_cast<std::uint32_t>(-10)},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// ---- reboot

struct RebootCase {
  const char *name;
  std::uint32_t flags;
  std::uint32_t delay_ms;
  Kind kind;
  bool returns;      // to the caller, with r0
  int result;        // r0 when it returns
  const char *line;  // a part of the ending's line
};

class RomReboot : public Rom, public ::testing::WithParamInterface<RebootCase> {};

TEST_P(RomReboot, EndsTheRunAsAResetOrRefuses) {
  const RebootCase &c = GetParam();
  const std::uint32_t fn = lookup(code("RB"), kArmSec);
  // call_at is used because several of these cases do not come back, which call() would report as
  // failures.
  const BootRom::Outcome out = call_at(fn, {c.flags, c.delay_ms, 0, 0});
  EXPECT_EQ(out.kind, c.kind) << c.name;
  // PC tells the two apart: a reboot that returns first, or a refusal, ends at the caller, and the
  // others stay at the function's entry.
  EXPECT_EQ(cpu_.reg(Cpu::kPc), c.returns ? kReturn : fn) << c.name;
  if (c.returns) {
    EXPECT_EQ(static_cast<int>(cpu_.reg(0)), c.result) << c.name;
  }
  // Delay and text belong to a reboot; for a refusal the case's line is empty and is not compared.
  if (c.kind == Kind::kReboot) {
    EXPECT_EQ(out.reboot_returns, c.returns) << c.name;
    EXPECT_EQ(out.reboot_delay_ms, c.delay_ms) << c.name;
    EXPECT_NE(out.line.find(c.line), std::string::npos) << c.name << ": " << out.line;
  }
}

// 0x100 is the bit that asks not to return, and the low digit is the type: 0x102 is type 2 and
// 0x10d type 0xd. 0x10 and 0x20 choose the architecture, so 0x30 asks for both and is refused.
INSTANTIATE_TEST_SUITE_P(
    Flags, RomReboot,
    ::testing::ValuesIn(std::vector<RebootCase>{
        {"NormalReturnsThenReboots", 0x0, 10, Kind::kReboot, true, 0, "normal boot after 10 ms"},
        // What rom_reset_usb_boot asks: BOOTSEL, no return.
        {"BootselDoesNotReturn", 0x102, 10, Kind::kReboot, false, 0, "BOOTSEL"},
        {"PcSp", 0x10d, 0, Kind::kReboot, false, 0, "PC and SP"},
        {"ToRiscv", 0x120, 0, Kind::kReboot, false, 0, "RISC-V"},
        {"UnknownType", 0x1, 0, Kind::kReturned, true, -5, ""},
        {"UnknownFlag", 0x200, 0, Kind::kReturned, true, -5, ""},
        {"BothArchitectures", 0x30, 0, Kind::kReturned, true, -5, ""},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Rom, NonSecureRebootToAPcIsNotPermitted) {
  // With the reboot API allowed first, the -4 has to come from the type asked for; the Secure
  // entry accepts the same 0x10d.
  call("SP", {6, 1});
  EXPECT_EQ(call("RB", {0x10d, 0, 0, 0}, kArmNonsec), -4);
}

// ---- Boot

TEST_F(Rom, ResetVectorBootsTheImageInFlash) {
  cpu_.set_special(Special::Msp, 0x20082000);
  // Word 1 of the ROM's vector table is its reset handler, so running from there goes through the
  // whole boot path.
  cpu_.set_reg(Cpu::kPc, word(0x4));  // as the SDK's _entry_point goes back through the ROM
  const BootRom::Outcome out = rom_.call(cpu_);
  ASSERT_EQ(out.kind, Kind::kBooted) << out.line;
  EXPECT_EQ(out.entry.vtor, kXip);
  // PC and SP come from the image's vector table, and vtor points at flash's start because the
  // image names no other table.
  EXPECT_EQ(cpu_.reg(Cpu::kPc), 0x1000015du);
  EXPECT_EQ(cpu_.reg(Cpu::kSp), 0x20082000u);
  EXPECT_EQ(cpu_.special(Special::Msp), 0x20082000u);
  // The XIP set-up function hardware_flash copies from BOOTRAM and calls: every halfword returns.
  std::vector<std::uint16_t> setup(128);
  ASSERT_TRUE(cpu_.read_mem(BootRom::kBootramBase, setup.data(), 256));
  // 0x4770 is BX LR. Filling all 128 halfwords with it makes a call to any of them return at once.
  EXPECT_EQ(setup, std::vector<std::uint16_t>(128, 0x4770));
}

TEST_F(Rom, NoImageToBoot) {
  // The first sector holds both the vectors and the IMAGE_DEF at 0x138, so one erase removes the
  // image.
  flash_.erase(0, 0x1000);
  const BootRom::Outcome out = rom_.boot(cpu_);
  EXPECT_EQ(out.kind, Kind::kNoImage);
  EXPECT_NE(out.line.find("no block loop"), std::string::npos) << out.line;
}

// BOOTRAM as the board's register model rather than memory: boot leaves it alone, and the ROM
// reads FLASH_DEVINFO through the reader the core gives it.
TEST(RomWithBootramModel, ReadsFlashDevinfoThroughTheModel) {
  // Set up without the Rom fixture, because that one maps BOOTRAM as memory and this test needs it
  // absent.
  FlashMemory flash(1u << 20);
  std::vector<std::uint8_t> image(0x200, 0xff);
  test::put(image, 0, {0x20082000, 0x1000015d});
  test::put(image, 0x138, test::block({test::image_type(test::kArmSecureExe)}));
  flash.program(0, image.data(), image.size());
  BootRom rom(flash);
  test::FakeCpu cpu;
  cpu.map(kSram, 1024);
  // Booting has to succeed even though nothing is mapped where BOOTRAM would be.
  ASSERT_EQ(rom.boot(cpu).kind, Kind::kBooted);
  std::vector<std::uint32_t> asked;
  // Records each address asked for, so the test can tell which word was read and how often.
  rom.set_bootram_reader([&](std::uint32_t addr, std::uint32_t &w) {
    asked.push_back(addr);
    w = 0x12340a00;  // the model's last word: FLASH_DEVINFO 0x0a00 (4 MiB) in its low half
    return true;
  });
  // The registers are loaded by hand as call_at does it: buffer, room in words, flags.
  cpu.set_reg(0, kSram);
  cpu.set_reg(1, 2);
  cpu.set_reg(2, 0x08);
  cpu.set_reg(Cpu::kLr, kReturn);
  // Asks the ROM object directly: its image is not mapped into this CPU, so the pointer at 0x16
  // cannot be read.
  cpu.set_reg(Cpu::kPc, rom.lookup(code("GS"), kArmSec));
  ASSERT_EQ(rom.call(cpu).kind, Kind::kReturned);
  std::uint32_t words[2] = {};
  ASSERT_TRUE(cpu.read_mem(kSram, words, sizeof words));
  EXPECT_EQ(words[1], 0x0a00u);
  // One aligned word read, the last of the 1 KiB, of which the low half is reported. This is
  // compared before flash_op runs, which may ask again.
  EXPECT_EQ(asked, std::vector<std::uint32_t>{BootRom::kBootramBase + 0x3fc});
  // flash_op's bounds follow it: 4 MiB now ends chip select 0.
  cpu.set_reg(0, 0x00010100);  // Secure program
  // The range starts 0x100 below the 4 MiB mark and is 0x200 long, so it ends 0x100 past it. Under
  // the default 16 MiB it would have been in bounds, so the -10 shows that the model's value is
  // used.
  cpu.set_reg(1, kXip + (4u << 20) - 0x100);
  cpu.set_reg(2, 0x200);
  cpu.set_reg(3, kSram);
  cpu.set_reg(Cpu::kPc, rom.lookup(code("FO"), kArmSec));
  ASSERT_EQ(rom.call(cpu).kind, Kind::kReturned);
  EXPECT_EQ(static_cast<int>(cpu.reg(0)), -10);
}

}  // namespace
}  // namespace sim::core
