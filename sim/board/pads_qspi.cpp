#include "board/pads_qspi.h"

#include "board/reg_names.h"

namespace sim {

using namespace pads_qspi_reg;

namespace {

constexpr RegName kNames[] = {
    {0x00, "VOLTAGE_SELECT"}, {0x04, "GPIO_QSPI_SCLK"}, {0x08, "GPIO_QSPI_SD0"},
    {0x0c, "GPIO_QSPI_SD1"},  {0x10, "GPIO_QSPI_SD2"},  {0x14, "GPIO_QSPI_SD3"},
    {0x18, "GPIO_QSPI_SS"},
};

constexpr std::uint32_t kPadsEnd = kGpioQspiSclk + 4 * kPads;

}  // namespace

void PadsQspi::reset() {
  voltage_select_ = 0;
  pads_ = {kPulledDown, kPulledDown, kPulledDown, kPulledUp, kPulledUp, kPulledUp};
}

bool PadsQspi::read_reg(std::uint32_t reg, std::uint32_t &value) {
  if (reg == kVoltageSelect) {
    value = voltage_select_;
    return true;
  }
  if (reg < kGpioQspiSclk || reg >= kPadsEnd) return false;
  value = pads_[(reg - kGpioQspiSclk) / 4];
  return true;
}

bool PadsQspi::write_reg(std::uint32_t reg, const RegWrite &w) {
  if (reg == kVoltageSelect) {
    voltage_select_ = w.apply(voltage_select_) & 1;
    return true;
  }
  if (reg < kGpioQspiSclk || reg >= kPadsEnd) return false;
  std::uint32_t &p = pads_[(reg - kGpioQspiSclk) / 4];
  p = w.apply(p) & kPadBits;
  return true;
}

const char *PadsQspi::reg_name(std::uint32_t reg) const {
  return find_reg_name(kNames, reg);
}

}  // namespace sim
