#include "board/gpio.h"

namespace sim {

bool is_pin_function(unsigned value) {
  for (PinFunction f : {PinFunction::Spi, PinFunction::Uart, PinFunction::I2c, PinFunction::Pwm,
                        PinFunction::Sio, PinFunction::Null}) {
    if (value == static_cast<unsigned>(f)) return true;
  }
  return false;
}

const char *pin_function_name(PinFunction f) {
  switch (f) {
    case PinFunction::Spi:
      return "SPI";
    case PinFunction::Uart:
      return "UART";
    case PinFunction::I2c:
      return "I2C";
    case PinFunction::Pwm:
      return "PWM";
    case PinFunction::Sio:
      return "SIO";
    case PinFunction::Null:
      return "NULL";
  }
  return "?";
}

GpioBank::GpioBank(PinSide &side) : side_(side) {
  for (unsigned pin = 0; pin < kPins; ++pin) {
    update_paths(pin);
    take(pin, pad_level(pin));
  }
}

bool GpioBank::any_pad_level(unsigned pin) const {
  if (drive_[pin] != Drive::None) return drive_[pin] == Drive::High;
  const PadControls c = controls(pin);
  if (c.oe) return c.out;
  if (c.pull_up && c.pull_down) return settled(pin);
  return c.pull_up;
}

void GpioBank::update_paths(unsigned pin) {
  const std::uint32_t b = bit(pin);
  const std::uint32_t ctrl = io_.ctrl(pin);
  const std::uint32_t pad = pads_.pad(pin);
  const bool plain = function(pin) == PinFunction::Sio && (ctrl & kOverrides) == 0 &&
                     (pad & (PadsBank0::kIso | PadsBank0::kOd)) == 0;
  plain_ = plain ? plain_ | b : plain_ & ~b;
  const unsigned irqover = io_.over(pin, IoBank0::kCtrlIrqoverLsb);
  const bool follows = (pad & PadsBank0::kIe) != 0 && irqover <= 1;
  follows_ = follows ? follows_ | b : follows_ & ~b;
  inverted_ = follows && irqover == 1 ? inverted_ | b : inverted_ & ~b;
}

}  // namespace sim
