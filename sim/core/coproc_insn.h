// The Armv8-M coprocessor instructions unicorn traps (NOCP) for every coprocessor but the FPU's:
// their fields, decoded once, and the outcome of emulating one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace sim::core {

// One T32 coprocessor instruction: MCR/MRC (a register to or from the coprocessor), MCRR/MRRC
// (two registers), CDP (an operation inside it). The "2" forms (MCR2 ...) are the same with a
// different first byte; the coprocessors give them their own meanings.
struct CoprocInsn {
  enum class Kind : std::uint8_t { Mcr, Mrc, Mcrr, Mrrc, Cdp };

  // insn: the first halfword in bits 31-16, the second in bits 15-0 (as they are fetched).
  // Nothing for a word that is none of the five (LDC/STC included: no coprocessor here takes
  // them).
  static std::optional<CoprocInsn> decode(std::uint32_t insn);

  // As the assembler writes it: "mcrr p0, #4, r3, r4, c0", "cdp p4, #8, c0, c0, c0, #1".
  std::string text() const;

  Kind kind = Kind::Cdp;
  bool two = false;  // MCR2, MRC2, MCRR2, MRRC2, CDP2
  unsigned coproc = 0;
  unsigned opc1 = 0;  // 3 bits for MCR/MRC, 4 for MCRR/MRRC and CDP
  unsigned opc2 = 0;  // MCR/MRC and CDP
  unsigned crn = 0;   // MCR/MRC and CDP
  unsigned crm = 0;
  unsigned crd = 0;  // CDP
  unsigned rt = 0;   // MCR/MRC (15 for MRC: APSR's N, Z, C, V from bits 31-28), MCRR/MRRC
  unsigned rt2 = 0;  // MCRR/MRRC
};

// What became of an instruction handed to a coprocessor model.
struct CoprocOutcome {
  enum class Kind : std::uint8_t {
    Done,     // executed: registers and the coprocessor's state are as the chip leaves them
    Unknown,  // an encoding the model does not have: the run ends naming the instruction
    Refused,  // an encoding it has, with operands it does not take (why says which)
  };
  Kind kind = Kind::Done;
  std::string why;  // for Refused: "pin 70 is past the 64 the coprocessor names"

  static CoprocOutcome done() { return {}; }
  static CoprocOutcome unknown() { return {Kind::Unknown, {}}; }
  static CoprocOutcome refused(std::string why) { return {Kind::Refused, std::move(why)}; }
  bool ok() const { return kind == Kind::Done; }
};

}  // namespace sim::core
