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

bool GpioBank::resolve(const PinState &p, bool peripheral, bool last) {
  // Something outside overpowers the chip's own driver (a key shorts the pin to ground).
  if (p.drive != Drive::None) return p.drive == Drive::High;
  switch (p.function) {
    case PinFunction::Sio:
      if (p.output) return p.out_level;
      break;
    case PinFunction::Spi:
    case PinFunction::Pwm:
      return peripheral;
    default:
      // I2C and UART idle released (open drain / receiver); no function drives nothing.
      break;
  }
  if (p.pull_up && p.pull_down) return last;
  return p.pull_up;
}

}  // namespace sim
