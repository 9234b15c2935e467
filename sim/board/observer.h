// What the simulated board tells the models attached to it (panel, trace, report), and how each
// says what it wants to hear.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board/time.h"

namespace sim {

// When each byte of a run sent back to back starts: byte i at
// origin + i * byte_ns + (i * byte_frac + carry) / denominator. A byte lasts byte_ns and
// byte_frac / denominator ns; the fraction adds up instead of being rounded per byte, so a
// run lasts exactly its bit count's time however it is split. Exact for i up to 2^64 /
// denominator (over 10^11 bytes at the board's clock).
struct ByteClock {
  Time origin = 0;
  std::uint64_t byte_ns = 0;
  std::uint64_t byte_frac = 0;    // below denominator
  std::uint64_t denominator = 1;  // not 0
  std::uint64_t carry = 0;        // fraction carried into byte 0, below denominator

  Time start_of(std::uint64_t i) const {
    return origin + i * byte_ns + (i * byte_frac + carry) / denominator;
  }
  // How many of bytes 0 .. limit - 1 start before t.
  std::size_t count_before(Time t, std::size_t limit) const {
    // Byte i starts at most i ns after i whole byte lengths: usually that settles it at once.
    if (limit != 0 && origin + (limit - 1) * (byte_ns + 1) < t) return limit;
    return count_before_exactly(t, limit);
  }
  std::size_t count_before_exactly(Time t, std::size_t limit) const;
};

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

// Bytes an SPI controller sends back to back, reported as one span: byte i is data[i], starting
// at start(i) (start(len) is when the last one ends). The data lives only during the call.
struct SpiWrite {
  const std::uint8_t *data = nullptr;
  std::size_t len = 0;
  ByteClock clock;  // byte i of this span is byte `first + i` of the clock's run
  std::uint64_t first = 0;
  double bit_ns = 0;
  unsigned controller = 0;  // 0 or 1
  int sck_pin = -1;         // pin in SPI function carrying this controller's clock, or -1
  int mosi_pin = -1;        // pin in SPI function carrying this controller's data out, or -1
  unsigned mode = 0;        // clock mode the bytes were sent in: cpol << 1 | cpha

  Time start(std::size_t i) const { return clock.start_of(first + i); }
  Time end() const { return start(len); }
  // Byte i (below len) on its own.
  SpiByte byte(std::size_t i) const {
    return SpiByte{start(i), bit_ns, controller, sck_pin, mosi_pin, data[i]};
  }
  // A span of the one byte b, lasting 8 bit times rounded to the ns; b.value must outlive it.
  static SpiWrite of(const SpiByte &b);
};

// What an observer asks to be told. Nothing else reaches it: in particular a PWM output is
// stepped edge by edge only while someone can see its pin (an observer watches it, or its GPIO
// events are enabled), and worked out when read otherwise.
struct Interests {
  static constexpr std::uint32_t kAllPins = (std::uint32_t{1} << 30) - 1;

  std::uint32_t pins = 0;   // bit n: on_pin_level for GPIO n
  bool spi = false;         // on_spi_write
  bool pwm_levels = false;  // on_pwm_level
  bool time = false;        // on_time

  static constexpr std::uint32_t pin(unsigned n) { return std::uint32_t{1} << n; }
  // Time alone: what an observer that acts once a step is over asks for.
  static constexpr Interests time_only() {
    Interests i;
    i.time = true;
    return i;
  }
};

// Events arrive in non-decreasing time order, except that an SpiWrite reports bytes whose bits
// lie up to one byte time after the last byte's start; a listener that needs strict order (a
// trace) sorts them. No other event falls between a span's first and last byte starts: the
// board splits a write where an input, a watched PWM edge, a wake-up or the deadline falls.
class BoardObserver {
 public:
  virtual ~BoardObserver() = default;
  // Read once, when the observer is added.
  virtual Interests interests() const = 0;
  // The level of a watched pin as the pad sees it changed: a driven output, a PWM output edge, a
  // key pressed or released, a pull switched.
  virtual void on_pin_level(Time /*t*/, unsigned /*pin*/, bool /*level*/) {}
  // Bytes go out on an SPI controller, reported at the first one's start.
  virtual void on_spi_write(const SpiWrite & /*write*/) {}
  // A PWM channel's compare level was written (slice 0-11, channel 0 = A, 1 = B), also by
  // pwm_init, which zeroes both channels.
  virtual void on_pwm_level(Time /*t*/, unsigned /*slice*/, unsigned /*channel*/,
                            std::uint16_t /*level*/) {}
  // Simulated time reached now; nothing earlier will be reported after this. Told at the end of
  // every sleep and transfer, at every wake-up asked for, and every step while paced.
  virtual void on_time(Time /*now*/) {}
};

}  // namespace sim
