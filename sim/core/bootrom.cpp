/*
 * Stands in for the RP2350's boot ROM: it builds a ROM image whose functions are tiny stubs, and
 * does their work natively when a core reaches one. Firmware gets a stub's address from the lookup
 * function or the table in the image; traps() recognises that address, and call() passes the
 * stub's record to answer(). Arguments are read from r0 to r3 and results go back in r0, while the
 * Outcome reports faults, reboots, boots and functions that are not modelled. A stub's address is
 * tied to its index in stubs_, so the order of that list must not change once the image is built.
 */
#include "core/bootrom.h"

#include <algorithm>
#include <cstdio>

namespace sim::core {
namespace {

// The SDK's ABI (pico_bootrom, boot_bootrom_headers): where the header's fields are, the lookup
// flags, the codes, the error numbers.
constexpr std::uint32_t kMagicOffset = 0x10;
constexpr std::uint32_t kTableOffset = 0x14;   // 16-bit pointer to the ROM table
constexpr std::uint32_t kLookupOffset = 0x16;  // 16-bit pointer to the lookup function
constexpr std::uint32_t kDevinfoPtrWord = 0x18;
constexpr std::uint32_t kGitRevisionWord = 0x1c;
// Clear of the header, whose last word ends at 0x1f.
constexpr std::uint32_t kStubBase = 0x40;
constexpr std::uint32_t kSramEnd = 0x20082000;

constexpr std::uint16_t kFlagArmSec = 0x0004;
constexpr std::uint16_t kFlagArmNonsec = 0x0010;
constexpr std::uint16_t kFlagData = 0x0040;

constexpr int kOk = 0;
constexpr int kErrorNotPermitted = -4;
constexpr int kErrorInvalidArg = -5;
constexpr int kErrorInvalidAddress = -10;
constexpr int kErrorBadAlignment = -11;
constexpr int kErrorBufferTooSmall = -13;

// The first letter goes in the low byte, so 'S', 'R' becomes 0x5253.
constexpr std::uint16_t code(char c1, char c2) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(c1) | static_cast<unsigned char>(c2)
                                                                         << 8);
}

// BOOTROM_STATE_RESET flags.
constexpr std::uint32_t kStateResetGlobal = 0x04;

// GET_SYS_INFO flags, in the order their words come.
constexpr std::uint32_t kInfoChip = 0x01;          // package, device id low, device id high
constexpr std::uint32_t kInfoCritical = 0x02;      // 1 word
constexpr std::uint32_t kInfoCpu = 0x04;           // 1 word
constexpr std::uint32_t kInfoFlashDevinfo = 0x08;  // 1 word
constexpr std::uint32_t kInfoBootRandom = 0x10;    // 4 words
constexpr std::uint32_t kInfoNonce = 0x20;         // 2 words
constexpr std::uint32_t kInfoBootInfo = 0x40;      // 4 words

// Reboot flags.
constexpr std::uint32_t kRebootTypeBits = 0x0f;
constexpr std::uint32_t kRebootToArm = 0x10;
constexpr std::uint32_t kRebootToRiscv = 0x20;
constexpr std::uint32_t kRebootNoReturn = 0x100;
constexpr std::uint32_t kRebootTypePcSp = 0xd;

// The checked flash API's flags.
constexpr std::uint32_t kCflashFlagsBits = 0x00070301;
constexpr std::uint32_t kCflashAspaceRuntime = 0x1;
constexpr unsigned kCflashSeclevelLsb = 8;
constexpr std::uint32_t kCflashSeclevelBits = 0x300;
constexpr std::uint32_t kCflashSeclevelNonsecure = 2;
constexpr unsigned kCflashOpLsb = 16;
constexpr std::uint32_t kCflashOpErase = 0, kCflashOpProgram = 1, kCflashOpRead = 2;

