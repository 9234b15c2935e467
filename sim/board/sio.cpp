#include "board/sio.h"

#include "board/gpio.h"

namespace sim {

std::uint32_t Sio::in(std::uint32_t mask) const {
  std::uint32_t v = 0;
  for (std::uint32_t left = mask & kPinBits; left != 0; left &= left - 1) {
    const unsigned pin = static_cast<unsigned>(__builtin_ctz(left));
    if (bank_.peripheral_input(pin, bank_.pad_level(pin))) v |= GpioBank::bit(pin);
  }
  return v;
}

bool Sio::read_reg(std::uint32_t reg, std::uint32_t &value) {
  switch (reg) {
    case kGpioIn:
      value = in(kPinBits);
      return true;
    case kGpioOut:
      value = out_;
      return true;
    case kGpioOe:
      value = oe_;
      return true;
    default:
      // The set, clear and toggle registers are write-only.
      return false;
  }
}

bool Sio::write_reg(std::uint32_t reg, const RegWrite &w) {
  if (w.alias != Alias::Normal) return false;
  switch (reg) {
    case kGpioIn:
      return true;  // read-only
    case kGpioOut:
      set_out(w.value);
      return true;
    case kGpioOutSet:
      out_set(w.value);
      return true;
    case kGpioOutClr:
      out_clr(w.value);
      return true;
    case kGpioOutXor:
      set_out(out_ ^ w.value);
      return true;
    case kGpioOe:
      set_oe(w.value);
      return true;
    case kGpioOeSet:
      set_oe(oe_ | w.value);
      return true;
    case kGpioOeClr:
      set_oe(oe_ & ~w.value);
      return true;
    case kGpioOeXor:
      set_oe(oe_ ^ w.value);
      return true;
    default:
      return false;
  }
}

const char *Sio::reg_name(std::uint32_t reg) const {
  switch (reg) {
    case kGpioIn:
      return "GPIO_IN";
    case kGpioOut:
      return "GPIO_OUT";
    case kGpioOutSet:
      return "GPIO_OUT_SET";
    case kGpioOutClr:
      return "GPIO_OUT_CLR";
    case kGpioOutXor:
      return "GPIO_OUT_XOR";
    case kGpioOe:
      return "GPIO_OE";
    case kGpioOeSet:
      return "GPIO_OE_SET";
    case kGpioOeClr:
      return "GPIO_OE_CLR";
    case kGpioOeXor:
      return "GPIO_OE_XOR";
    case 0x008:
      return "GPIO_HI_IN";
    case 0x014:
      return "GPIO_HI_OUT";
    case 0x01c:
      return "GPIO_HI_OUT_SET";
    case 0x024:
      return "GPIO_HI_OUT_CLR";
    case 0x02c:
      return "GPIO_HI_OUT_XOR";
    case 0x034:
      return "GPIO_HI_OE";
    case 0x03c:
      return "GPIO_HI_OE_SET";
    case 0x044:
      return "GPIO_HI_OE_CLR";
    case 0x04c:
      return "GPIO_HI_OE_XOR";
    default:
      return nullptr;
  }
}

}  // namespace sim
