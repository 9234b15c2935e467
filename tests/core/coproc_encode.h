// T32 encodings of the coprocessor instructions, for the coprocessor models' tests: the first
// halfword in bits 31-16, the second in bits 15-0, as the models take them.
#pragma once

#include <cstdint>

namespace coproctest {

constexpr std::uint32_t kForm2 = 0x1000u << 16;  // the "2" forms: MCR2, MRRC2, ...

constexpr std::uint32_t mcr(unsigned cp, unsigned opc1, unsigned rt, unsigned crn, unsigned crm,
                            unsigned opc2 = 0) {
  return (0xee00u | opc1 << 5 | crn) << 16 | (rt << 12 | cp << 8 | opc2 << 5 | 0x10u | crm);
}
constexpr std::uint32_t mrc(unsigned cp, unsigned opc1, unsigned rt, unsigned crn, unsigned crm,
                            unsigned opc2 = 0) {
  return mcr(cp, opc1, rt, crn, crm, opc2) | 0x10u << 16;
}
constexpr std::uint32_t mcrr(unsigned cp, unsigned opc1, unsigned rt, unsigned rt2, unsigned crm) {
  return (0xec40u | rt2) << 16 | (rt << 12 | cp << 8 | opc1 << 4 | crm);
}
constexpr std::uint32_t mrrc(unsigned cp, unsigned opc1, unsigned rt, unsigned rt2, unsigned crm) {
  return mcrr(cp, opc1, rt, rt2, crm) | 0x10u << 16;
}
constexpr std::uint32_t cdp(unsigned cp, unsigned opc1, unsigned crd, unsigned crn, unsigned crm,
                            unsigned opc2) {
  return (0xee00u | opc1 << 4 | crn) << 16 | (crd << 12 | cp << 8 | opc2 << 5 | crm);
}

}  // namespace coproctest
