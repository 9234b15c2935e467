// What lcdsim's window shows, without a display: the backlight as the eye sees it, where the
// glass and the buttons sit at each scale, the composed picture and the title. PanelWindow only
// hands these to SDL.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "board/board.h"
#include "panel/snapshot.h"
#include "window_keys.h"
#include "window_scale.h"

namespace lcdsim {

// The backlight as the eye sees it now, 0 (dark) to 1 (full). While the backlight pin is in PWM
// function: its channel's last written level / (wrap + 1), capped at 1, turned round for an
// inverted channel; a stopped slice holds its output, so then the pin's level. Otherwise 1 or 0
// by the pin's level.
double backlight_brightness(const sim::Board &board);

// A rectangle in window pixels; contains() includes x..x+w-1, y..y+h-1.
struct Rect {
  int x = 0, y = 0, w = 0, h = 0;
  bool contains(int px, int py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

// Where everything sits in a window drawn `scale` times the glass's size.
struct Layout {
  unsigned scale = 1;
  int width = 0;
  int height = 0;
  Rect glass;                           // the 240 x 240 glass, scaled
  std::array<Rect, kKeyCount> buttons;  // indexed as sim::wiring::kKeys
  std::array<Rect, kKeyCount> labels;   // each button's label, inside its button
  Rect console;                         // the console strip, under the glass
  int console_columns = 0;              // the characters of text it holds
};

// What the console strip shows: that F2 types into the console, or, while the keyboard does
// (window_typing.h), a prompt, the line typed so far (its end, when longer than the strip) and a
// cursor after it.
struct ConsoleStrip {
  bool typing = false;
  std::string_view line;  // UTF-8: each character not in ASCII is drawn as a box
};

// scale 1..kMaxWindowScale; std::invalid_argument otherwise.
Layout make_layout(unsigned scale);

// The largest scale from 1 to `requested` whose window fits a screen area of width x height
// pixels; 1 when even that does not fit.
unsigned fit_scale(unsigned requested, int width, int height);

// The text on a key's button: its name in capitals (the label font has capitals only).
std::string key_label(std::size_t key);

// The key whose button holds window pixel (x, y), if any.
std::optional<std::size_t> key_at(const Layout &layout, int x, int y);

// The window's picture: board-coloured margin, each button filled (lit while held) with its
// label, the glass (a 240 x 240 snapshot) scaled and under the backlight, and the console strip.
// glass must be 240 x 240: std::invalid_argument otherwise.
sim::RgbImage compose_frame(const Layout &layout, const sim::RgbImage &glass, double brightness,
                            const KeySet &held, const ConsoleStrip &console = {});

// The window's title: the app's name, the simulated time to the tenth of a second below it, the
// backlight in whole percent, once the run is over that it has ended, and while the keyboard
// types into the console that it does, e.g. "snake - 12.3 s - backlight 75%",
// "lcdsim - run ended at 11.5 s - backlight 100%" or "snake - 2.0 s - backlight 95% - typing".
std::string window_title(const std::string &app, sim::Time now, double brightness, bool ended,
                         bool typing = false);

}  // namespace lcdsim