// FLASH_DEVINFO (OTP_DATA_FLASH_DEVINFO's layout): each chip select's size as 4 KiB << n, 0 none.
constexpr unsigned kDevinfoCs0SizeLsb = 8;
constexpr unsigned kDevinfoCs1SizeLsb = 12;
constexpr std::uint32_t kChipSelectBytes = 16u << 20;
// The XIP runtime window QMI's address translation covers (both chip selects); its reset state
// maps it one to one.
constexpr std::uint32_t kRuntimeWindowBytes = 32u << 20;

// Thumb: `bkpt #n`, `bx lr`.
constexpr std::uint16_t kBkpt = 0xbe00;
constexpr std::uint16_t kBxLr = 0x4770;

// Nominal cycles for the ROM's own code: a call, and per word a function moves.
constexpr std::uint64_t kCallCycles = 24;

std::string hex(std::uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(v));
  return text;
}

std::string code_text(std::uint16_t c) {
  return std::string("'") + static_cast<char>(c & 0xff) + static_cast<char>(c >> 8) + "'";
}

// Little-endian. at() throws when a write would pass the end of the image, so a table grown too
// large shows up at construction.
void put16(std::vector<std::uint8_t> &img, std::uint32_t at, std::uint32_t v) {
  img.at(at) = static_cast<std::uint8_t>(v);
  img.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::vector<std::uint8_t> &img, std::uint32_t at, std::uint32_t v) {
  put16(img, at, v & 0xffff);
  put16(img, at + 2, v >> 16);
}

std::uint32_t get16(const std::vector<std::uint8_t> &img, std::uint32_t at) {
  return img[at] | std::uint32_t{img[at + 1]} << 8;
}

// Error numbers go out as two's complement, so -4 reads as 0xfffffffc in r0.
void set_result(Cpu &cpu, int value) {
  cpu.set_reg(0, static_cast<std::uint32_t>(value));
}

}  // namespace

// Selects the branch of answer() that serves a stub. Several ROM functions can share one value, as
// the flash no-ops do.
enum class BootRom::Native : std::uint8_t {
  kLookup,
  kReset,
  kNmi,
  kHardFault,
  kStateReset,
  kSysInfo,
  kFlashNoop,  // pads, QMI modes, the XIP cache: nothing the flash's bytes depend on
  kErase,
  kProgram,
  kReboot,
  kFlashOp,
  kRuntimeToStorage,
  kSetNsPermission,
  kUnmodelled,
};

// The image starts as zeros and build() fills it. build() must run just once, because add_stub()
// appends to stubs_.
BootRom::BootRom(FlashMemory &flash, ChipIdentity id) : flash_(flash), id_(id), image_(kSize, 0) {
  build();
  reset_state(kStateResetGlobal);
}

// Appends a 4-byte stub and its record. Index 5 lands at 0x40 + 20 = 0x54, and the returned
// address is 0x55 with the Thumb bit.
std::uint32_t BootRom::add_stub(const Stub &s) {
  const auto index = static_cast<std::uint32_t>(stubs_.size());
  const std::uint32_t at = kStubBase + 4 * index;
  // The index in the breakpoint is cut to the 8 bits the instruction has room for. call() finds
  // the record from the address instead, so the cut does not matter to it.
  put16(image_, at, kBkpt | (index & 0xff));
  put16(image_, at + 2, kBxLr);
  stubs_.push_back(s);
  return at | 1;  // Thumb
}

