// The double coprocessor's instructions by the names hardware_dcp/dcp_instr.inc.S gives them, and
// the canned sequences of dcp_canned.inc.S as the model sees them, over a FakeCpu: the
// coprocessor instructions go to the model, the integer multiply of dmul (which the firmware
// does between RXMS/RYMS and WXMS/WXMO) is done here. In the division and root sequences the
// firmware's refinement only feeds WXDD/WXDQ, whose values the model does not use: those
// instructions are handed what the preceding reads gave.
#pragma once

#include <cstdint>

#include "coproc_encode.h"
#include "core/coproc_insn.h"
#include "core/dcp.h"
#include "core/fake_cpu.h"

namespace dcpseq {

using namespace coproctest;

// Writes (mcrr p4): registers rl, rh.
constexpr std::uint32_t WXMD(unsigned l, unsigned h) {
  // The arguments are the coprocessor, opc1, the two registers and CRm; opc1 and CRm together pick
  // the operation. WXMD(0, 1) comes to 0xec410400, and WXUP(0, 1), with opc1 1, to 0xec410410.
  return mcrr(4, 0, l, h, 0);
}
constexpr std::uint32_t WYMD(unsigned l, unsigned h) {
  return mcrr(4, 0, l, h, 1);
}
constexpr std::uint32_t WEFD(unsigned l, unsigned h) {
  return mcrr(4, 0, l, h, 2);
}
constexpr std::uint32_t WXUP(unsigned l, unsigned h) {
  return mcrr(4, 1, l, h, 0);
}
constexpr std::uint32_t WYUP(unsigned l, unsigned h) {
  return mcrr(4, 1, l, h, 1);
}
constexpr std::uint32_t WXYU(unsigned l, unsigned h) {
  return mcrr(4, 1, l, h, 2);
}
constexpr std::uint32_t WXMS(unsigned l, unsigned h) {
  return mcrr(4, 2, l, h, 0);
}
constexpr std::uint32_t WXMO(unsigned l, unsigned h) {
  return mcrr(4, 3, l, h, 0);
}
constexpr std::uint32_t WXDD(unsigned l, unsigned h) {
  return mcrr(4, 4, l, h, 0);
}
constexpr std::uint32_t WXDQ(unsigned l, unsigned h) {
  return mcrr(4, 5, l, h, 0);
}
constexpr std::uint32_t WXUC(unsigned l, unsigned h) {
  return mcrr(4, 6, l, h, 0);
}
constexpr std::uint32_t WXIC(unsigned l, unsigned h) {
  return mcrr(4, 7, l, h, 0);
}
constexpr std::uint32_t WXDC(unsigned l, unsigned h) {
  return mcrr(4, 8, l, h, 0);
}
constexpr std::uint32_t WXFC(unsigned l, unsigned h) {
  // CRm is 2 here, as in WXYU, where the neighbouring conversions have 0.
  return mcrr(4, 9, l, h, 2);
}
constexpr std::uint32_t WXFM(unsigned l, unsigned h) {
  return mcrr(4, 10, l, h, 0);
}
constexpr std::uint32_t WXFD(unsigned l, unsigned h) {
  return mcrr(4, 11, l, h, 0);
}
constexpr std::uint32_t WXFQ(unsigned l, unsigned h) {
  return mcrr(4, 12, l, h, 0);
}
// Operations (cdp p4).
constexpr std::uint32_t INIT = cdp(4, 0, 0, 0, 0, 0);
constexpr std::uint32_t ADD0 = cdp(4, 0, 0, 0, 1, 0);
// ADD1 and SUB1 differ only in opc2, that is in bit 5: 0xee100401 against 0xee100421.
constexpr std::uint32_t ADD1 = cdp(4, 1, 0, 0, 1, 0);
constexpr std::uint32_t SUB1 = cdp(4, 1, 0, 0, 1, 1);
constexpr std::uint32_t SQR0 = cdp(4, 2, 0, 0, 1, 0);
constexpr std::uint32_t NRDF = cdp(4, 8, 0, 0, 2, 1);
constexpr std::uint32_t NRDD = cdp(4, 8, 0, 0, 0, 1);
// NTDC and NRDC also differ in opc2 alone; d2iz and d2uiz use the first, d2i_r the second.
constexpr std::uint32_t NTDC = cdp(4, 8, 0, 0, 0, 2);
constexpr std::uint32_t NRDC = cdp(4, 8, 0, 0, 0, 3);
// Reads: mrc p4 into rt (15: the flags), mrrc p4 into rl, rh; the P forms with kTwo.
constexpr std::uint32_t RXVD(unsigned t) {
  return mrc(4, 0, t, 0, 0, 0);
}
constexpr std::uint32_t RCMP(unsigned t) {
  return mrc(4, 0, t, 0, 0, 1);
}
constexpr std::uint32_t RDFA(unsigned t) {
  // The RDF reads share CRm 2 and are told apart by opc2, 0 to 5 for A, S, M, D, Q and G. A
  // sequence has to end with the read that belongs to its operation, as the Runner methods do.
  return mrc(4, 0, t, 0, 2, 0);
}
constexpr std::uint32_t RDFS(unsigned t) {
  return mrc(4, 0, t, 0, 2, 1);
}
constexpr std::uint32_t RDFM(unsigned t) {
  return mrc(4, 0, t, 0, 2, 2);
}
constexpr std::uint32_t RDFD(unsigned t) {
  return mrc(4, 0, t, 0, 2, 3);
}
constexpr std::uint32_t RDFQ(unsigned t) {
  return mrc(4, 0, t, 0, 2, 4);
}
constexpr std::uint32_t RDFG(unsigned t) {
  return mrc(4, 0, t, 0, 2, 5);
}
constexpr std::uint32_t RDIC(unsigned t) {
  return mrc(4, 0, t, 0, 3, 0);
}
constexpr std::uint32_t RDUC(unsigned t) {
  return mrc(4, 0, t, 0, 3, 1);
}
constexpr std::uint32_t RXMD(unsigned l, unsigned h) {
  return mrrc(4, 0, l, h, 8);
}
constexpr std::uint32_t RYMD(unsigned l, unsigned h) {
  return mrrc(4, 0, l, h, 9);
}
constexpr std::uint32_t REFD(unsigned l, unsigned h) {
  return mrrc(4, 0, l, h, 10);
}
constexpr std::uint32_t RXMS(unsigned l, unsigned h, unsigned s) {
  // The caller's s goes into opc1, a four-bit field, so it must stay within 0-15; the sequences
  // below use 0, 1, 4 and 6.
  return mrrc(4, s, l, h, 4);
}
constexpr std::uint32_t RYMS(unsigned l, unsigned h, unsigned s) {
  return mrrc(4, s, l, h, 5);
}
constexpr std::uint32_t RXYH(unsigned l, unsigned h) {
  return mrrc(4, 1, l, h, 1);
}
constexpr std::uint32_t RYMR(unsigned l, unsigned h) {
  return mrrc(4, 2, l, h, 1);
}
constexpr std::uint32_t RXMQ(unsigned l, unsigned h) {
  return mrrc(4, 4, l, h, 1);
}
constexpr std::uint32_t RDDA(unsigned l, unsigned h) {
  // The RDD reads follow the order of the RDF ones, with opc1 = 2 x opc2 + 1: RDFM has opc2 2,
  // RDDM opc1 5.
  return mrrc(4, 1, l, h, 0);
}
constexpr std::uint32_t RDDS(unsigned l, unsigned h) {
  return mrrc(4, 3, l, h, 0);
}
constexpr std::uint32_t RDDM(unsigned l, unsigned h) {
  return mrrc(4, 5, l, h, 0);
}
constexpr std::uint32_t RDDD(unsigned l, unsigned h) {
  return mrrc(4, 7, l, h, 0);
}
constexpr std::uint32_t RDDQ(unsigned l, unsigned h) {
  return mrrc(4, 9, l, h, 0);
}
constexpr std::uint32_t RDDG(unsigned l, unsigned h) {
  return mrrc(4, 11, l, h, 0);
}

// A DCP over a FakeCpu, running sequences with their operands in r0-r3.
class Runner {
 public:
  sim::core::Dcp dcp;
  sim::core::test::FakeCpu cpu;

