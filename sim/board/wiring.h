// How the display board is wired to the pico2, for the models: the facts themselves live in the
// board's public header, which the firmware includes too, so the two cannot drift apart.
#pragma once

#include <array>
#include <string_view>

#include "LCD_1in3_Board.h"

namespace sim::wiring {

inline constexpr unsigned kLcdSck = LCD_1IN3_PIN_CLK;
inline constexpr unsigned kLcdMosi = LCD_1IN3_PIN_MOSI;
inline constexpr unsigned kLcdCs = LCD_1IN3_PIN_CS;
inline constexpr unsigned kLcdDc = LCD_1IN3_PIN_DC;
inline constexpr unsigned kLcdRst = LCD_1IN3_PIN_RST;
inline constexpr unsigned kLcdBl = LCD_1IN3_PIN_BL;
// The SPI controller on the clock and data pins: GPIO 8-15 carry SPI1 (the pattern repeats every
// 16 pins, 8 per controller).
inline constexpr unsigned kLcdSpi = (kLcdSck / 8) % 2;
static_assert((kLcdMosi / 8) % 2 == kLcdSpi, "clock and data on one SPI controller");

struct Key {
  std::string_view name;
  unsigned gpio;
};

// The twelve keys, each switching its pin to ground while held.
inline constexpr std::array<Key, 12> kKeys{{{"A", LCD_1IN3_KEY_A},
                                            {"B", LCD_1IN3_KEY_B},
                                            {"X", LCD_1IN3_KEY_X},
                                            {"Y", LCD_1IN3_KEY_Y},
                                            {"up", LCD_1IN3_KEY_UP},
                                            {"down", LCD_1IN3_KEY_DOWN},
                                            {"left", LCD_1IN3_KEY_LEFT},
                                            {"right", LCD_1IN3_KEY_RIGHT},
                                            {"select", LCD_1IN3_KEY_SELECT},
                                            {"start", LCD_1IN3_KEY_START},
                                            {"L", LCD_1IN3_KEY_L},
                                            {"R", LCD_1IN3_KEY_R}}};

}  // namespace sim::wiring