void BootRom::build() {
  struct Function {
    std::uint16_t code;
    const char *name;
    Native native;
    // Otherwise the function's index in ns_allowed_, the same number set_ns_api_permission takes
    // in r0.
    int ns_api;  // -1: Secure only
  };
  // Every function the RP2350's ROM table offers Arm code.
  const Function functions[] = {
      {code('S', 'R'), "bootrom_state_reset", Native::kStateReset, -1},
      {code('G', 'S'), "get_sys_info", Native::kSysInfo, 0},
      {code('I', 'F'), "connect_internal_flash", Native::kFlashNoop, -1},
      {code('E', 'X'), "flash_exit_xip", Native::kFlashNoop, -1},
      {code('F', 'C'), "flash_flush_cache", Native::kFlashNoop, -1},
      {code('C', 'X'), "flash_enter_cmd_xip", Native::kFlashNoop, -1},
      {code('R', 'E'), "flash_range_erase", Native::kErase, -1},
      {code('R', 'P'), "flash_range_program", Native::kProgram, -1},
      {code('F', 'O'), "flash_op", Native::kFlashOp, 1},
      {code('F', 'A'), "flash_runtime_to_storage_addr", Native::kRuntimeToStorage, 2},
      {code('R', 'B'), "reboot", Native::kReboot, 6},
      {code('S', 'P'), "set_ns_api_permission", Native::kSetNsPermission, -1},
      {code('G', 'P'), "get_partition_table_info", Native::kUnmodelled, 3},
      {code('S', 'C'), "secure_call", Native::kUnmodelled, 4},
      {code('O', 'A'), "otp_access", Native::kUnmodelled, 5},
      {code('G', 'B'), "get_b_partition", Native::kUnmodelled, 7},
      {code('A', 'B'), "pick_ab_partition", Native::kUnmodelled, -1},
      {code('C', 'I'), "chain_image", Native::kUnmodelled, -1},
      {code('E', 'B'), "explicit_buy", Native::kUnmodelled, -1},
      {code('G', 'U'), "get_uf2_target_partition", Native::kUnmodelled, -1},
      {code('L', 'P'), "load_partition_table", Native::kUnmodelled, -1},
      {code('R', 'A'), "flash_reset_address_trans", Native::kUnmodelled, -1},
      {code('R', 'C'), "set_rom_callback", Native::kUnmodelled, -1},
      {code('X', 'M'), "flash_select_xip_read_mode", Native::kUnmodelled, -1},
      {code('V', 'B'), "validate_ns_buffer", Native::kUnmodelled, -1},
  };

  // The vectors the ROM runs with VTOR at 0: initial SP, reset, NMI, HardFault.
  put32(image_, 0x0, kSramEnd);
  // The first stub made, so this vector holds 0x41.
  put32(image_, 0x4, add_stub({Native::kReset, "reset", 0, false, -1}));
  put32(image_, 0x8, add_stub({Native::kNmi, "NMI handler", 0, false, -1}));
  put32(image_, 0xc, add_stub({Native::kHardFault, "HardFault handler", 0, false, -1}));
  // 'M', 'u', the chip (2: RP2350), our ROM's version.
  image_[kMagicOffset] = 'M';
  image_[kMagicOffset + 1] = 'u';
  image_[kMagicOffset + 2] = 2;
  image_[kMagicOffset + 3] = 1;
  // The header has only 16 bits for this pointer, so the stub has to lie in the first 64 KiB.
  put16(image_, kLookupOffset, add_stub({Native::kLookup, "rom_table_lookup", 0, false, -1}));
  put32(image_, kDevinfoPtrWord, kDevinfoAddr);
  put32(image_, kGitRevisionWord, 0x6c636473);  // our ROM's revision, not a git hash of the chip's

  struct Entry {
    std::uint16_t code, flags, first, second;
  };
  std::vector<Entry> entries;
  for (const Function &f : functions) {
    // Both stubs carry ns_api, but answer() checks the permission only for the Non-secure one.
    const std::uint32_t secure = add_stub({f.native, f.name, f.code, false, f.ns_api});
    if (f.ns_api < 0) {
      entries.push_back({f.code, kFlagArmSec, static_cast<std::uint16_t>(secure), 0});
    } else {
      // A second stub for the same function lets answer() tell from the address alone which entry
      // was called.
      const std::uint32_t ns = add_stub({f.native, f.name, f.code, true, f.ns_api});
      entries.push_back({f.code, kFlagArmSec | kFlagArmNonsec, static_cast<std::uint16_t>(secure),
                         static_cast<std::uint16_t>(ns)});
    }
  }
  // Looking up data gives the address of a header word. For 'FD' that is 0x18, and the word there
  // is itself the address of FLASH_DEVINFO; for 'GR' the word at 0x1c is the value.
  entries.push_back({code('F', 'D'), kFlagData, kDevinfoPtrWord, 0});
  entries.push_back({code('G', 'R'), kFlagData, kGitRevisionWord, 0});

  // The table: per entry its code, its flags, then a 16-bit pointer for each flag set, in the
  // flags' bit order; a zero code ends it.
  std::uint32_t at = kStubBase + 4 * static_cast<std::uint32_t>(stubs_.size());
  // The table follows the last stub, so every stub must exist by now. The 37 made above put it at
  // 0x40 + 4 x 37 = 0xd4.
  put16(image_, kTableOffset, at);
  for (const Entry &e : entries) {
    put16(image_, at, e.code);
    put16(image_, at + 2, e.flags);
    put16(image_, at + 4, e.first);
    at += 6;
    // An entry with one flag takes 6 bytes, one with both takes 8. The Secure pointer comes first
    // because its flag is the lower bit.
    if (e.flags == (kFlagArmSec | kFlagArmNonsec)) {
      put16(image_, at, e.second);
      at += 2;
    }
  }
  put16(image_, at, 0);
}

