// The RP2350's double-precision coprocessor (DCP, coprocessor 4 of each Cortex-M33) as the SDK's
// pico_double (and pico_float_pico_dcp) drives it: the canned sequences of
// hardware_dcp/dcp_canned.inc.S, the engaged-state save and restore of the wrappers, and fma's
// own use of the multiply's tail.
//
// The model holds two operands X and Y, each a sign, a class (normal, zero, infinity, NaN), an
// exponent and a 64-bit mantissa whose value is mantissa x 2^(exponent - 62) (a loaded double
// has its leading 1 at bit 62: what RXMS/RYMS hand the SDK's multiply), and an "engaged" flag.
// Every instruction is emulated on that state:
//   - loads (WXUP, WYUP, WXYU, WXIC, WXUC, WXDC, WXFC) unpack, flushing subnormal inputs to
//     zero of their sign, as the chip does;
//   - ADD1/SUB1 form the exact sum in X; the multiply's tail (WXMS, WXMO, WXFM) takes the
//     product the firmware formed from RXMS/RYMS (or RXYH) exactly as the chip does, with the
//     low half a sticky bit and the exponent the operands' sum, which is what fma relies on;
//   - the division and square root tails (WXDD, WXFD, WXDQ, WXFQ) compute the exact quotient or
//     root of the loaded operands natively: the firmware's refinement in between reads
//     estimates (RYMR, RXMQ, RXMS/RYMS with shifts) that only feed the value it writes, which is
//     not used. The canned sequences are correctly rounded, and so are these results; the
//     chip's "fast" variants (ddiv_fast, sqrt_fast, fdiv_fast, sqrtf_fast), which may be an
//     ulp off, are correctly rounded here too;
//   - NRDD/NRDF round X to nearest even at double or float precision with an unbounded exponent,
//     then give infinity above the range and zero of the sign below the normal range (no
//     subnormal results, as on the chip); NTDC/NRDC make X an integer, truncated or rounded to
//     nearest even, saturating (a NaN saturates by its sign, which double2fix's overflow path
//     relies on);
//   - the result reads pack X (RDD*, RDF*), saturate it to int32/uint32 (RDIC, RDUC), compare
//     X with Y (RCMP: N engaged, Z equal, C X >= Y, V unordered) or classify X (RXVD: N
//     negative, Z zero, C infinite, V NaN).
// NaNs: a NaN operand comes out quieted with its payload and sign (X's when both are NaN); an
// invalid operation gives the default NaN 0xfff8000000000000 (float 0xffc00000).
// The engaged flag: set by every write and operation, read by PCMP (N) and cleared by the
// R-form result reads and REFD; the P-forms (MRC2/MRRC2) read without clearing. EFD packs the
// whole state besides the mantissas: X in bits 0-31, Y in 32-63, each with its exponent in bits
// 0-15, sign in 31 and zero, infinity, NaN in 30, 29, 28 (fma tests 0x70000000 of it).
#pragma once

#include <cstdint>

#include "core/coproc_insn.h"
#include "core/cpu.h"

namespace sim::core {

class Dcp {
 public:
  enum class Class : std::uint8_t { Normal, Zero, Inf, Nan };
  struct Operand {
    bool sign = false;
    Class cls = Class::Zero;
    std::int32_t exp = 0;
    std::uint64_t mant = 0;
  };

  // c must be for coprocessor 4. Reads and writes registers through cpu; never moves PC.
  CoprocOutcome execute(const CoprocInsn &c, Cpu &cpu);

  const Operand &x() const { return x_; }
  const Operand &y() const { return y_; }
  bool engaged() const { return engaged_; }

 private:
  CoprocOutcome operation(const CoprocInsn &c);
  CoprocOutcome write(const CoprocInsn &c, std::uint32_t lo, std::uint32_t hi);
  // A read of one or two words; false for an encoding the model does not have.
  bool read(const CoprocInsn &c, std::uint32_t &lo, std::uint32_t &hi);
  bool read_word(const CoprocInsn &c, std::uint32_t &v);

  std::uint64_t efd() const;
  void set_efd(std::uint64_t v);

  Operand x_;
  Operand y_;
  bool integer_ = false;         // X holds an integer (NTDC, NRDC): its magnitude in mant
  bool pending_sticky_ = false;  // WXMS's half was not zero: the next product's sticky bit
  bool engaged_ = false;
};

}  // namespace sim::core
