// How the display board is wired to the pico2: fixed by the hardware, shared by the models.
#pragma once

#include <array>
#include <string_view>

namespace sim::wiring {

inline constexpr unsigned kLcdSck = 10;
inline constexpr unsigned kLcdMosi = 11;
inline constexpr unsigned kLcdCs = 8;
inline constexpr unsigned kLcdDc = 25;
inline constexpr unsigned kLcdRst = 27;
inline constexpr unsigned kLcdBl = 7;
inline constexpr unsigned kLcdSpi = 1;  // SPI controller on kLcdSck / kLcdMosi

struct Key {
  std::string_view name;
  unsigned gpio;
};

// The twelve keys, each switching its pin to ground while held.
inline constexpr std::array<Key, 12> kKeys{{{"A", 21},
                                            {"B", 20},
                                            {"X", 5},
                                            {"Y", 9},
                                            {"up", 15},
                                            {"down", 6},
                                            {"left", 16},
                                            {"right", 13},
                                            {"select", 19},
                                            {"start", 26},
                                            {"L", 23},
                                            {"R", 4}}};

}  // namespace sim::wiring
