/*
 * Carries out one decoded coprocessor instruction at a time and answers done, refused with a
 * message, or unknown. execute() first serves the two operations allowed without a salt, then
 * turns everything else away until salt 0 is in, and only then goes by the instruction's kind:
 * write() and write_pair() judge the values sent, while reads are answered in place. Salt 0 feeds
 * both the canaries and the random bytes, and the sequence counter lives on between calls.
 */
#include "core/rcp.h"

#include <cstdio>
#include <string>

namespace sim::core {

namespace {

bool valid(std::uint32_t b) {
  return b == Rcp::kTrue || b == Rcp::kFalse;
}

std::string hex(std::uint32_t v) {
  char t[12];
  std::snprintf(t, sizeof t, "0x%08x", static_cast<unsigned>(v));
  return t;
}

CoprocOutcome failed(const char *check, std::uint32_t a, std::uint32_t b) {
  return CoprocOutcome::refused(std::string("the redundancy coprocessor's ") + check +
                                " check failed (" + hex(a) + ", " + hex(b) + ")");
}

// Each xor-shift and each multiplication by an odd constant can be undone, so different inputs
// stay different over the 64 bits; canary() keeps the low 32, where two may meet.
std::uint64_t mix(std::uint64_t z) {
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

}  // namespace

// The + 1 keeps tag 0 from multiplying to zero, which would leave the salt hashed alone.
std::uint32_t Rcp::canary(unsigned tag) const {
  return static_cast<std::uint32_t>(mix(salt_[0] ^ (0x9e3779b97f4a7c15ull * (tag + 1))));
}

CoprocOutcome Rcp::write(const CoprocInsn &c, std::uint32_t v) {
  const unsigned tag = c.crn << 4 | c.crm;
  if (c.opc1 == 0 && c.opc2 == 1) {
    return v == canary(tag) ? CoprocOutcome::done() : failed("canary", v, tag);
  }
  if (c.opc1 == 4 && c.opc2 == 0) {
    count_ = static_cast<std::uint8_t>(tag);
    return CoprocOutcome::done();
  }
  // The counter moves on only after a match and wraps from 255 to 0. Set to 0x10, it passes 0x10
  // then 0x11; a repeated 0x11 fails against 0x12.
  if (c.opc1 == 5 && c.opc2 == 1) {
    if (count_ != tag) return failed("sequence count", tag, count_);
    ++count_;
    return CoprocOutcome::done();
  }
  if (c.crn != 0 || c.crm != 0) return CoprocOutcome::unknown();
  if (c.opc1 == 1 && c.opc2 == 0) return valid(v) ? CoprocOutcome::done() : failed("bvalid", v, 0);
  if (c.opc1 == 2 && c.opc2 == 0) return v == kTrue ? CoprocOutcome::done() : failed("btrue", v, 0);
  if (c.opc1 == 3 && c.opc2 == 1) {
    return v == kFalse ? CoprocOutcome::done() : failed("bfalse", v, 0);
  }
  return CoprocOutcome::unknown();
}

CoprocOutcome Rcp::write_pair(const CoprocInsn &c, std::uint32_t a, std::uint32_t b) {
  const unsigned op = c.opc1 << 4 | c.crm;
  bool ok = false;
  const char *name = nullptr;
  switch (op) {
    case 0x08:
      name = "b2valid";
      ok = valid(a) && valid(b);
      break;
    case 0x10:
      name = "b2and";
      ok = a == kTrue && b == kTrue;
      break;
    case 0x20:
      name = "b2or";
      // Both must be valid, so kTrue beside a corrupt value still fails.
      ok = valid(a) && valid(b) && (a == kTrue || b == kTrue);
      break;
    case 0x38:
      name = "bxorvalid";
      ok = valid(a ^ b);
      break;
    case 0x40:
      name = "bxortrue";
      ok = (a ^ b) == kTrue;
      break;
    case 0x58:
      name = "bxorfalse";
      ok = (a ^ b) == kFalse;
      break;
    case 0x68:
      name = "ivalid";
      // An integer travels with its copy xored with kIntXor: 5 pairs with 0x96009605.
      ok = (a ^ b) == kIntXor;
      break;
    case 0x70:
      name = "iequal";
      ok = a == b;
      break;
    default:
      return CoprocOutcome::unknown();
  }
  return ok ? CoprocOutcome::done() : failed(name, a, b);
}

CoprocOutcome Rcp::execute(const CoprocInsn &c, Cpu &cpu) {
  // Setting a salt and asking whether it is set are all a core may do before its salt is set.
  if (c.kind == CoprocInsn::Kind::Mcrr && c.opc1 == 8 && c.crm <= 1) {
    if (salted_[c.crm])
      return CoprocOutcome::refused("the redundancy coprocessor's salt was set twice");
    salt_[c.crm] = std::uint64_t{cpu.reg(c.rt2)} << 32 | cpu.reg(c.rt);
    salted_[c.crm] = true;
    if (c.crm == 0) random_ = salt_[0] >> 40;
    return CoprocOutcome::done();
  }
  if (c.kind == CoprocInsn::Kind::Mrc && c.opc1 == 1 && c.crn == 0 && c.crm == 0 && c.opc2 == 0) {
    const std::uint32_t v = salted_[0] ? kTrue : kFalse;
    if (c.rt == Cpu::kPc) {
      const std::uint32_t xpsr = cpu.special(Special::Xpsr);
      // With PC as the destination the answer lands in the condition flags: kTrue's top nibble 0xa
      // sets N and C, kFalse's 0 clears all four. The other xPSR bits are kept.
      cpu.set_special(Special::Xpsr, (xpsr & 0x0fffffffu) | (v & 0xf0000000u));
    } else {
      cpu.set_reg(c.rt, v);
    }
    return CoprocOutcome::done();
  }
  // Salt 1 alone does not open this gate.
  if (!salted_[0]) {
    if (c.kind == CoprocInsn::Kind::Cdp) return CoprocOutcome::refused("rcp_panic");
    return CoprocOutcome::refused("the redundancy coprocessor was used before its salt was set");
  }
  switch (c.kind) {
    case CoprocInsn::Kind::Mcr:
      return write(c, cpu.reg(c.rt));
    case CoprocInsn::Kind::Mcrr:
      return write_pair(c, cpu.reg(c.rt), cpu.reg(c.rt2));
    case CoprocInsn::Kind::Mrc:
      if (c.opc1 == 0 && c.opc2 == 1 && c.rt != Cpu::kPc) {
        cpu.set_reg(c.rt, canary(c.crn << 4 | c.crm));
        return CoprocOutcome::done();
      }
      if (c.two && c.opc1 == 2 && c.crn == 0 && c.crm == 0 && c.opc2 == 0 && c.rt != Cpu::kPc) {
        // A byte of a 24-bit generator seeded from the salt's top bits, stepped once a read.
        random_ = (random_ * 0x5851f42dull + 1) & 0xffffff;
        // The top byte of the state, 0 to 255: the low bits of such a generator repeat after few
        // steps.
        cpu.set_reg(c.rt, static_cast<std::uint32_t>(random_ >> 16));
        return CoprocOutcome::done();
      }
      return CoprocOutcome::unknown();
    case CoprocInsn::Kind::Cdp:
      if (c.opc1 == 0 && c.crd == 0 && c.crn == 0 && c.crm == 0 && c.opc2 == 1) {
        return CoprocOutcome::refused("rcp_panic");
      }
      return CoprocOutcome::unknown();
    case CoprocInsn::Kind::Mrrc:
      break;
  }
  return CoprocOutcome::unknown();
}

}  // namespace sim::core
