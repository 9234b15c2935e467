#include "board/io_bank0.h"

#include <string>
#include <vector>

#include "board/gpio.h"

namespace sim {

namespace {

constexpr std::uint32_t kPinRegsEnd = IoBank0::ctrl_offset(IoBank0::kPins - 1) + 4;

// The event bits of the pins register k holds (pins 24-29 in the last: 30 and 31 are no pins).
constexpr std::uint32_t group_bits(unsigned k) {
  const unsigned pins = IoBank0::kPins - 8 * k < 8 ? IoBank0::kPins - 8 * k : 8;
  return pins == 8 ? ~std::uint32_t{0} : (std::uint32_t{1} << (4 * pins)) - 1;
}

// reg within [base, base + 16): the register's index 0-3.
bool in_group(std::uint32_t reg, std::uint32_t base, unsigned &k) {
  if (reg < base || reg >= base + 4 * IoBank0::kEventRegs) return false;
  k = (reg - base) / 4;
  return true;
}

}  // namespace

IoBank0::IoBank0(GpioBank &bank) : bank_(bank) {
  ctrl_.fill(kCtrlReset);
}

std::uint32_t IoBank0::intr(unsigned k, std::uint32_t levels) const {
  std::uint32_t v = 0;
  for (unsigned i = 0; i < 8 && 8 * k + i < kPins; ++i) {
    const unsigned pin = 8 * k + i;
    v |= std::uint32_t{edges_[pin]} << (4 * i);
    if (((levels >> (4 * i)) & (kLevelLow | kLevelHigh)) == 0) continue;
    const bool level = bank_.event_input(pin, bank_.pad_level(pin));
    v |= (level ? kLevelHigh : kLevelLow) << (4 * i);
  }
  return v;
}

std::uint32_t IoBank0::ints(unsigned k) const {
  // Only the pins with level events enabled need their level worked out.
  const std::uint32_t enabled = inte_[k];
  return (enabled != 0 ? intr(k, enabled) & enabled : 0) | intf_[k];
}

bool IoBank0::asserted() const {
  for (unsigned k = 0; k < kEventRegs; ++k) {
    if (ints(k) != 0) return true;
  }
  return false;
}

void IoBank0::update_event_pins() {
  event_pins_ = 0;
  for (unsigned pin = 0; pin < kPins; ++pin) {
    const unsigned k = pin / 8;
    if ((((inte_[k] | intf_[k]) >> event_shift(pin)) & 0xf) != 0) event_pins_ |= 1u << pin;
  }
}

bool IoBank0::read_reg(std::uint32_t reg, std::uint32_t &value) {
  unsigned k = 0;
  if (reg < kPinRegsEnd) {
    const unsigned pin = reg / 8;
    if (reg % 8 != 0) {
      value = ctrl_[pin];
      return true;
    }
    const GpioBank::Output o = bank_.output(pin);
    const bool level = bank_.pad_level(pin);
    value = (o.out ? kStatusOutToPad : 0) | (o.oe ? kStatusOeToPad : 0) |
            (bank_.from_pad(pin, level) ? kStatusInFromPad : 0) |
            (bank_.event_input(pin, level) ? kStatusIrqToProc : 0);
    return true;
  }
  if (in_group(reg, kIntr0, k)) {
    value = intr(k, ~std::uint32_t{0});
  } else if (in_group(reg, kProc0Inte0, k)) {
    value = inte_[k];
  } else if (in_group(reg, kProc0Intf0, k)) {
    value = intf_[k];
  } else if (in_group(reg, kProc0Ints0, k)) {
    value = ints(k);
  } else {
    return false;
  }
  return true;
}

bool IoBank0::write_reg(std::uint32_t reg, const RegWrite &w) {
  unsigned k = 0;
  if (reg < kPinRegsEnd) {
    const unsigned pin = reg / 8;
    if (reg % 8 == 0) return true;  // STATUS is read-only
    const std::uint32_t now = w.apply(ctrl_[pin]) & kCtrlBits;
    // A function this board has no model of (PIO, HSTX, USB, ...) cannot drive the pad.
    if (!is_pin_function(now & kCtrlFuncsel)) return false;
    const std::uint32_t was = ctrl_[pin];
    if (now == was) return true;
    bank_.rewire(pin, ((now ^ was) & kCtrlFuncsel) != 0, [&] { ctrl_[pin] = now; });
    return true;
  }
  if (in_group(reg, kIntr0, k)) {
    // Edges are cleared by writing 1; the levels are read-only.
    for (unsigned i = 0; i < 8 && 8 * k + i < kPins; ++i) {
      edges_[8 * k + i] &= static_cast<std::uint8_t>(~(w.ones() >> (4 * i)) & 0xf);
    }
    return true;
  }
  std::uint32_t *regs = nullptr;
  if (in_group(reg, kProc0Inte0, k)) {
    regs = inte_.data();
  } else if (in_group(reg, kProc0Intf0, k)) {
    regs = intf_.data();
  } else if (in_group(reg, kProc0Ints0, k)) {
    return true;  // read-only
  } else {
    return false;
  }
  const std::uint32_t now = w.apply(regs[k]) & group_bits(k);
  if (now == regs[k]) return true;
  regs[k] = now;
  update_event_pins();
  bank_.side().events_changed();
  return true;
}

const char *IoBank0::reg_name(std::uint32_t reg) const {
  // The SDK's names, made once: GPIOn_STATUS and GPIOn_CTRL, then the event registers.
  static const std::vector<std::string> names = [] {
    std::vector<std::string> n;
    for (unsigned pin = 0; pin < kPins; ++pin) {
      n.push_back("GPIO" + std::to_string(pin) + "_STATUS");
      n.push_back("GPIO" + std::to_string(pin) + "_CTRL");
    }
    for (const char *group : {"INTR", "PROC0_INTE", "PROC0_INTF", "PROC0_INTS"}) {
      for (unsigned i = 0; i < kEventRegs; ++i) n.push_back(group + std::to_string(i));
    }
    return n;
  }();
  if (reg % 4 != 0) return nullptr;
  if (reg < kPinRegsEnd) return names[reg / 4].c_str();
  const std::uint32_t bases[] = {kIntr0, kProc0Inte0, kProc0Intf0, kProc0Ints0};
  for (unsigned g = 0; g < 4; ++g) {
    unsigned k = 0;
    if (in_group(reg, bases[g], k)) return names[2 * kPins + 4 * g + k].c_str();
  }
  return nullptr;
}

}  // namespace sim
