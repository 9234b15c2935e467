// Flash images for the boot ROM's tests, word by word: blocks between the start and end markers,
// items as the SDK's crt0 and picotool lay them out.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace sim::core::test {

using Words = std::vector<std::uint32_t>;

constexpr std::uint32_t kBlockStart = 0xffffded3;
constexpr std::uint32_t kBlockEnd = 0xab123579;
// IMAGE_TYPE's value for an executable, Arm Secure, RP2350: what a pico2 build's crt0 gives.
constexpr std::uint16_t kArmSecureExe = 0x1021;

inline Words image_type(std::uint16_t value) {
  return {0x42u | 1u << 8 | std::uint32_t{value} << 16};
}
inline Words vector_table(std::uint32_t addr) {
  return {0x03u | 2u << 8, addr};
}
inline Words entry_point(std::uint32_t pc, std::uint32_t sp) {
  return {0x44u | 3u << 8, pc, sp};
}
inline Words ignored() {
  return {0xfeu | 1u << 8};
}
inline Words item(std::uint8_t type, Words body) {
  Words w{type | static_cast<std::uint32_t>(body.size() + 1) << 8};
  w.insert(w.end(), body.begin(), body.end());
  return w;
}

// A block of the given items whose link points `link` bytes on from its own start (0: itself).
inline Words block(std::initializer_list<Words> items, std::int32_t link = 0) {
  Words w{kBlockStart};
  std::uint32_t item_words = 0;
  for (const Words &i : items) {
    w.insert(w.end(), i.begin(), i.end());
    item_words += static_cast<std::uint32_t>(i.size());
  }
  w.push_back(0xffu | item_words << 8);
  w.push_back(static_cast<std::uint32_t>(link));
  w.push_back(kBlockEnd);
  return w;
}

inline void put(std::vector<std::uint8_t> &flash, std::uint32_t offset, const Words &words) {
  for (std::uint32_t w : words) {
    for (int i = 0; i < 4; ++i) flash.at(offset++) = static_cast<std::uint8_t>(w >> (8 * i));
  }
}

}  // namespace sim::core::test
