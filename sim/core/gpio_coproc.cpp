#include "core/gpio_coproc.h"

#include <string>

namespace sim::core {

namespace {

// SIO's offsets (hardware_regs sio.h): GPIO_OUT and GPIO_OE, each followed by its high half,
// then the set, clear and toggle registers 8, 0x10 and 0x18 on.
constexpr std::uint32_t kGpioIn = 0x004;
constexpr std::uint32_t kGpioOut = 0x010;
constexpr std::uint32_t kGpioOe = 0x030;
constexpr std::uint32_t kHighHalf = 0x004;
// By the coprocessor's operation number: put, xor, set, clr.
constexpr std::uint32_t kOpOffset[4] = {0x00, 0x18, 0x08, 0x10};

constexpr unsigned kPut = 0;
constexpr unsigned kXor = 1;
constexpr unsigned kSet = 2;
constexpr unsigned kClr = 3;

// CRm: which register the instruction names.
constexpr unsigned kCrOut = 0;
constexpr unsigned kCrOutHi = 1;
constexpr unsigned kCrOe = 4;
constexpr unsigned kCrOeHi = 5;
constexpr unsigned kCrIn = 8;
constexpr unsigned kCrInHi = 9;

constexpr unsigned kPins = 64;  // the pin numbers the single-pin forms name: both halves

// An MRC to APSR_nzcv writes the flags from the value's bits 31-28.
void set_rt(Cpu &cpu, unsigned rt, std::uint32_t v) {
  if (rt == Cpu::kPc) {
    const std::uint32_t xpsr = cpu.special(Special::Xpsr);
    cpu.set_special(Special::Xpsr, (xpsr & 0x0fffffffu) | (v & 0xf0000000u));
    return;
  }
  cpu.set_reg(rt, v);
}

}  // namespace

void GpioCoprocessor::mask_op(unsigned op, bool oe, bool hi, std::uint32_t value) {
  // Setting, clearing or toggling no bits of a half changes nothing: the chip's 64-bit forms
  // then leave the high half alone, and so do we (SIO's face does not serve it).
  if (op != kPut && value == 0) return;
  sio_.write((oe ? kGpioOe : kGpioOut) + kOpOffset[op] + (hi ? kHighHalf : 0), value);
}

CoprocOutcome GpioCoprocessor::pin_op(unsigned op, bool oe, std::uint32_t pin) {
  if (pin >= kPins) {
    return CoprocOutcome::refused("pin " + std::to_string(pin) +
                                  " is past the 64 the GPIO coprocessor names");
  }
  mask_op(op, oe, pin >= 32, std::uint32_t{1} << (pin % 32));
  return CoprocOutcome::done();
}

CoprocOutcome GpioCoprocessor::write(const CoprocInsn &c, Cpu &cpu) {
  if (c.crn != 0 || c.opc2 != 0) return CoprocOutcome::unknown();
  const std::uint32_t v = cpu.reg(c.rt);
  const bool oe = c.crm == kCrOe || c.crm == kCrOeHi;
  if (c.opc1 <= kClr) {
    if (c.crm != kCrOut && c.crm != kCrOutHi && !oe) return CoprocOutcome::unknown();
    mask_op(c.opc1, oe, c.crm == kCrOutHi || c.crm == kCrOeHi, v);
    return CoprocOutcome::done();
  }
  // 5-7: one pin's toggle, set, clear; 4 has no single-register form.
  if (c.opc1 == 4 || (c.crm != kCrOut && c.crm != kCrOe)) return CoprocOutcome::unknown();
  return pin_op(c.opc1 - 4, oe, v);
}

CoprocOutcome GpioCoprocessor::write_pair(const CoprocInsn &c, Cpu &cpu) {
  if (c.crm != kCrOut && c.crm != kCrOe) return CoprocOutcome::unknown();
  const bool oe = c.crm == kCrOe;
  const std::uint32_t lo = cpu.reg(c.rt);
  const std::uint32_t hi = cpu.reg(c.rt2);
  if (c.opc1 <= kClr) {
    mask_op(c.opc1, oe, false, lo);
    mask_op(c.opc1, oe, true, hi);
    return CoprocOutcome::done();
  }
  if (c.opc1 == 4) return pin_op((hi & 1) != 0 ? kSet : kClr, oe, lo);
  if (c.opc1 <= 7) {
    if ((hi & 1) == 0) return CoprocOutcome::done();
    return pin_op(c.opc1 - 4, oe, lo);
  }
  if (c.opc1 <= 11) {
    // Rt the value, Rt2 the half: 0 the low, 1 the high one (the SDK leaves others undefined).
    if (hi > 1) {
      return CoprocOutcome::refused("register index " + std::to_string(hi) +
                                    " names no GPIO register (0 and 1 do)");
    }
    mask_op(c.opc1 - 8, oe, hi == 1, lo);
    return CoprocOutcome::done();
  }
  return CoprocOutcome::unknown();
}

CoprocOutcome GpioCoprocessor::execute(const CoprocInsn &c, Cpu &cpu) {
  if (c.two) return CoprocOutcome::unknown();
  switch (c.kind) {
    case CoprocInsn::Kind::Mcr:
      return write(c, cpu);
    case CoprocInsn::Kind::Mcrr:
      return write_pair(c, cpu);
    case CoprocInsn::Kind::Mrc: {
      if (c.opc1 != 0 || c.crn != 0 || c.opc2 != 0) return CoprocOutcome::unknown();
      std::uint32_t reg = 0;
      switch (c.crm) {
        case kCrOut:
        case kCrOutHi:
          reg = kGpioOut + (c.crm == kCrOutHi ? kHighHalf : 0);
          break;
        case kCrOe:
        case kCrOeHi:
          reg = kGpioOe + (c.crm == kCrOeHi ? kHighHalf : 0);
          break;
        case kCrIn:
        case kCrInHi:
          reg = kGpioIn + (c.crm == kCrInHi ? kHighHalf : 0);
          break;
        default:
          return CoprocOutcome::unknown();
      }
      set_rt(cpu, c.rt, sio_.read(reg));
      return CoprocOutcome::done();
    }
    case CoprocInsn::Kind::Mrrc: {
      if (c.opc1 != 0) return CoprocOutcome::unknown();
      const std::uint32_t reg = c.crm == kCrOut  ? kGpioOut
                                : c.crm == kCrOe ? kGpioOe
                                : c.crm == kCrIn ? kGpioIn
                                                 : 0;
      if (reg == 0) return CoprocOutcome::unknown();
      // Both halves are sampled together on the chip; the high one is read first so that a
      // half the face does not serve ends the run before either register is written.
      const std::uint32_t hi = sio_.read(reg + kHighHalf);
      const std::uint32_t lo = sio_.read(reg);
      cpu.set_reg(c.rt, lo);
      cpu.set_reg(c.rt2, hi);
      return CoprocOutcome::done();
    }
    case CoprocInsn::Kind::Cdp:
      break;
  }
  return CoprocOutcome::unknown();
}

}  // namespace sim::core
