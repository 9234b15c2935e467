// BOOTRAM: the boot ROM's 1 KiB of SRAM and the registers beside it (WRITE_ONCE0/1, the eight
// boot locks and their status). The SRAM holds what the boot ROM leaves there after a flash
// boot, as far as the SDK reads it:
// - offset 0, the XIP set-up function (256 bytes) that hardware_flash copies out and calls after
//   each erase or program to re-enter XIP: here a function that returns at once, since the
//   emulated flash needs no set-up to be read again;
// - the runtime copy of FLASH_DEVINFO, a halfword the ROM's data table points to
//   (ROM_DATA_FLASH_DEVINFO16_PTR): 16 MiB on chip select 0 and no device on chip select 1, the
//   ROM's default when OTP holds none.
// The SRAM and the registers take the atomic aliases (as the SDK's flash_devinfo_update_field
// uses them); a boot lock is claimed by a read (1 << n, or 0 when already claimed) and released
// by any write, as the SIO's spinlocks are.
#pragma once

#include <array>
#include <cstdint>

#include "board/register_block.h"

namespace sim {

namespace bootram_reg {
inline constexpr std::uint32_t kSramBytes = 0x400;
inline constexpr std::uint32_t kWriteOnce0 = 0x800;
inline constexpr std::uint32_t kWriteOnce1 = 0x804;
inline constexpr std::uint32_t kBootlockStat = 0x808;  // bit n set: lock n unclaimed
inline constexpr std::uint32_t kBootlock0 = 0x80c;     // BOOTLOCKn at kBootlock0 + 4 * n
inline constexpr unsigned kBootlocks = 8;

// Where the XIP set-up function and the FLASH_DEVINFO copy are (offsets into the block).
inline constexpr std::uint32_t kXipSetupOffset = 0x000;
inline constexpr std::uint32_t kXipSetupBytes = 0x100;
inline constexpr std::uint32_t kFlashDevinfoOffset = 0x3fc;  // the low halfword of the last word
// Thumb "bx lr": the whole XIP set-up function.
inline constexpr std::uint16_t kBxLr = 0x4770;
// FLASH_DEVINFO: CS0_SIZE (11:8) 0xc, 16 MiB; CS1_SIZE (15:12) 0, none.
inline constexpr std::uint16_t kDefaultFlashDevinfo = 0x0c00;
}  // namespace bootram_reg

class Bootram final : public RegisterBlock {
 public:
  static constexpr std::uint32_t kSramWords = bootram_reg::kSramBytes / 4;

  Bootram();

  const char *name() const override { return "BOOTRAM"; }

  // The SRAM by word (index 0-255), for the boot ROM's own use.
  std::uint32_t sram_word(std::uint32_t index) const { return sram_.at(index); }
  void set_sram_word(std::uint32_t index, std::uint32_t v) { sram_.at(index) = v; }
  // Bit n set: boot lock n is unclaimed.
  std::uint32_t unclaimed_locks() const { return unclaimed_; }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  std::array<std::uint32_t, kSramWords> sram_{};
  std::array<std::uint32_t, 2> write_once_{};
  std::uint32_t unclaimed_ = (1u << bootram_reg::kBootlocks) - 1;
};

}  // namespace sim
