#include "board/pads_bank0.h"

#include <string>
#include <vector>

#include "board/gpio.h"

namespace sim {

namespace {

constexpr std::uint32_t kGpioRegsEnd = PadsBank0::gpio_offset(PadsBank0::kPins);

}  // namespace

PadsBank0::PadsBank0(GpioBank &bank) : bank_(bank) {
  pads_.fill(kGpioReset);
}

bool PadsBank0::read_reg(std::uint32_t reg, std::uint32_t &value) {
  if (reg == kVoltageSelect) {
    value = voltage_select_;
    return true;
  }
  if (reg < kGpioRegsEnd) {
    value = pads_[(reg - gpio_offset(0)) / 4];
    return true;
  }
  return false;
}

bool PadsBank0::write_reg(std::uint32_t reg, const RegWrite &w) {
  if (reg == kVoltageSelect) {
    // 3.3 V or 1.8 V pads: no level here depends on it.
    voltage_select_ = w.apply(voltage_select_) & 1;
    return true;
  }
  if (reg >= kGpioRegsEnd) return false;
  const unsigned pin = (reg - gpio_offset(0)) / 4;
  const std::uint32_t was = pads_[pin];
  const std::uint32_t now = w.apply(was) & kGpioBits;
  if (now == was) return true;
  bank_.rewire(pin, false, [&] {
    // Isolation keeps what the pad was told just before it.
    if ((now & kIso) != 0 && (was & kIso) == 0) held_[pin] = bank_.controls(pin);
    pads_[pin] = now;
    ie_ = (now & kIe) != 0 ? ie_ | GpioBank::bit(pin) : ie_ & ~GpioBank::bit(pin);
  });
  return true;
}

const char *PadsBank0::reg_name(std::uint32_t reg) const {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n{"VOLTAGE_SELECT"};
    for (unsigned pin = 0; pin < kPins; ++pin) n.push_back("GPIO" + std::to_string(pin));
    return n;
  }();
  if (reg % 4 != 0 || reg >= kGpioRegsEnd) return nullptr;
  return names[reg / 4].c_str();
}

}  // namespace sim
