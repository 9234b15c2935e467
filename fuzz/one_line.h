// What every message of lcdsim and the tools must be: one line of printable text.
#pragma once

#include <cstdlib>
#include <string_view>

namespace fuzzcheck {

inline void require_one_line(std::string_view message) {
  if (message.empty()) std::abort();
  for (char c : message) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) std::abort();
  }
}

}  // namespace fuzzcheck
