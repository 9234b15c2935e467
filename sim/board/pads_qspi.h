// PADS_QSPI: the pad controls of the flash interface's six pins (SCLK, SD0-SD3, SS) and their
// voltage select. hardware_flash saves and restores them around each erase or program; they
// change nothing here, the flash being memory the emulated core reads directly.
#pragma once

#include <array>
#include <cstdint>

#include "board/register_block.h"

namespace sim {

namespace pads_qspi_reg {
inline constexpr std::uint32_t kVoltageSelect = 0x00;
inline constexpr std::uint32_t kGpioQspiSclk = 0x04;  // then SD0, SD1, SD2, SD3, SS
inline constexpr unsigned kPads = 6;
inline constexpr std::uint32_t kPadBits = 0x1ff;
// SCLK and SD0-SD1 pulled down, SD2-SD3 and SS pulled up; all isolated, inputs on, 4 mA.
inline constexpr std::uint32_t kPulledDown = 0x156;
inline constexpr std::uint32_t kPulledUp = 0x15a;
}  // namespace pads_qspi_reg

class PadsQspi final : public RegisterBlock {
 public:
  PadsQspi() { reset(); }

  const char *name() const override { return "PADS_QSPI"; }
  // RESETS for the block: back to the reset values.
  void reset();

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  std::uint32_t voltage_select_ = 0;
  std::array<std::uint32_t, pads_qspi_reg::kPads> pads_{};
};

}  // namespace sim
