// What the simulated board tells the models attached to it (panel, trace, report).
#pragma once

#include <cstdint>

namespace sim {

// Simulated time in nanoseconds since power-on.
using Time = std::uint64_t;

// One byte clocked out by an SPI controller: bit k (most significant first) is on MOSI from
// start + k * bit_ns, and SCK rises half a bit time later (mode 0).
struct SpiByte {
  Time start = 0;
  double bit_ns = 0;
  unsigned controller = 0;  // 0 or 1
  int sck_pin = -1;         // pin in SPI function carrying this controller's clock, or -1
  int mosi_pin = -1;        // pin in SPI function carrying this controller's data out, or -1
  std::uint8_t value = 0;
};

// Events arrive in non-decreasing time order, except that an SpiByte reports bit edges that lie
// up to one byte time after its start; a listener that needs strict order (a trace) sorts them.
class BoardObserver {
 public:
  virtual ~BoardObserver() = default;
  // The level of pin 0-29 as the pad sees it changed: a driven output, a PWM output edge, a key
  // pressed or released, a pull switched.
  virtual void on_pin_level(Time /*t*/, unsigned /*pin*/, bool /*level*/) {}
  // A byte starts on an SPI controller.
  virtual void on_spi_byte(const SpiByte & /*byte*/) {}
  // A PWM channel's compare level was written (slice 0-11, channel 0 = A, 1 = B), also by
  // pwm_init, which zeroes both channels.
  virtual void on_pwm_level(Time /*t*/, unsigned /*slice*/, unsigned /*channel*/,
                            std::uint16_t /*level*/) {}
  // Simulated time reached now; nothing earlier will be reported after this.
  virtual void on_time(Time /*now*/) {}
};

}  // namespace sim
