#include "board/resets.h"

namespace sim {

bool Resets::read_reg(std::uint32_t reg, std::uint32_t &value) {
  using namespace resets_reg;
  switch (reg) {
    case kReset:
      value = reset_;
      return true;
    case kWdsel:
      value = wdsel_;
      return true;
    case kResetDone:
      value = ~reset_ & kAll;
      return true;
    default:
      return false;
  }
}

bool Resets::write_reg(std::uint32_t reg, const RegWrite &w) {
  using namespace resets_reg;
  switch (reg) {
    case kReset: {
      // The SDK sets bits past the last block (reset_block_mask(~...)); they do not exist.
      const std::uint32_t was = reset_;
      reset_ = w.apply(reset_) & kAll;
      const std::uint32_t asserted = reset_ & w.ones();
      const std::uint32_t released = was & ~reset_;
      if ((asserted | released) != 0 && listener_) listener_(asserted, released);
      return true;
    }
    case kWdsel:
      wdsel_ = w.apply(wdsel_) & kAll;
      return true;
    case kResetDone:
      return true;  // read-only: the write is ignored
    default:
      return false;
  }
}

const char *Resets::reg_name(std::uint32_t reg) const {
  using namespace resets_reg;
  switch (reg) {
    case kReset:
      return "RESET";
    case kWdsel:
      return "WDSEL";
    case kResetDone:
      return "RESET_DONE";
    default:
      return nullptr;
  }
}

}  // namespace sim
