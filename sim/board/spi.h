// One PL022-style SPI controller: its clock divider, the timing of the bytes it sends, and what
// it has sent.
#pragma once

#include <cstdint>

#include "board/clock.h"
#include "board/observer.h"

namespace sim {

inline constexpr std::uint64_t kPeripheralClockHz = kSysClockHz;  // clk_peri

// The divider pair that sets an SPI rate: rate = kPeripheralClockHz / (prescale * postdiv).
struct SpiDivider {
  unsigned prescale = 0;  // even, 2-254
  unsigned postdiv = 0;   // 1-256
  unsigned rate_hz = 0;   // the resulting rate, rounded down to whole Hz
};

// The highest rate the divider reaches that is not above baud_hz; for a request below the lowest
// reachable rate, the lowest rate.
SpiDivider spi_divider_for(unsigned baud_hz);

enum class SpiRole { Rx, Csn, Sck, Tx };

// Which controller and signal a GPIO carries in SPI function. The RP2350 repeats the pattern
// every 16 pins: 0-7 SPI0, 8-15 SPI1, in groups of RX, CSn, SCK, TX.
struct SpiPin {
  unsigned controller;
  SpiRole role;
};
SpiPin spi_pin(unsigned gpio);

class Spi {
 public:
  explicit Spi(unsigned index) : index_(index) {}

  unsigned index() const { return index_; }
  bool initialised() const { return divider_.rate_hz != 0; }
  // The rate the last spi_init or set_baudrate chose, 0 before any and after deinit.
  unsigned rate_hz() const { return divider_.rate_hz; }
  // Frame format: bits per frame (8 or 16 here) and the clock mode, cpol << 1 | cpha. spi_init
  // sets 8-bit frames in mode 0.
  unsigned data_bits() const { return data_bits_; }
  unsigned mode() const { return mode_; }
  // When the last byte handed to the bus leaves it (0 before any).
  Time busy_until() const { return last_end_; }
  const SpiDivider &divider() const { return divider_; }
  // Nanoseconds per bit at the current rate (0 before set-up).
  double bit_ns() const { return bit_ns_; }
  // Bytes sent since power-on, over every spi_init.
  std::uint64_t bytes_written() const { return bytes_written_; }

  // Resets the controller: 8-bit frames, mode 0, the divider for baud_hz; returns the rate.
  unsigned init(unsigned baud_hz);
  // The divider for baud_hz, keeping the format; returns the rate chosen.
  unsigned set_baudrate(unsigned baud_hz);
  // data_bits 8 or 16, mode 0-3; the caller checks them.
  void set_format(unsigned data_bits, unsigned mode) {
    data_bits_ = data_bits;
    mode_ = mode;
  }
  // Back in reset: no rate until the next init.
  void deinit() {
    divider_ = SpiDivider{};
    data_bits_ = 8;
    mode_ = 0;
  }

  // The times of bytes sent back to back from `start`: 8 bits of prescale * postdiv * 20 / 3 ns
  // each. The fraction left over is carried on from the last byte sent when the run starts where
  // that one ended, so bytes last exactly their bit count's time (480 bytes at 9.375 MHz:
  // 409,600 ns) however they are split into writes; after a gap the run starts on the whole ns.
  ByteClock clock_from(Time start) const {
    return ByteClock{start, byte_ns_, byte_frac_, kPeripheralClockHz,
                     start == last_end_ ? carry_ : 0};
  }
  // Bytes 0 .. n - 1 of `clock` are queued to go out (fed by DMA): the bus is busy until the
  // last one ends, which this returns; they are counted as sent once reported (count_sent).
  // Called again for the same clock with a smaller n, it takes the rest back.
  Time reserve(const ByteClock &clock, std::uint64_t n) {
    const std::uint64_t fraction = n * clock.byte_frac + clock.carry;
    last_end_ = clock.origin + n * clock.byte_ns + fraction / clock.denominator;
    carry_ = fraction % clock.denominator;
    return last_end_;
  }
  void count_sent(std::uint64_t n) { bytes_written_ += n; }
  // Records that bytes 0 .. n - 1 of `clock` (from clock_from) went out; returns when the last
  // one ends (clock.start_of(n)).
  Time sent(const ByteClock &clock, std::uint64_t n) {
    // One division gives both the end and the fraction carried past it.
    const std::uint64_t fraction = n * clock.byte_frac + clock.carry;
    const Time end = clock.origin + n * clock.byte_ns + fraction / clock.denominator;
    if (n == 0) return end;
    last_end_ = end;
    carry_ = fraction % clock.denominator;
    bytes_written_ += n;
    return end;
  }

 private:
  unsigned index_;
  SpiDivider divider_{};
  unsigned data_bits_ = 8;
  unsigned mode_ = 0;
  std::uint64_t bytes_written_ = 0;
  double bit_ns_ = 0;
  std::uint64_t byte_ns_ = 0;    // a byte's length: whole ns
  std::uint64_t byte_frac_ = 0;  // and the rest, in 1/kPeripheralClockHz ns
  Time last_end_ = 0;
  std::uint64_t carry_ = 0;  // sub-ns part of the last byte's true end, in 1/kPeripheralClockHz ns
};

}  // namespace sim
