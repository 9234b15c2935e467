// The host keys lcdsim's window binds to the board's keys, and what else they do there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "board/wiring.h"

namespace lcdsim {

inline constexpr std::size_t kKeyCount = sim::wiring::kKeys.size();
// Which of the keys (indexed as sim::wiring::kKeys) are down.
using KeySet = std::array<bool, kKeyCount>;

// The index of the key of that name in sim::wiring::kKeys, or kKeyCount for none. The window's
// tables are checked with it when lcdsim is compiled, so a misspelt name cannot stand for a key.
constexpr std::size_t key_index(std::string_view name) {
  for (std::size_t i = 0; i < kKeyCount; ++i) {
    if (sim::wiring::kKeys[i].name == name) return i;
  }
  return kKeyCount;
}

// SDL key codes of the host keys lcdsim binds, spelt out so the bindings exist without SDL
// (window.cpp checks them against SDL's own). Letters are their lower-case ASCII codes.
namespace hostkey {
inline constexpr std::int32_t kBackspace = 0x08, kTab = 0x09, kReturn = 0x0d, kEscape = 0x1b,
                              kF2 = 0x4000003b, kF12 = 0x40000045, kRight = 0x4000004f,
                              kLeft = 0x40000050, kDown = 0x40000051, kUp = 0x40000052,
                              kKeypadEnter = 0x40000058;
}  // namespace hostkey

// What a key of the host keyboard does in the window.
struct KeyAction {
  // Console: switches the keyboard between the board's keys and the console (window_typing.h).
  enum class Kind { None, Press, Quit, Screenshot, Console };
  Kind kind = Kind::None;
  std::size_t key = 0;  // index into sim::wiring::kKeys when kind is Press
};

// The action bound to an SDL key code (letters in either case).
KeyAction action_for_key(std::int32_t keycode);

// The bindings as lines for the help text, e.g. "  a        A".
std::string key_bindings_help();

}  // namespace lcdsim