// Walks the table in the image itself. A function's result has the Thumb bit set; 0 means that no
// entry has both this code and one of the flags in mask.
std::uint32_t BootRom::lookup(std::uint32_t c, std::uint32_t mask) const {
  std::uint32_t at = get16(image_, kTableOffset);
  while (at + 4 <= kSize) {
    const std::uint32_t entry_code = get16(image_, at);
    if (entry_code == 0) break;
    const std::uint32_t flags = get16(image_, at + 2);
    at += 4;
    if (entry_code == c && (flags & mask) != 0) {
      // The first flag asked for: skip the pointers of the flags below it.
      const std::uint32_t want = flags & mask & (~(flags & mask) + 1);
      // For flags 0x14 and mask 0x10, want is 0x10. The loop meets bit 0x04, which is set, and
      // steps 2 bytes on to the second pointer.
      for (std::uint32_t bit = 1; bit != want; bit <<= 1) {
        if ((flags & bit) != 0) at += 2;
      }
      return get16(image_, at);
    }
    // Steps over the pointers of an entry that did not match, 2 bytes for each flag set. Flags
    // above 0x80 are not counted, so a table entry must not use them.
    for (std::uint32_t bit = 1; bit <= 0x80; bit <<= 1) {
      if ((flags & bit) != 0) at += 2;
    }
  }
  return 0;
}

// True only at a stub's first instruction, with or without the Thumb bit: 0x54 and 0x55 qualify,
// but 0x56, the stub's bx lr, does not.
bool BootRom::traps(std::uint32_t pc) const {
  pc &= ~1u;
  return pc >= kStubBase && pc < kStubBase + 4 * stubs_.size() && (pc - kStubBase) % 4 == 0;
}

// Runs at construction, at each boot and for bootrom_state_reset. Flags other than the global one
// change nothing here.
void BootRom::reset_state(std::uint32_t flags) {
  // Global state: which NS APIs Non-secure code may call (none after a reset). The boot locks
  // live in BOOTRAM's registers, the core's model of which starts them unlocked.
  if ((flags & kStateResetGlobal) != 0) ns_allowed_.fill(false);
}

// Tries the core's own view of memory, then the BOOTRAM reader if one is set, and falls back on
// the default, so it gives a value in every case.
std::uint16_t BootRom::devinfo(const Cpu &cpu) const {
  std::uint8_t b[2];
  if (cpu.read_mem(kDevinfoAddr, b, 2)) return static_cast<std::uint16_t>(b[0] | b[1] << 8);
  std::uint32_t word = 0;
  if (bootram_reader_ && bootram_reader_(kDevinfoAddr & ~3u, word)) {
    // The reader deals in whole aligned words, so the wanted half is shifted down: by 16 bits when
    // the address ends in 2 within its word.
    return static_cast<std::uint16_t>(word >> (8 * (kDevinfoAddr & 3)));
  }
  return kDevinfoDefault;
}

