// The SDK's names for a block's registers, looked up by offset: what an unmodelled access's
// message names. Only the error path asks, so a plain table is enough.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sim {

struct RegName {
  std::uint32_t offset;
  const char *name;
};

template <std::size_t N>
const char *find_reg_name(const RegName (&names)[N], std::uint32_t reg) {
  for (const RegName &n : names) {
    if (n.offset == reg) return n.name;
  }
  return nullptr;
}

}  // namespace sim
