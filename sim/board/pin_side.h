// What the GPIO bank's blocks need of the board around them: what its peripherals drive, and
// who hears of register writes that change how a pin is driven.
#pragma once

#include <cstdint>

namespace sim {

class PinSide {
 public:
  // What pin's SPI or PWM function drives now.
  virtual bool peripheral_level(unsigned pin) const = 0;
  // A register write is about to change how these pins are driven or which function drives them.
  virtual void pins_changing(std::uint32_t pins) = 0;
  // It has: their pads may show another level. functions: their function selects were written.
  virtual void pins_changed(std::uint32_t pins, bool functions) = 0;
  // Event enables or forces were written.
  virtual void events_changed() = 0;

 protected:
  ~PinSide() = default;
};

}  // namespace sim