BootRom::Outcome BootRom::call(Cpu &cpu) {
  const std::uint32_t pc = cpu.reg(Cpu::kPc) & ~1u;
  if (!traps(pc)) {
    Outcome out;
    out.kind = Outcome::Kind::kUnmodelled;
    out.line = "PC " + hex(pc) + " is in the boot ROM but at no ROM function's entry";
    return out;
  }
  // Charged before the work, so a call that ends in an error or a fault costs these cycles too.
  cpu.spend(kCallCycles);
  Outcome out = answer(cpu, stubs_[(pc - kStubBase) / 4]);
  // Returning means going to LR, done here and not by the stub's bx lr. A successful boot must be
  // left out: boot() has already put the image's entry in PC, and LR would overwrite it.
  if (out.kind == Outcome::Kind::kReturned ||
      (out.kind == Outcome::Kind::kReboot && out.reboot_returns)) {
    cpu.set_reg(Cpu::kPc, cpu.reg(Cpu::kLr));
  }
  return out;
}

BootRom::Outcome BootRom::answer(Cpu &cpu, const Stub &s) {
  Outcome out;
  // Comes before the switch, so a Non-secure call without permission gets -4 even for a function
  // that is not modelled.
  if (s.nonsecure && s.ns_api >= 0 && !ns_allowed_[static_cast<unsigned>(s.ns_api)]) {
    set_result(cpu, kErrorNotPermitted);
    return out;
  }
  switch (s.native) {
    case Native::kLookup:
      // r0 holds the two-letter code and r1 the flags wanted.
      cpu.set_reg(0, lookup(cpu.reg(0), cpu.reg(1)));
      return out;
    case Native::kReset:
      return boot(cpu);
    case Native::kNmi:
    case Native::kHardFault:
      out.kind = Outcome::Kind::kFault;
      out.line = std::string("the boot ROM's ") + s.name + " ran (an exception with VTOR at 0)";
      return out;
    case Native::kStateReset:
      reset_state(cpu.reg(0));
      return out;
    case Native::kSysInfo:
      return get_sys_info(cpu);
    case Native::kFlashNoop:
      return out;
    // r0 is an offset in flash, not a mapped address: flash_op() hands the same erase() its
    // address less kXipBase.
    case Native::kErase: {
      const std::uint32_t count = cpu.reg(1);
      flash_.erase(cpu.reg(0), count);
      // One nominal cycle per sector, on top of the cost of the call.
      cpu.spend(count / FlashMemory::kSectorBytes);
      return out;
    }
    case Native::kProgram:
      return flash_program(cpu);
    case Native::kReboot:
      return reboot(cpu, s.nonsecure);
    case Native::kFlashOp:
      return flash_op(cpu, s.nonsecure);
    // With the one-to-one mapping a good address is its own answer. An address at kXipBase + 32
    // MiB or beyond gives -10 in r0 instead.
    case Native::kRuntimeToStorage: {
      const std::uint32_t addr = cpu.reg(0);
      const bool mapped = addr >= kXipBase && addr - kXipBase < kRuntimeWindowBytes;
      cpu.set_reg(0, mapped ? addr : static_cast<std::uint32_t>(kErrorInvalidAddress));
      return out;
    }
    // r0 picks the API and any nonzero r1 allows it. The grant lasts until the next global state
    // reset.
    case Native::kSetNsPermission: {
      const std::uint32_t api = cpu.reg(0);
      if (api >= ns_allowed_.size()) {
        set_result(cpu, kErrorInvalidArg);
      } else {
        ns_allowed_[api] = cpu.reg(1) != 0;
        set_result(cpu, kOk);
      }
      return out;
    }
    // Leaves the switch for the report below, which names the function and its code. PC stays at
    // the stub, since call() moves it only for a return.
    case Native::kUnmodelled:
      break;
  }
  out.kind = Outcome::Kind::kUnmodelled;
  out.line = "ROM function " + std::string(s.name) + " (" + code_text(s.code) + ")" +
             (s.nonsecure ? ", Non-secure entry," : "") + " is not modelled";
  return out;
}

