// SYSINFO: the chip's identity, as the RP2350A (QFN-60, revision A2) on a pico2 reads it. The
// platform is the production chip's, ASIC and not a simulation: the SDK's pico2 build checks
// no platform bit (its FPGA and simulation checks are compiled out by default, and read TBMAN
// when not), so nothing is gained by reading as a simulator. Every register is read-only;
// writes change nothing, as on the chip.
#pragma once

#include <cstdint>

#include "board/register_block.h"

namespace sim {

namespace sysinfo_reg {
inline constexpr std::uint32_t kChipId = 0x00;
inline constexpr std::uint32_t kPackageSel = 0x04;
inline constexpr std::uint32_t kPlatform = 0x08;
inline constexpr std::uint32_t kGitrefRp2350 = 0x14;

// CHIP_ID: REVISION (31:28) 2 for A2, PART (27:12) 4, MANUFACTURER (11:1) Raspberry Pi's
// JEP-106 code 0x493, and the stop bit; rp2350_chip_version() decodes revision 2 as A2.
inline constexpr std::uint32_t kRevisionA2 = 2;
inline constexpr std::uint32_t kPart = 0x0004;
inline constexpr std::uint32_t kManufacturer = 0x493;
inline constexpr std::uint32_t kChipIdValue =
    kRevisionA2 << 28 | kPart << 12 | kManufacturer << 1 | 1;
// PACKAGE_SEL: set for the QFN-60 package (RP2350A), clear for QFN-80.
inline constexpr std::uint32_t kPackageQfn60 = 1;
// PLATFORM: ASIC (bit 1); FPGA, HDLSIM, BATCHSIM and GATESIM clear.
inline constexpr std::uint32_t kPlatformAsic = 1u << 1;
// GITREF_RP2350: the chip's source revision. The real chip's value is not published with the
// SDK; this stands in for it (no SDK code reads it).
inline constexpr std::uint32_t kGitrefValue = 0;
}  // namespace sysinfo_reg

class Sysinfo final : public RegisterBlock {
 public:
  const char *name() const override { return "SYSINFO"; }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;
};

}  // namespace sim
