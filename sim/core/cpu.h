// What the emulated core's helpers need of the CPU: the boot ROM's functions answered natively,
// the coprocessor instructions emulated from their trap, exception entry and return. The unicorn
// glue implements it; tests implement it over plain arrays.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim::core {

// The Cortex-M33's registers beyond r0-r15, as the Armv8-M architecture names them.
enum class Special : std::uint8_t {
  Xpsr,
  Msp,  // the Secure main stack pointer (the SDK's pico2 build runs Secure)
  Psp,
  Primask,
  Basepri,
  Faultmask,
  Control,
  Fpscr,
};

class Cpu {
 public:
  static constexpr unsigned kSp = 13;
  static constexpr unsigned kLr = 14;
  static constexpr unsigned kPc = 15;

  virtual ~Cpu();

  // r0-r15 (13 the current stack pointer, 14 LR, 15 PC).
  virtual std::uint32_t reg(unsigned n) const = 0;
  virtual void set_reg(unsigned n, std::uint32_t v) = 0;
  virtual std::uint32_t special(Special s) const = 0;
  virtual void set_special(Special s, std::uint32_t v) = 0;
  // The FPU's single-precision registers s0-s31 (d<n> is s<2n>, s<2n+1>).
  virtual std::uint32_t fp_reg(unsigned n) const = 0;
  virtual void set_fp_reg(unsigned n, std::uint32_t v) = 0;

  // Memory as the core's bus sees it (RAM, flash, ROM; not the peripherals). False when a byte of
  // the range is not memory.
  virtual bool read_mem(std::uint32_t addr, void *dst, std::size_t n) const = 0;
  virtual bool write_mem(std::uint32_t addr, const void *src, std::size_t n) = 0;

  // Cycles of clk_sys the core has run (one an instruction, and what helpers add with spend).
  virtual std::uint64_t cycles() const = 0;
  // A native helper's own cost, added to the core's time.
  virtual void spend(std::uint64_t cycles) = 0;
};

}  // namespace sim::core
