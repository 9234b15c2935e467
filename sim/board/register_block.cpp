#include "board/register_block.h"

#include <cstdio>

namespace sim {

UnmodelledAccess RegisterBlock::unmodelled(std::uint32_t offset, bool write,
                                           std::uint32_t value) const {
  const std::uint32_t reg = offset & kRegisterMask;
  const char *known = (offset & 3) == 0 && offset < 0x4000 ? reg_name(reg) : nullptr;
  char hex[16];
  std::snprintf(hex, sizeof hex, "+0x%03x", static_cast<unsigned>(reg));
  return UnmodelledAccess{name(), known != nullptr ? known : hex, offset, write, value};
}

}  // namespace sim
