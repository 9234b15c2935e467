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
  // The rate the last spi_init chose, 0 before any.
  unsigned rate_hz() const { return divider_.rate_hz; }
  const SpiDivider &divider() const { return divider_; }
  // Nanoseconds per bit at the current rate (0 before set-up).
  double bit_ns() const;
  // Bytes sent since power-on, over every spi_init.
  std::uint64_t bytes_written() const { return bytes_written_; }

  // Sets the divider for baud_hz; returns the rate chosen.
  unsigned init(unsigned baud_hz);

  // Sends one byte starting at `start`; returns how long it keeps the bus, in whole ns. A byte
  // lasts 8 bits of prescale * postdiv * 20 / 3 ns: the fraction left over is carried into the
  // next byte when that starts where this one ended, so a run of bytes lasts exactly its bit
  // count's time (480 bytes at 9.375 MHz: 409,600 ns) however it is split into writes.
  Time send_byte(Time start);

 private:
  unsigned index_;
  SpiDivider divider_{};
  std::uint64_t bytes_written_ = 0;
  Time last_end_ = 0;
  std::uint64_t carry_ = 0;  // sub-ns part of the last byte's true end, in 1/kPeripheralClockHz ns
};

}  // namespace sim
