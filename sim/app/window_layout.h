// What lcdsim's window shows, without a display: the backlight as the eye sees it, where the
// glass and the buttons sit at each scale, the composed picture and the title. PanelWindow only
// hands these to SDL.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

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
// label, and the glass (a 240 x 240 snapshot) scaled and under the backlight.
// glass must be 240 x 240: std::invalid_argument otherwise.
sim::RgbImage compose_frame(const Layout &layout, const sim::RgbImage &glass, double brightness,
                            const KeySet &held);

// The window's title: the app's name, the simulated time to the tenth of a second below it, the
// backlight in whole percent, and, once the run is over, that it has ended, e.g.
// "snake - 12.3 s - backlight 75%" or "lcdsim - run ended at 11.5 s - backlight 100%".
std::string window_title(const std::string &app, sim::Time now, double brightness, bool ended);

}  // namespace lcdsim
