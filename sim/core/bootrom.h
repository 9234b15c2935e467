// Our own boot ROM for the emulated RP2350 (none of the chip's code): a 32 KiB image holding the
// header and lookup table the Pico SDK reads, and at each function's address a two-instruction
// Thumb stub; the functions themselves are answered natively over `Cpu`.
//
// How the core uses it:
//  - Map image() (kSize bytes, read and execute only) at kBase = 0x00000000. Map the flash's bytes
//    (FlashMemory::data()) at XIP 0x10000000; FlashMemory::on_change tells what a flash write
//    changed (drop code translated from it).
//  - BOOTRAM (0x400e0000) holds what the chip's ROM leaves there after a flash boot: the XIP
//    set-up function hardware_flash copies out and calls after each flash write (ours returns at
//    once) at its start, and FLASH_DEVINFO at kDevinfoAddr. When BOOTRAM's first 1 KiB is memory
//    Cpu::write_mem reaches, boot() writes them; when it is the board's BOOTRAM model (which holds
//    them from reset), give set_bootram_reader() so that the ROM's functions read the
//    FLASH_DEVINFO the firmware may have changed.
//  - Trap execution of the ROM: each stub begins with `bkpt #n` (0xbe00 | n), followed by
//    `bx lr`. When PC reaches traps(pc) (a code hook on [kBase, kBase + kSize), or the
//    breakpoint's exception with PC in the ROM), call call(cpu). Any other PC in the ROM ends the
//    run (call() says so): a jump to a ROM address no function lives at.
//  - Cold start: call boot(cpu) (the same as reaching the reset vector at word 1 of the image,
//    which the SDK's `_entry_point` jumps through after setting VTOR to 0). It finds the image's
//    IMAGE_DEF in flash (boot_image.h), sets MSP, SP and PC, and asks the core to set VTOR; the
//    rest of the chip stays as reset leaves it (clocks on the ring oscillator, nothing else set up
//    by the ROM that the SDK relies on). find_boot_image() alone lets the loader refuse an image
//    the ROM would not boot before the run starts.
//  - What call()/boot() return: kReturned (r0 holds the result, PC = LR: resume), kBooted (set
//    VTOR = entry.vtor, resume), or an ending: kReboot -> "end": "reset" (the firmware asked the
//    ROM to reboot; after reboot_delay_ms when the call returns to the firmware meanwhile),
//    kUnmodelled -> "end": "unmodelled" (a ROM function we do not answer, named in `line`),
//    kFault -> "end": "fault" (the function was given memory that is not there), kNoImage -> the
//    ROM found nothing to boot (`line` says why).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/boot_image.h"
#include "core/cpu.h"
#include "core/flash_memory.h"

namespace sim::core {

// What GET_SYS_INFO reports about this chip (from OTP and SYSINFO on the chip). Fixed, so that
// runs are deterministic.
struct ChipIdentity {
  std::uint32_t package_sel = 1;               // SYSINFO PACKAGE_SEL (the pico2's RP2350A)
  std::uint64_t chip_id = 0x5a3c96e1d2b4f078;  // OTP CHIPID3..0, the public device ID
  std::array<std::uint32_t, 4> boot_random = {0x0b007e57, 0x1cd51350, 0x9e3779b9, 0x2545f491};
  std::uint64_t nonce = 0x6a09e667f3bcc908;
};

class BootRom {
 public:
  static constexpr std::uint32_t kBase = 0x00000000;
  static constexpr std::uint32_t kSize = 32 * 1024;
  static constexpr std::uint32_t kXipBase = 0x10000000;
  static constexpr std::uint32_t kBootramBase = 0x400e0000;
  static constexpr std::uint32_t kXipSetupBytes = 0x100;  // at kBootramBase
  // The 16-bit FLASH_DEVINFO the ROM keeps in BOOTRAM (the ROM table's FD data points at a word
  // holding this address): the low half of BOOTRAM's last word.
  static constexpr std::uint32_t kDevinfoAddr = kBootramBase + 0x3fc;
  // FLASH_DEVINFO with none in OTP: 16 MiB on chip select 0, nothing on chip select 1.
  static constexpr std::uint16_t kDevinfoDefault = 0x0c00;

  // Reads a word of BOOTRAM through the board's model: false when it cannot.
  using BootramReader = std::function<bool(std::uint32_t addr, std::uint32_t &word)>;

  struct Outcome {
    enum class Kind : std::uint8_t { kReturned, kBooted, kReboot, kUnmodelled, kFault, kNoImage };
    Kind kind = Kind::kReturned;
    std::string line;  // for an ending: what happened, naming the ROM function
    ImageEntry entry;  // kBooted
    std::uint32_t reboot_delay_ms = 0;
    bool reboot_returns = false;  // kReboot: the call returned BOOTROM_OK to the firmware first
  };

  explicit BootRom(FlashMemory &flash, ChipIdentity id = {});

  void set_bootram_reader(BootramReader r) { bootram_reader_ = std::move(r); }

  const std::vector<std::uint8_t> &image() const { return image_; }
  // pc (its bit 0 ignored) is the first instruction of a ROM function's stub.
  bool traps(std::uint32_t pc) const;
  // PC is in the ROM: answer the function whose stub it is.
  Outcome call(Cpu &cpu);
  // The ROM's reset path: the boot of the image in flash.
  Outcome boot(Cpu &cpu);

  // The ROM table's lookup, as its function answers the firmware (0: no such entry).
  std::uint32_t lookup(std::uint32_t code, std::uint32_t mask) const;

 private:
  enum class Native : std::uint8_t;
  struct Stub {
    Native native;
    const char *name;
    std::uint16_t code;  // 0 for the lookup and the vectors
    bool nonsecure;      // the Non-secure entry of an NS API function
    int ns_api;          // BOOTROM_NS_API_* number, or -1
  };

  void build();
  std::uint32_t add_stub(const Stub &s);
  Outcome answer(Cpu &cpu, const Stub &s);
  Outcome get_sys_info(Cpu &cpu);
  Outcome reboot(Cpu &cpu, bool nonsecure);
  Outcome flash_op(Cpu &cpu, bool nonsecure);
  Outcome flash_program(Cpu &cpu);
  std::uint16_t devinfo(const Cpu &cpu) const;
  void reset_state(std::uint32_t flags);

  FlashMemory &flash_;
  ChipIdentity id_;
  std::vector<std::uint8_t> image_;
  std::vector<Stub> stubs_;  // by index: stub i is at kStubBase + 4 i
  std::array<bool, 8> ns_allowed_{};
  BootramReader bootram_reader_;
};

}  // namespace sim::core