// r0 is the buffer, r1 its room in words and r2 the flags. Asking for 0x03 gives 1 + 3 + 1 = 5
// words, so r1 must be at least 5 and r0 comes back as 5.
BootRom::Outcome BootRom::get_sys_info(Cpu &cpu) {
  Outcome out;
  const std::uint32_t buffer = cpu.reg(0);
  const std::uint32_t room = cpu.reg(1);
  const std::uint32_t asked = cpu.reg(2);
  // Holds the place of the leading word, which is filled in once the others are gathered.
  std::vector<std::uint32_t> words{0};
  if ((asked & kInfoChip) != 0) {
    words.insert(words.end(), {id_.package_sel, static_cast<std::uint32_t>(id_.chip_id),
                               static_cast<std::uint32_t>(id_.chip_id >> 32)});
  }
  if ((asked & kInfoCritical) != 0) words.push_back(0);  // no secure boot, no debug disabled
  if ((asked & kInfoCpu) != 0) words.push_back(0x0300);  // running Arm; Arm and RISC-V present
  if ((asked & kInfoFlashDevinfo) != 0) words.push_back(devinfo(cpu));
  if ((asked & kInfoBootRandom) != 0) {
    words.insert(words.end(), id_.boot_random.begin(), id_.boot_random.end());
  }
  if ((asked & kInfoNonce) != 0) {
    words.insert(words.end(), {static_cast<std::uint32_t>(id_.nonce),
                               static_cast<std::uint32_t>(id_.nonce >> 32)});
  }
  if ((asked & kInfoBootInfo) != 0) {
    // A normal boot from flash with no partition table: no diagnostic partition (-1), boot type
    // normal (0), no partition (-1), no try-before-you-buy; no diagnostics; no reboot parameters.
    words.insert(words.end(), {0x00ff00ffu, 0, 0, 0});
  }
  // Tells the firmware which of its flags were answered. Unknown bits are dropped, so 0x101 comes
  // back as 0x01.
  words[0] = asked & (kInfoChip | kInfoCritical | kInfoCpu | kInfoFlashDevinfo | kInfoBootRandom |
                      kInfoNonce | kInfoBootInfo);
  // Tested before the write, so a buffer that is too small is left untouched.
  if (words.size() > room) {
    set_result(cpu, kErrorBufferTooSmall);
    return out;
  }
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t w : words) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
  }
  if (!cpu.write_mem(buffer, bytes.data(), bytes.size())) {
    out.kind = Outcome::Kind::kFault;
    out.line = "ROM function get_sys_info ('GS'): its buffer at " + hex(buffer) + " (" +
               std::to_string(bytes.size()) + " bytes) is not memory";
    return out;
  }
  cpu.spend(words.size());
  set_result(cpu, static_cast<int>(words.size()));
  return out;
}

// r0 is the offset in flash, r1 the source address and r2 the byte count. The source is read in
// full before programming, so a bad source address leaves the flash as it was.
BootRom::Outcome BootRom::flash_program(Cpu &cpu) {
  Outcome out;
  const std::uint32_t addr = cpu.reg(0);
  const std::uint32_t data = cpu.reg(1);
  const std::uint32_t count = cpu.reg(2);
  std::vector<std::uint8_t> bytes(count);
  // With a count of zero the source address is not looked at, so it may be anything.
  if (count != 0 && !cpu.read_mem(data, bytes.data(), count)) {
    out.kind = Outcome::Kind::kFault;
    out.line = "ROM function flash_range_program ('RP'): its data at " + hex(data) + " (" +
               std::to_string(count) + " bytes) is not memory";
    return out;
  }
  flash_.program(addr, bytes.data(), count);
  cpu.spend(count / 4);
  return out;
}

