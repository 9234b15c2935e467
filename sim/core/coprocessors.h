// The coprocessors of the RP2350's Cortex-M33 that unicorn lacks, behind one entry for the
// core's NOCP trap (unicorn raises it with PC on the instruction for every coprocessor but the
// FPU's): p0 the SIO's GPIO coprocessor (core/gpio_coproc.h), p4 the double-precision
// coprocessor (core/dcp.h), p7 the redundancy coprocessor (core/rcp.h).
//
// Costs: a coprocessor instruction is one instruction like any other (one cycle of clk_sys in
// the core's cost model); nothing here spends more.
#pragma once

#include <cstdint>

#include "board/register_block.h"
#include "core/coproc_insn.h"
#include "core/cpu.h"
#include "core/dcp.h"
#include "core/gpio_coproc.h"
#include "core/rcp.h"

namespace sim::core {

class Coprocessors {
 public:
  // sio: SIO's register face (the board's); must outlive this.
  explicit Coprocessors(RegisterBlock &sio) : gpio_(sio) {}

  // insn: the first halfword in bits 31-16, the second in bits 15-0. Executes it over cpu
  // without moving PC (every coprocessor instruction is 4 bytes: the caller moves PC past it on
  // Done). Throws sim::UnmodelledAccess where a register face does (a GPIO_HI register).
  CoprocOutcome execute(std::uint32_t insn, Cpu &cpu);

  // The trap's whole job: fetches the instruction at pc, executes it and, when Done, moves PC
  // past it. Unknown when pc holds no coprocessor instruction.
  CoprocOutcome step(Cpu &cpu, std::uint32_t pc);

  // "mcrr p0, #12, r1, r2, c0" for an ending's line; "0xffffffff" style for a word that is no
  // coprocessor instruction.
  static std::string describe(std::uint32_t insn);

  const Dcp &dcp() const { return dcp_; }

 private:
  GpioCoprocessor gpio_;
  Dcp dcp_;
  Rcp rcp_;
};

}  // namespace sim::core
