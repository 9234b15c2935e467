// The System Control Block of the Cortex-M33 on the RP2350, with the PPB registers around it that
// the SDK's start-up and its exception, irq and sync code touch (ICTR, ACTLR, CPACR, NSACR), at
// their offsets in the PPB: identification, ICSR, VTOR, AIRCR (system reset), SCR, CCR, SHPR1-3,
// SHCSR and the fault status and address registers.
#pragma once

#include <cstdint>
#include <functional>

#include "core/exceptions.h"

namespace sim::core {

class Scb {
 public:
  // AIRCR.SYSRESETREQ with the right key: the firmware asked for a reset of the chip.
  using ResetRequest = std::function<void()>;

  Scb(Exceptions &e, ResetRequest reset) : exc_(e), reset_(std::move(reset)) {}

  // offset: from the PPB's base, 4-byte aligned. False for what is not served.
  bool read(std::uint32_t offset, std::uint32_t &value) const;
  bool write(std::uint32_t offset, std::uint32_t value);

  // CPACR as written: which coprocessors the firmware enabled (CP0 GPIO, CP4 double, CP7
  // redundancy, CP10/11 FPU), two bits each.
  std::uint32_t cpacr() const { return cpacr_; }

 private:
  Exceptions &exc_;
  ResetRequest reset_;
  std::uint32_t actlr_ = 0;
  std::uint32_t aircr_ = 0;  // SYSRESETREQS and PRIS as written
  std::uint32_t ccr_ = 0x201;
  std::uint32_t dfsr_ = 0;
  std::uint32_t cpacr_ = 0;
  std::uint32_t nsacr_ = 0;
};

}  // namespace sim::core
