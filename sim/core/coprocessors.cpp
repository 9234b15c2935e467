/*
 * Routes an instruction word to the model of the coprocessor it names; step() wraps execute() with
 * the fetch and the PC update, while describe() only decodes.
 */
#include "core/coprocessors.h"

#include <cstdio>
#include <string>

namespace sim::core {

CoprocOutcome Coprocessors::execute(std::uint32_t insn, Cpu &cpu) {
  const std::optional<CoprocInsn> c = CoprocInsn::decode(insn);
  if (!c) return CoprocOutcome::unknown();
  switch (c->coproc) {
    case 0:
      return gpio_.execute(*c, cpu);
    case 4:
      return dcp_.execute(*c, cpu);
    case 7:
      return rcp_.execute(*c, cpu);
    default:
      return CoprocOutcome::unknown();
  }
}

CoprocOutcome Coprocessors::step(Cpu &cpu, std::uint32_t pc) {
  // Read as two halfwords because the first, at the lower address, must land in bits 31-16; a
  // little-endian word load would swap them.
  std::uint16_t half[2] = {};
  if (!cpu.read_mem(pc & ~1u, half, sizeof half)) return CoprocOutcome::unknown();
  CoprocOutcome o = execute(std::uint32_t{half[0]} << 16 | half[1], cpu);
  if (o.ok()) cpu.set_reg(Cpu::kPc, (pc & ~1u) + 4);
  return o;
}

std::string Coprocessors::describe(std::uint32_t insn) {
  const std::optional<CoprocInsn> c = CoprocInsn::decode(insn);
  if (c) return c->text();
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(insn));
  return text;
}

}  // namespace sim::core