  // Executes one instruction; false when the model refuses it.
  bool exec(std::uint32_t insn) {
    const auto c = sim::core::CoprocInsn::decode(insn);
    // The decode result is tested first, so a word that is no coprocessor instruction counts as
    // refused and never reaches the model.
    return c && dcp.execute(*c, cpu).ok();
  }
  // Uses the pair l and l + 1, low word in l, the order in which the instructions name their two
  // registers.
  void set64(unsigned l, std::uint64_t v) {
    cpu.set_reg(l, static_cast<std::uint32_t>(v));
    cpu.set_reg(l + 1, static_cast<std::uint32_t>(v >> 32));
  }
  std::uint64_t get64(unsigned l) const { return std::uint64_t{cpu.reg(l + 1)} << 32 | cpu.reg(l); }
  // Stops at the first refused instruction, so the ones after it have no effect.
  bool all(std::initializer_list<std::uint32_t> insns) {
    for (std::uint32_t i : insns) {
      if (!exec(i)) return false;
    }
    return true;
  }

  // The pattern of the arithmetic sequences: write the unpacked operands, run the operation's
  // steps, normalise and round with NRDD, then read the packed result. Each step uses coprocessor
  // state left by the one before, so the order is fixed.
  std::uint64_t dadd(std::uint64_t x, std::uint64_t y) {
    set64(0, x);
    set64(2, y);
    all({WXUP(0, 1), WYUP(2, 3), ADD0, ADD1, NRDD, RDDA(0, 1)});
    return get64(0);
  }
  std::uint64_t dsub(std::uint64_t x, std::uint64_t y) {
    set64(0, x);
    set64(2, y);
    // A subtraction changes two places against dadd, the second step and the final read.
    all({WXUP(0, 1), WYUP(2, 3), ADD0, SUB1, NRDD, RDDS(0, 1)});
    return get64(0);
  }
  // The product's integer part as the firmware does it, on the Q62 mantissas RXMS/RYMS give.
  void product_tail(unsigned rd, unsigned rm, unsigned lo, unsigned hi) {
    // Two Q62 factors make a Q124 product, which needs the full 128 bits. For 1.0 x 1.0 each
    // factor is 2^62 and the product 2^124, so lo gets 0 and hi 2^60. It is complete before any
    // register is written, so the output pairs may overlap the inputs.
    const unsigned __int128 p =
        static_cast<unsigned __int128>(get64(rd)) * static_cast<unsigned __int128>(get64(rm));
    set64(lo, static_cast<std::uint64_t>(p));
    set64(hi, static_cast<std::uint64_t>(p >> 64));
  }
  std::uint64_t dmul(std::uint64_t x, std::uint64_t y) {
    set64(0, x);
    set64(2, y);
    all({WXUP(0, 1), WYUP(2, 3), RXMS(0, 1, 0), RYMS(2, 3, 0)});
    product_tail(0, 2, 4, 6);
    // WXMS takes the low half of the product from r4 and r5, WXMO the high half from r6 and r7.
    all({WXMS(4, 5), WXMO(6, 7), NRDD, RDDM(0, 1)});
    return get64(0);
  }
  std::uint64_t ddiv(std::uint64_t x, std::uint64_t y) {
    set64(0, x);
    set64(2, y);
    // What RYMR leaves in r4 and r5 is handed back by WXDD unchanged. The three reads into r6 and
    // r7 overwrite one another and their values are not used, but they keep the instruction order
    // of the firmware's sequence.
    all({WXUP(0, 1), WYUP(2, 3), RYMR(4, 5), RXMS(6, 7, 0), RYMS(6, 7, 1), RXMS(6, 7, 4),
         WXDD(4, 5), NRDD, RDDD(0, 1)});
    return get64(0);
  }
  std::uint64_t dsqrt(std::uint64_t x) {
    set64(0, x);
    // As in ddiv, the value from RXMQ goes straight back through WXDQ, and r4 and r5 are read but
    // not used.
    all({WXUP(0, 1), SQR0, RXMQ(2, 3), RXMS(4, 5, 6), WXDQ(2, 3), NRDD, RDDQ(0, 1)});
    return get64(0);
  }
  // The flags RCMP gives for x against y (bits 31-28: N Z C V).
  std::uint32_t dcmp(std::uint64_t x, std::uint64_t y) {
    set64(0, x);
    set64(2, y);
    // The comparison is ready after ADD0, so no second step and no rounding come before RCMP.
    all({WXUP(0, 1), WYUP(2, 3), ADD0, RCMP(4)});
    return cpu.reg(4);
  }
  std::uint64_t i2d(std::uint32_t i) {
    cpu.set_reg(0, i);
    // The one integer register is named for both halves of the write. The conversion then finishes
    // as a subtraction, with SUB1 and RDDS; ui2d differs only in WXUC.
    all({WXIC(0, 0), ADD0, SUB1, NRDD, RDDS(0, 1)});
    return get64(0);
  }
  std::uint64_t ui2d(std::uint32_t i) {
    cpu.set_reg(0, i);
    all({WXUC(0, 0), ADD0, SUB1, NRDD, RDDS(0, 1)});
    return get64(0);
  }
  std::uint32_t d2iz(std::uint64_t x) {
    set64(0, x);
    // The result is the bit pattern in r0, so a negative integer comes back in two's complement,
    // -1 as 0xffffffff.
    all({WXDC(0, 1), ADD0, ADD1, NTDC, RDIC(0)});
    return cpu.reg(0);
  }
  std::uint32_t d2uiz(std::uint64_t x) {
    set64(0, x);
    all({WXDC(0, 1), ADD0, ADD1, NTDC, RDUC(0)});
    return cpu.reg(0);
  }
  std::uint32_t d2i_r(std::uint64_t x) {
    set64(0, x);
    all({WXDC(0, 1), ADD0, ADD1, NRDC, RDIC(0)});
    return cpu.reg(0);
  }
  std::uint32_t d2f(std::uint64_t x) {
    set64(0, x);
    // Narrowing has no arithmetic step: the unpacked double goes straight to NRDF and is read with
    // RDFG.
    all({WXUP(0, 1), NRDF, RDFG(0)});
    return cpu.reg(0);
  }
  // pico_float_pico_dcp's single-precision sequences: operands in r0 and r1.
  std::uint32_t fop(std::uint32_t x, std::uint32_t y, std::initializer_list<std::uint32_t> seq) {
    cpu.set_reg(0, x);
    cpu.set_reg(1, y);
    all(seq);
    return cpu.reg(0);
  }
  std::uint32_t fadd(std::uint32_t x, std::uint32_t y) {
    return fop(x, y, {WXYU(0, 1), ADD0, ADD1, NRDF, RDFA(0)});
  }
  std::uint32_t fsub(std::uint32_t x, std::uint32_t y) {
    return fop(x, y, {WXYU(0, 1), ADD0, SUB1, NRDF, RDFS(0)});
  }
  std::uint32_t fmul(std::uint32_t x, std::uint32_t y) {
    cpu.set_reg(0, x);
    cpu.set_reg(1, y);
    all({WXYU(0, 1), RXYH(0, 1)});
    // Cannot go through fop(), since the integer multiply falls between two groups of coprocessor
    // instructions. Widening one factor first keeps all 64 bits of the product, which then
    // replaces both operands in r0 and r1.
    const std::uint64_t p = std::uint64_t{cpu.reg(0)} * cpu.reg(1);
    set64(0, p);
    all({WXFM(0, 1), NRDF, RDFM(0)});
    return cpu.reg(0);
  }
  std::uint32_t fdiv(std::uint32_t x, std::uint32_t y) {
    // Only r2 and r3 feed WXFD; the RXYH values in r4 and r5 are read and dropped.
    return fop(x, y, {WXYU(0, 1), RYMR(2, 3), RXYH(4, 5), WXFD(2, 3), NRDF, RDFD(0)});
  }
  std::uint32_t fsqrt(std::uint32_t x) {
    // WXYU takes two floats at once, so the single operand is given for both.
    return fop(x, x, {WXYU(0, 0), SQR0, RXMQ(2, 3), WXFQ(2, 3), NRDF, RDFQ(0)});
  }
  std::uint32_t i2f(std::uint32_t i) { return fop(i, i, {WXIC(0, 0), ADD0, SUB1, NRDF, RDFS(0)}); }
  std::uint32_t f2iz(std::uint32_t x) { return fop(x, x, {WXFC(0, 0), ADD0, ADD1, NTDC, RDIC(0)}); }

  std::uint64_t f2d(std::uint32_t x) {
    cpu.set_reg(0, x);
    // The mirror of d2f: written as a float, rounded with NRDD and read as a double with RDDG,
    // which fills r0 and r1 although the input took r0 alone.
    all({WXYU(0, 0), NRDD, RDDG(0, 1)});
    return get64(0);
  }
};

}  // namespace dcpseq
