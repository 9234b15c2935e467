// POWMAN: the power manager, as far as start-up and the SDK's common modules reach it: the
// voltage regulator's control, status and setting (hardware_vreg), the chip reset record
// (pico_bootsel_via_double_reset's DOUBLE_TAP flag), and the scratch and boot registers that
// keep their contents across a reset (the boot ROM's reboot parameters). The regulator, the
// low-power states and the always-on timer are not modelled: their registers are unmodelled.
//
// Every write except to SCRATCH0-7 and BOOT0-3 must carry the password 0x5afe in bits 31:16, as
// on the chip: one without it changes nothing and sets BADPASSWD. The password is checked in
// the data written whatever the alias, so the SDK's hw_set_bits, hw_clear_bits and
// hw_write_masked with POWMAN_PASSWORD_BITS reach the register.
#pragma once

#include <array>
#include <cstdint>

#include "board/register_block.h"

namespace sim {

namespace powman_reg {
inline constexpr std::uint32_t kBadpasswd = 0x00;
inline constexpr std::uint32_t kVregCtrl = 0x04;
inline constexpr std::uint32_t kVregSts = 0x08;
inline constexpr std::uint32_t kVreg = 0x0c;
inline constexpr std::uint32_t kChipReset = 0x2c;
inline constexpr std::uint32_t kScratch0 = 0xb0;  // SCRATCHn at kScratch0 + 4 * n, n 0-7
inline constexpr std::uint32_t kBoot0 = 0xd0;     // BOOTn at kBoot0 + 4 * n, n 0-3
inline constexpr unsigned kScratches = 8;
inline constexpr unsigned kBoots = 4;

inline constexpr std::uint32_t kPassword = 0x5afe;  // in bits 31:16 of a write

// VREG_CTRL
inline constexpr std::uint32_t kVregCtrlRstN = 1u << 15;
inline constexpr std::uint32_t kVregCtrlUnlock = 1u << 13;
inline constexpr std::uint32_t kVregCtrlIsolate = 1u << 12;
inline constexpr std::uint32_t kVregCtrlDisableVoltageLimit = 1u << 8;
inline constexpr std::uint32_t kVregCtrlHtTh = 0x7u << 4;
inline constexpr std::uint32_t kVregCtrlReset = 0x8050;
// VREG_STS: VOUT_OK, the output in regulation, as on a running chip.
inline constexpr std::uint32_t kVregStsVoutOk = 1u << 4;
// VREG: VSEL (8:4) and HIZ (1); UPDATE_IN_PROGRESS (15) reads clear, the change being at once.
inline constexpr std::uint32_t kVregVsel = 0x1fu << 4;
inline constexpr std::uint32_t kVregHiz = 1u << 1;
inline constexpr std::uint32_t kVregReset = 0xb0;  // VSEL 0b01011: 1.10 V
inline constexpr std::uint32_t kVsel130 = 0x0f;    // 1.30 V: the highest without the limit off
// CHIP_RESET: HAD_POR (16) records the power-on that started the board; RESCUE_FLAG (4) is
// write-1-to-clear; DOUBLE_TAP (0) is the firmware's.
inline constexpr std::uint32_t kChipResetHadPor = 1u << 16;
inline constexpr std::uint32_t kChipResetRescueFlag = 1u << 4;
inline constexpr std::uint32_t kChipResetDoubleTap = 1u << 0;
}  // namespace powman_reg

class Powman final : public RegisterBlock {
 public:
  const char *name() const override { return "POWMAN"; }

  // VREG.VSEL as written (0-31); the regulator gives at most 1.30 V (15) unless VREG_CTRL's
  // DISABLE_VOLTAGE_LIMIT is set.
  unsigned vsel() const { return (vreg_ & powman_reg::kVregVsel) >> 4; }
  unsigned output_vsel() const;
  std::uint32_t scratch(unsigned n) const { return scratch_.at(n); }
  std::uint32_t boot(unsigned n) const { return boot_.at(n); }
  // For the boot ROM's reboot function, which leaves its parameters here.
  void set_boot(unsigned n, std::uint32_t v) { boot_.at(n) = v; }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  bool badpasswd_ = false;
  std::uint32_t vreg_ctrl_ = powman_reg::kVregCtrlReset;
  std::uint32_t vreg_ = powman_reg::kVregReset;
  std::uint32_t chip_reset_ = powman_reg::kChipResetHadPor;
  std::array<std::uint32_t, powman_reg::kScratches> scratch_{};
  std::array<std::uint32_t, powman_reg::kBoots> boot_{};
};

}  // namespace sim
