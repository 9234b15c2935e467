#include "board/psm.h"

namespace sim {

bool Psm::read_reg(std::uint32_t reg, std::uint32_t &value) {
  using namespace psm_reg;
  switch (reg) {
    case kFrceOn:
      value = frce_on_;
      return true;
    case kFrceOff:
      value = frce_off_;
      return true;
    case kWdsel:
      value = wdsel_;
      return true;
    case kDone:
      value = kAll & ~frce_off_;
      return true;
    default:
      return false;
  }
}

bool Psm::write_reg(std::uint32_t reg, const RegWrite &w) {
  using namespace psm_reg;
  switch (reg) {
    case kFrceOn:
      // Everything is powered already: forcing a domain on changes nothing.
      frce_on_ = w.apply(frce_on_) & kAll;
      return true;
    case kFrceOff: {
      const std::uint32_t v = w.apply(frce_off_) & kAll;
      if ((v & ~kProc1) != 0) return false;  // powering off anything but core 1 is not modelled
      const bool changed = v != frce_off_;
      frce_off_ = v;
      if (changed && listener_) listener_(frce_off_);
      return true;
    }
    case kWdsel:
      wdsel_ = w.apply(wdsel_) & kAll;
      return true;
    case kDone:
      return true;  // read-only: the write is ignored
    default:
      return false;
  }
}

const char *Psm::reg_name(std::uint32_t reg) const {
  using namespace psm_reg;
  switch (reg) {
    case kFrceOn:
      return "FRCE_ON";
    case kFrceOff:
      return "FRCE_OFF";
    case kWdsel:
      return "WDSEL";
    case kDone:
      return "DONE";
    default:
      return nullptr;
  }
}

}  // namespace sim
