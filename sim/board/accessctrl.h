// ACCESSCTRL: which bus masters, at which security and privilege levels, may reach each memory
// and peripheral, as the boot ROM leaves it on a chip without secure boot (the reset values:
// everything open to Secure code, the SDK's pico2 build running Secure on core 0). The
// registers keep what is written; no access is refused here (the emulated core is always
// Secure and privileged, and nothing else masters the bus through these checks).
//
// Writes must carry 0xacce in bits 31:16, as on the chip; without it they are ignored. The two
// GPIO_NSMASK registers use all 32 bits and take no password. LOCK bits only ever set; once
// core 0's is set, its writes are ignored. CFGRESET puts every register but LOCK and
// FORCE_CORE_NS back to its reset value. Nothing in the SDK's start-up or common modules
// writes this block.
#pragma once

#include <array>
#include <cstdint>

#include "board/register_block.h"

namespace sim {

namespace accessctrl_reg {
inline constexpr std::uint32_t kLock = 0x00;
inline constexpr std::uint32_t kForceCoreNs = 0x04;
inline constexpr std::uint32_t kCfgreset = 0x08;
inline constexpr std::uint32_t kGpioNsmask0 = 0x0c;
inline constexpr std::uint32_t kGpioNsmask1 = 0x10;
inline constexpr std::uint32_t kRom = 0x14;     // first of the per-target registers
inline constexpr std::uint32_t kXipAux = 0xe8;  // the last
inline constexpr unsigned kTargets = (kXipAux - kRom) / 4 + 1;

inline constexpr std::uint32_t kPassword = 0xacce;  // in bits 31:16 of a write
inline constexpr std::uint32_t kLockCore0 = 1u << 0;
inline constexpr std::uint32_t kLockDma = 1u << 2;  // read-only, set
inline constexpr std::uint32_t kLockWritable = 0xb;
inline constexpr std::uint32_t kForceCoreNsBits = 0x2;
inline constexpr std::uint32_t kGpioNsmask1Bits = 0xff00ffff;
inline constexpr std::uint32_t kTargetBits = 0xff;
}  // namespace accessctrl_reg

class Accessctrl final : public RegisterBlock {
 public:
  Accessctrl() { reset_config(); }

  const char *name() const override { return "ACCESSCTRL"; }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  void reset_config();

  std::uint32_t lock_ = accessctrl_reg::kLockDma;
  std::uint32_t force_core_ns_ = 0;
  std::uint32_t gpio_nsmask0_ = 0;
  std::uint32_t gpio_nsmask1_ = 0;
  std::array<std::uint32_t, accessctrl_reg::kTargets> targets_{};
};

}  // namespace sim