// r0 holds the flags, r1 the address, r2 the size and r3 the buffer. The order of the checks fixes
// which error firmware sees: flags, address, then alignment. The flash is changed only after all
// of them and the buffer read have passed.
BootRom::Outcome BootRom::flash_op(Cpu &cpu, bool nonsecure) {
  Outcome out;
  std::uint32_t flags = cpu.reg(0);
  std::uint32_t addr = cpu.reg(1);
  const std::uint32_t size = cpu.reg(2);
  const std::uint32_t buf = cpu.reg(3);
  // The caller's own security level is replaced, so Non-secure code cannot claim another one. It
  // also means the test for a zero level below can fail only for a Secure call.
  if (nonsecure) {
    flags = (flags & ~kCflashSeclevelBits) | kCflashSeclevelNonsecure << kCflashSeclevelLsb;
  }
  // The shift binds tighter than the mask, so this takes bits 16 to 18. Flags of 0x00010201 mean
  // program, security level 2, runtime address.
  const std::uint32_t op = flags >> kCflashOpLsb & 0x7;
  if ((flags & ~kCflashFlagsBits) != 0 || op > kCflashOpRead ||
      (flags & kCflashSeclevelBits) == 0) {
    set_result(cpu, kErrorInvalidArg);
    return out;
  }
  // Runtime addresses need no translation after this, because the window maps one to one. They go
  // through the storage checks below as they are.
  if ((flags & kCflashAspaceRuntime) != 0 &&
      (addr < kXipBase || addr - kXipBase >= kRuntimeWindowBytes)) {
    set_result(cpu, kErrorInvalidAddress);
    return out;
  }
  // Storage addresses: the whole operation on one chip select, inside its size.
  const std::uint16_t info = devinfo(cpu);
  // Wraps when addr is below kXipBase. The values derived from it are then meaningless, but the
  // check below refuses such an address before they are used for anything else.
  const std::uint32_t offset = addr - kXipBase;
  const std::uint32_t cs = offset / kChipSelectBytes;
  // Code 10 stands for 4096 << 10 = 4 MiB. Code 0 gives a size of 0, so even a one-byte operation
  // on that chip select is refused.
  const unsigned size_code = info >> (cs == 0 ? kDevinfoCs0SizeLsb : kDevinfoCs1SizeLsb) & 0xf;
  const std::uint64_t cs_bytes = size_code == 0 ? 0 : std::uint64_t{4096} << size_code;
  const std::uint64_t in_cs = offset % kChipSelectBytes;
  // in_cs is 64 bits wide, so adding a large size cannot wrap round to a small sum.
  if (addr < kXipBase || cs > 1 || in_cs + size > cs_bytes) {
    set_result(cpu, kErrorInvalidAddress);
    return out;
  }
  const std::uint32_t align = op == kCflashOpErase     ? FlashMemory::kSectorBytes
                              : op == kCflashOpProgram ? FlashMemory::kPageBytes
                                                       : 1;
  // The alignments are powers of two, so the OR is a multiple only if both values are. With
  // 256-byte pages, offset 0x100 and size 0x80 give 0x180, which leaves 0x80 and is refused.
  if ((offset | size) % align != 0) {
    set_result(cpu, kErrorBadAlignment);
    return out;
  }
  // Reached only if FLASH_DEVINFO gives chip select 1 a size that holds the operation. Otherwise
  // the firmware has already been given an address error.
  if (cs != 0) {
    out.kind = Outcome::Kind::kUnmodelled;
    out.line = "ROM function flash_op ('FO'): a second flash chip (chip select 1) is not modelled";
    return out;
  }
  std::vector<std::uint8_t> bytes(op == kCflashOpErase ? 0 : size);
  // A read is carried out whole in this expression: flash into bytes, then bytes into memory. For
  // programming it only fetches the data, and the flash is written after the fault check. An erase
  // or a size of zero never touches buf.
  const bool moved = op == kCflashOpErase || size == 0 ||
                     (op == kCflashOpProgram ? cpu.read_mem(buf, bytes.data(), size)
                                             : (flash_.read(offset, bytes.data(), size),
                                                cpu.write_mem(buf, bytes.data(), size)));
  if (!moved) {
    out.kind = Outcome::Kind::kFault;
    out.line = "ROM function flash_op ('FO'): its buffer at " + hex(buf) + " (" +
               std::to_string(size) + " bytes) is not memory";
    return out;
  }
  if (op == kCflashOpErase) flash_.erase(offset, size);
  if (op == kCflashOpProgram) flash_.program(offset, bytes.data(), size);
  cpu.spend(size / 4);
  set_result(cpu, kOk);
  return out;
}

