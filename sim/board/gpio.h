// The GPIO bank: per pin its function, direction, output level, pulls and outside drive, and the
// rule that turns those into the level the pad shows.
#pragma once

#include <array>
#include <cstdint>

namespace sim {

// What drives a pin from outside the chip: nothing, or a level (a key held shorts it to ground).
enum class Drive { None, Low, High };

// Pin functions, numbered as the RP2350's function select field (the SDK's gpio_function_t).
enum class PinFunction : std::uint8_t { Spi = 1, Uart = 2, I2c = 3, Pwm = 4, Sio = 5, Null = 0x1f };

// true for the values above; anything else is a function this board model does not have.
bool is_pin_function(unsigned value);
const char *pin_function_name(PinFunction f);

struct PinState {
  PinFunction function = PinFunction::Null;  // power-on: no function
  bool output = false;                       // direction: true = output
  bool out_level = false;                    // level software drives while an SIO output
  bool pull_up = false;
  bool pull_down = true;  // the pads come out of reset pulled down
  Drive drive = Drive::None;
  bool input_enabled = true;  // gpio_set_input_enabled: off, the pin reads 0
};

class GpioBank {
 public:
  static constexpr unsigned kPins = 30;  // GPIO 0-29 on the pico2

  static bool valid(unsigned pin) { return pin < kPins; }

  // pin must be valid (the board checks it and panics with the caller's name first).
  const PinState &pin(unsigned pin) const { return pins_.at(pin); }
  PinState &pin(unsigned pin) { return pins_.at(pin); }

  // The level the pad shows given `peripheral`, what the pin's peripheral drives (used only in
  // SPI or PWM function): outside drive first, then the chip's own driver, then the pulls. With
  // both pulls on the pad is a bus keeper and holds `last`, the level it showed before.
  static bool resolve(const PinState &p, bool peripheral, bool last);

 private:
  std::array<PinState, kPins> pins_{};
};

}  // namespace sim
