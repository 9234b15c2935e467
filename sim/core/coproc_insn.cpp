/*
 * Splits a 32-bit T32 word into a coprocessor instruction's fields and prints them back in
 * assembler form. decode() accepts or rejects a word by its first halfword alone, then picks the
 * field layout. text() goes by the kind set there, since fields that kind lacks stay zero.
 */
#include "core/coproc_insn.h"

#include <cstdio>

namespace sim::core {

std::optional<CoprocInsn> CoprocInsn::decode(std::uint32_t insn) {
  const std::uint32_t hw1 = insn >> 16;
  const std::uint32_t hw2 = insn & 0xffff;
  CoprocInsn c;
  // 1110 11xx: the coprocessor space; bit 28 set: the "2" forms.
  if ((hw1 & 0xef00) != 0xee00 && (hw1 & 0xefe0) != 0xec40) return std::nullopt;
  c.two = (hw1 & 0x1000) != 0;
  c.coproc = (hw2 >> 8) & 0xf;
  if ((hw1 & 0xef00) == 0xee00) {
    c.crn = hw1 & 0xf;
    c.opc2 = (hw2 >> 5) & 7;
    c.crm = hw2 & 0xf;
    // Bit 4 of the second halfword parts register transfers from CDP. Bit 4 of the first is then a
    // transfer's direction, but the lowest bit of CDP's wider opc1.
    if ((hw2 & 0x10) != 0) {
      c.kind = (hw1 & 0x10) != 0 ? Kind::Mrc : Kind::Mcr;
      c.opc1 = (hw1 >> 5) & 7;
      c.rt = hw2 >> 12;
    } else {
      c.kind = Kind::Cdp;
      c.opc1 = (hw1 >> 4) & 0xf;
      c.crd = hw2 >> 12;
    }
    return c;
  }
  // 0xec443040 gives mcrr p0, #4, r3, r4, c0.
  c.kind = (hw1 & 0x10) != 0 ? Kind::Mrrc : Kind::Mcrr;
  c.rt2 = hw1 & 0xf;
  c.rt = hw2 >> 12;
  c.opc1 = (hw2 >> 4) & 0xf;
  c.crm = hw2 & 0xf;
  return c;
}

std::string CoprocInsn::text() const {
  // Indexed by the kind's value, so the order must follow the enum's.
  static const char *const kNames[] = {"mcr", "mrc", "mcrr", "mrrc", "cdp"};
  const char *name = kNames[static_cast<unsigned>(kind)];
  const char *two_s = two ? "2" : "";
  char out[80];
  switch (kind) {
    case Kind::Mcr:
    case Kind::Mrc: {
      char rt_s[12];
      if (kind == Kind::Mrc && rt == 15) {
        std::snprintf(rt_s, sizeof rt_s, "APSR_nzcv");
      } else {
        std::snprintf(rt_s, sizeof rt_s, "r%u", rt);
      }
      std::snprintf(out, sizeof out, "%s%s p%u, #%u, %s, c%u, c%u, #%u", name, two_s, coproc, opc1,
                    rt_s, crn, crm, opc2);
      break;
    }
    case Kind::Mcrr:
    case Kind::Mrrc:
      std::snprintf(out, sizeof out, "%s%s p%u, #%u, r%u, r%u, c%u", name, two_s, coproc, opc1, rt,
                    rt2, crm);
      break;
    case Kind::Cdp:
      std::snprintf(out, sizeof out, "%s%s p%u, #%u, c%u, c%u, c%u, #%u", name, two_s, coproc, opc1,
                    crd, crn, crm, opc2);
      break;
  }
  return out;
}

}  // namespace sim::core