// Reboots nothing itself: it checks the request and describes it in the Outcome. r0 holds the
// flags and r1 the delay in milliseconds.
BootRom::Outcome BootRom::reboot(Cpu &cpu, bool nonsecure) {
  Outcome out;
  const std::uint32_t flags = cpu.reg(0);
  const std::uint32_t type = flags & kRebootTypeBits;
  // Still null after the switch means an unknown type, such as 1, which is refused as an invalid
  // argument.
  const char *what = nullptr;
  switch (type) {
    case 0x0:
      what = "a normal boot";
      break;
    case 0x2:
      what = "BOOTSEL (USB boot)";
      break;
    case 0x3:
      what = "an image in RAM";
      break;
    case 0x4:
      what = "a flash update boot";
      break;
    case kRebootTypePcSp:
      what = "a given PC and SP";
      break;
    default:
      break;
  }
  // Naming both architectures is refused, while naming neither is accepted.
  const std::uint32_t known = kRebootTypeBits | kRebootToArm | kRebootToRiscv | kRebootNoReturn;
  if (what == nullptr || (flags & ~known) != 0 ||
      (flags & (kRebootToArm | kRebootToRiscv)) == (kRebootToArm | kRebootToRiscv)) {
    set_result(cpu, kErrorInvalidArg);
    return out;
  }
  // Non-secure code may ask for the other kinds of reboot, but not choose where the core starts.
  if (nonsecure && type == kRebootTypePcSp) {
    set_result(cpu, kErrorNotPermitted);
    return out;
  }
  out.kind = Outcome::Kind::kReboot;
  out.reboot_delay_ms = cpu.reg(1);
  out.reboot_returns = (flags & kRebootNoReturn) == 0;
  out.line = std::string("the firmware asked the ROM to reboot into ") + what +
             ((flags & kRebootToRiscv) != 0 ? " on the RISC-V cores" : "") + " after " +
             std::to_string(out.reboot_delay_ms) + " ms";
  // Only a call that returns has a result to read. With the no-return flag r0 keeps the flags, and
  // call() leaves PC at the stub.
  if (out.reboot_returns) set_result(cpu, kOk);
  return out;
}

// Runs when a core reaches the reset stub. Permissions are cleared first, so they are gone even
// when no image is found.
BootRom::Outcome BootRom::boot(Cpu &cpu) {
  Outcome out;
  reset_state(kStateResetGlobal);
  const BootImage found = find_boot_image(flash_.data(), flash_.size(), kXipBase);
  if (!found.ok()) {
    out.kind = Outcome::Kind::kNoImage;
    out.line = "the boot ROM found no image to boot: " + found.error;
    return out;
  }
  // BOOTRAM, where it is memory: the XIP set-up function the SDK copies out and calls after each
  // flash write (our flash needs no set-up: it returns at once), and FLASH_DEVINFO. The board's
  // BOOTRAM model holds the same from reset.
  std::vector<std::uint8_t> setup(kXipSetupBytes);
  // Every halfword is a bx lr, so the copied function returns at once wherever it is entered.
  for (std::uint32_t i = 0; i < kXipSetupBytes; i += 2) put16(setup, i, kBxLr);
  const std::uint8_t devinfo[2] = {kDevinfoDefault & 0xff, kDevinfoDefault >> 8};
  // A failed write is not an error here: FLASH_DEVINFO is then skipped too, and devinfo() has its
  // other sources.
  if (cpu.write_mem(kBootramBase, setup.data(), setup.size())) {
    cpu.write_mem(kDevinfoAddr, devinfo, sizeof devinfo);
  }
  // The main stack pointer and the current SP get the same value, so the two agree when the image
  // starts. PC keeps its Thumb bit. VTOR is not set here but passed on in out.entry.
  cpu.set_special(Special::Msp, found.entry.sp);
  cpu.set_reg(Cpu::kSp, found.entry.sp);
  cpu.set_reg(Cpu::kPc, found.entry.pc);
  out.kind = Outcome::Kind::kBooted;
  out.entry = found.entry;
  return out;
}

}  // namespace sim::core
