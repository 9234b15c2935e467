#include "board/pll.h"

namespace sim {

bool Pll::locked() const {
  using namespace pll_reg;
  return (pwr_ & (kPd | kVcopd)) == 0 && ref_.hz() != 0 && refdiv_ != 0 && fbdiv_ >= 16 &&
         fbdiv_ <= 320;
}

std::uint64_t Pll::vco_hz() const {
  return locked() ? ref_.hz() * fbdiv_ / refdiv_ : 0;
}

std::uint64_t Pll::hz() const {
  using namespace pll_reg;
  if (!locked() || (pwr_ & kPostdivpd) != 0) return 0;
  const std::uint32_t pd1 = (prim_ >> kPostdiv1Shift) & 7, pd2 = (prim_ >> kPostdiv2Shift) & 7;
  // One division, so that 12 MHz x 125 / (1 x 5 x 2) is exactly 150 MHz.
  return ref_.hz() * fbdiv_ / (std::uint64_t{refdiv_} * pd1 * pd2);
}

void Pll::reset() {
  refdiv_ = pll_reg::kCsReset;
  pwr_ = pll_reg::kPwrBits;
  fbdiv_ = 0;
  prim_ = pll_reg::kPrimBits;
  changed();
}

bool Pll::read_reg(std::uint32_t reg, std::uint32_t &value) {
  using namespace pll_reg;
  switch (reg) {
    case kCs:
      value = (locked() ? kLock : 0) | refdiv_;
      return true;
    case kPwr:
      value = pwr_;
      return true;
    case kFbdivInt:
      value = fbdiv_;
      return true;
    case kPrim:
      value = prim_;
      return true;
    default:
      return false;
  }
}

bool Pll::write_reg(std::uint32_t reg, const RegWrite &w) {
  using namespace pll_reg;
  switch (reg) {
    case kCs: {
      // LOCK reads the state and LOCK_N (write 1 to clear) never sets: neither holds a bit.
      const std::uint32_t v = w.apply(refdiv_);
      if ((v & kBypass) != 0) return false;
      refdiv_ = v & kRefdivBits;
      break;
    }
    case kPwr:
      pwr_ = w.apply(pwr_) & kPwrBits;
      break;
    case kFbdivInt:
      fbdiv_ = w.apply(fbdiv_) & kFbdivBits;
      break;
    case kPrim: {
      const std::uint32_t v = w.apply(prim_) & kPrimBits;
      // A post divider of 0 is outside the documented 1-7.
      if (((v >> kPostdiv1Shift) & 7) == 0 || ((v >> kPostdiv2Shift) & 7) == 0) return false;
      prim_ = v;
      break;
    }
    default:
      return false;
  }
  changed();
  return true;
}

const char *Pll::reg_name(std::uint32_t reg) const {
  using namespace pll_reg;
  switch (reg) {
    case kCs:
      return "CS";
    case kPwr:
      return "PWR";
    case kFbdivInt:
      return "FBDIV_INT";
    case kPrim:
      return "PRIM";
    case kIntr:
      return "INTR";
    case kInte:
      return "INTE";
    case kIntf:
      return "INTF";
    case kInts:
      return "INTS";
    default:
      return nullptr;
  }
}

}  // namespace sim
