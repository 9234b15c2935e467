// The SIO's GPIO coprocessor (coprocessor 0 of each Cortex-M33): the SDK's hardware/gpio_coproc.h
// drives the pins' outputs and output enables and reads their inputs with MCR, MCRR, MRC and
// MRRC on p0 (gpio_put, gpio_set_dir, gpio_get_all on pico2 all compile to them). Each
// instruction acts as the SIO register write or read it stands for, made through SIO's register
// face, so that pads, events and observers hear of it exactly as of a store to SIO; the GPIO_HI
// registers (pins 32-47, QSPI, USB), which that face does not serve, end the run the same way
// a store to them does (sim::UnmodelledAccess, thrown through execute).
//
// Encodings (opc1 and CRm; opc2 0, CRn c0):
//   mcr  #0-3 c0/c1/c4/c5: GPIO_OUT / GPIO_HI_OUT / GPIO_OE / GPIO_HI_OE put, xor, set, clr
//   mcr  #5-7 c0/c4: one pin's output / output enable xor, set, clr (Rt the pin, 0-63)
//   mcrr #0-3 c0/c4: both halves at once (Rt bits 0-31, Rt2 bits 32-63)
//   mcrr #4-7 c0/c4: one pin (Rt) put, or conditional xor, set, clr, by bit 0 of Rt2
//   mcrr #8-11 c0/c4: put, xor, set, clr of the half Rt2 names (0 low, 1 high) with Rt
//   mrc  #0 c0/c1/c4/c5/c8/c9: GPIO_OUT, GPIO_HI_OUT, GPIO_OE, GPIO_HI_OE, GPIO_IN, GPIO_HI_IN
//   mrrc #0 c0/c4/c8: both halves of OUT, OE, IN (Rt bits 0-31, Rt2 bits 32-63)
// A write of zero to a high half's set, clear or toggle changes nothing and is not made, so
// that the 64-bit forms the SDK's mask calls use work on bank 0's pins alone.
#pragma once

#include "board/register_block.h"
#include "core/coproc_insn.h"
#include "core/cpu.h"

namespace sim::core {

class GpioCoprocessor {
 public:
  // sio: SIO's register face (the board's); must outlive this.
  explicit GpioCoprocessor(RegisterBlock &sio) : sio_(sio) {}

  // c must be for coprocessor 0. Reads and writes registers through cpu; never moves PC. Throws
  // sim::UnmodelledAccess for a register SIO's face does not serve.
  CoprocOutcome execute(const CoprocInsn &c, Cpu &cpu);

 private:
  CoprocOutcome write(const CoprocInsn &c, Cpu &cpu);
  CoprocOutcome write_pair(const CoprocInsn &c, Cpu &cpu);
  // A mask operation (0 put, 1 xor, 2 set, 3 clr) on the low (hi false) or high half of the
  // outputs (oe false) or output enables.
  void mask_op(unsigned op, bool oe, bool hi, std::uint32_t value);
  CoprocOutcome pin_op(unsigned op, bool oe, std::uint32_t pin);

  RegisterBlock &sio_;
};

}  // namespace sim::core
