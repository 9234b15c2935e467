#include "board/accessctrl.h"

#include "board/reg_names.h"

namespace sim {

using namespace accessctrl_reg;

namespace {

constexpr RegName kNames[] = {
    {0x00, "LOCK"},
    {0x04, "FORCE_CORE_NS"},
    {0x08, "CFGRESET"},
    {0x0c, "GPIO_NSMASK0"},
    {0x10, "GPIO_NSMASK1"},
    {0x14, "ROM"},
    {0x18, "XIP_MAIN"},
    {0x1c, "SRAM0"},
    {0x20, "SRAM1"},
    {0x24, "SRAM2"},
    {0x28, "SRAM3"},
    {0x2c, "SRAM4"},
    {0x30, "SRAM5"},
    {0x34, "SRAM6"},
    {0x38, "SRAM7"},
    {0x3c, "SRAM8"},
    {0x40, "SRAM9"},
    {0x44, "DMA"},
    {0x48, "USBCTRL"},
    {0x4c, "PIO0"},
    {0x50, "PIO1"},
    {0x54, "PIO2"},
    {0x58, "CORESIGHT_TRACE"},
    {0x5c, "CORESIGHT_PERIPH"},
    {0x60, "SYSINFO"},
    {0x64, "RESETS"},
    {0x68, "IO_BANK0"},
    {0x6c, "IO_BANK1"},
    {0x70, "PADS_BANK0"},
    {0x74, "PADS_QSPI"},
    {0x78, "BUSCTRL"},
    {0x7c, "ADC0"},
    {0x80, "HSTX"},
    {0x84, "I2C0"},
    {0x88, "I2C1"},
    {0x8c, "PWM"},
    {0x90, "SPI0"},
    {0x94, "SPI1"},
    {0x98, "TIMER0"},
    {0x9c, "TIMER1"},
    {0xa0, "UART0"},
    {0xa4, "UART1"},
    {0xa8, "OTP"},
    {0xac, "TBMAN"},
    {0xb0, "POWMAN"},
    {0xb4, "TRNG"},
    {0xb8, "SHA256"},
    {0xbc, "SYSCFG"},
    {0xc0, "CLOCKS"},
    {0xc4, "XOSC"},
    {0xc8, "ROSC"},
    {0xcc, "PLL_SYS"},
    {0xd0, "PLL_USB"},
    {0xd4, "TICKS"},
    {0xd8, "WATCHDOG"},
    {0xdc, "RSM"},
    {0xe0, "XIP_CTRL"},
    {0xe4, "XIP_QMI"},
    {0xe8, "XIP_AUX"},
};

// Each target's reset value: memories open to all (0xff); most peripherals to Secure code and
// the DMA and the cores but not Non-secure (0xfc); the system-control blocks to Secure
// privileged code and the debugger only (0xb8); SHA256 and XIP_AUX to all but Non-secure
// unprivileged (0xf8).
constexpr std::uint8_t kTargetReset[] = {
    0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,  // ROM..SRAM9
    0xfc, 0xfc, 0xfc, 0xfc, 0xfc,                                            // DMA..PIO2
    0xb8, 0xb8,                                                              // CORESIGHT
    0xff,                                                                    // SYSINFO
    0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc,        // RESETS..PWM
    0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc, 0xfc,                          // SPI0..TBMAN
    0xb8, 0xb8, 0xf8,                                                        // POWMAN..SHA256
    0xb8, 0xb8, 0xb8, 0xb8, 0xb8, 0xb8, 0xb8, 0xb8, 0xb8, 0xb8, 0xb8,        // SYSCFG..XIP_QMI
    0xf8,                                                                    // XIP_AUX
};

static_assert(sizeof kTargetReset == kTargets, "one reset value per target register");

}  // namespace

void Accessctrl::reset_config() {
  gpio_nsmask0_ = gpio_nsmask1_ = 0;
  for (unsigned i = 0; i < kTargets; ++i) targets_[i] = kTargetReset[i];
}

bool Accessctrl::read_reg(std::uint32_t reg, std::uint32_t &value) {
  switch (reg) {
    case kLock:
      value = lock_;
      return true;
    case kForceCoreNs:
      value = force_core_ns_;
      return true;
    case kCfgreset:
      value = 0;
      return true;
    case kGpioNsmask0:
      value = gpio_nsmask0_;
      return true;
    case kGpioNsmask1:
      value = gpio_nsmask1_;
      return true;
    default:
      if (reg < kRom || reg > kXipAux) return false;
      value = targets_[(reg - kRom) / 4];
      return true;
  }
}

bool Accessctrl::write_reg(std::uint32_t reg, const RegWrite &w) {
  if (reg > kXipAux) return false;
  if ((lock_ & kLockCore0) != 0) return true;  // core 0 locked out
  if (reg == kGpioNsmask0) {
    gpio_nsmask0_ = w.apply(gpio_nsmask0_);
    return true;
  }
  if (reg == kGpioNsmask1) {
    gpio_nsmask1_ = w.apply(gpio_nsmask1_) & kGpioNsmask1Bits;
    return true;
  }
  if ((w.value >> 16) != kPassword) return true;  // ignored
  switch (reg) {
    case kLock:
      lock_ |= w.apply(lock_) & kLockWritable;  // set only
      return true;
    case kForceCoreNs:
      force_core_ns_ = w.apply(force_core_ns_) & kForceCoreNsBits;
      return true;
    case kCfgreset:
      if ((w.ones() & 1) != 0) reset_config();
      return true;
    default: {
      std::uint32_t &t = targets_[(reg - kRom) / 4];
      t = w.apply(t) & kTargetBits;
      return true;
    }
  }
}

const char *Accessctrl::reg_name(std::uint32_t reg) const {
  return find_reg_name(kNames, reg);
}

}  // namespace sim
