// The NVIC's registers of the Cortex-M33 on the RP2350 (52 lines: two words of ISER, ICER, ISPR,
// ICPR, IABR, ITNS; IPR0-12 with four implemented priority bits), at their offsets in the PPB.
// Enables and pending bits are the board's interrupt lines; priorities and active bits are the
// exception model's.
#pragma once

#include <cstdint>

#include "core/exceptions.h"

namespace sim::core {

class Nvic {
 public:
  static constexpr std::uint32_t kFirst = 0xe100;  // NVIC_ISER0
  static constexpr std::uint32_t kLast = 0xe4ff;   // past NVIC_IPR15
  static constexpr std::uint32_t kStir = 0xef00;   // STIR: software-triggered interrupts

  explicit Nvic(Exceptions &e) : exc_(e) {}

  // offset: from the PPB's base, 4-byte aligned. False for what is not served.
  bool read(std::uint32_t offset, std::uint32_t &value) const;
  bool write(std::uint32_t offset, std::uint32_t value);

 private:
  Exceptions &exc_;
  std::uint32_t itns_[2] = {};
};

}  // namespace sim::core
