// lcdsim's interactive window: the glass under its backlight, framed by the board's twelve keys,
// which the keyboard and the mouse press.
//
// The pieces that need no display (brightness, key bindings, layout, the composed picture) are
// free functions so that they are tested on their own; PanelWindow only moves them to and from X.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "board/board.h"
#include "board/wiring.h"
#include "panel/image.h"
#include "panel/panel.h"

namespace lcdsim {

inline constexpr std::size_t kKeyCount = sim::wiring::kKeys.size();
// Which of the keys (indexed as sim::wiring::kKeys) are down.
using KeySet = std::array<bool, kKeyCount>;

// The backlight as the eye sees it now, 0 (dark) to 1 (full). While the backlight pin is in PWM
// function: its channel's last written level / (wrap + 1), capped at 1, turned round for an
// inverted channel; a stopped slice holds its output, so then the pin's level. Otherwise 1 or 0
// by the pin's level.
double backlight_brightness(const sim::Board &board);

// What a key of the host keyboard does in the window.
struct KeyAction {
  enum class Kind { None, Press, Quit };
  Kind kind = Kind::None;
  std::size_t key = 0;  // index into sim::wiring::kKeys when kind is Press
};

// The action bound to an X keysym (the unshifted one; letters in either case).
KeyAction action_for_keysym(unsigned long keysym);

// The bindings as lines for the help text, e.g. "  a        A".
std::string key_bindings_help();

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
};

// scale 1..kMaxWindowScale (options.h); std::invalid_argument otherwise.
Layout make_layout(unsigned scale);

// The key whose button holds window pixel (x, y), if any.
std::optional<std::size_t> key_at(const Layout &layout, int x, int y);

// The window's picture: board-coloured margin, each button filled (lit while held), and the
// glass (a 240 x 240 snapshot) scaled and under the backlight. Labels are drawn by the window.
// glass must be 240 x 240: std::invalid_argument otherwise.
sim::RgbImage compose_frame(const Layout &layout, const sim::RgbImage &glass, double brightness,
                            const KeySet &held);

class PanelWindow : public sim::BoardObserver {
 public:
  // Opens a window showing `panel` on `board` (both must outlive it) at `scale` (1-8) and adds
  // itself to the board's observers. Returns null with a one-line message starting "lcdsim: "
  // in *error (if not null) when there is no display, the display is of a kind it cannot draw
  // on, or lcdsim was built without X11.
  static std::unique_ptr<PanelWindow> open(sim::Board &board, const sim::Panel &panel,
                                           unsigned scale, std::string *error);
  // Removes itself from the board and closes the display.
  ~PanelWindow() override;
  PanelWindow(const PanelWindow &) = delete;
  PanelWindow &operator=(const PanelWindow &) = delete;

  // Redraws and reads the keyboard and mouse once per 1/60 s of simulated time (with the run
  // paced to real time, 60 times a second). Escape or closing the window ends the run: the
  // board's deadline is set to now, so it ends at the next call that moves time.
  void on_time(sim::Time now) override;

  // Escape was pressed or the window closed.
  bool quit_requested() const { return quit_; }

  // After the run: keeps showing the last picture, without keys, until the window is closed or
  // Escape pressed. Returns at once if that already happened.
  void wait_closed();

  struct Host;  // the X connection; defined in window.cpp

 private:
  PanelWindow(sim::Board &board, const sim::Panel &panel, unsigned scale,
              std::unique_ptr<Host> host);
  void refresh();
  void handle_events();
  void set_source(std::size_t key, unsigned source, bool down);
  void request_quit();

  sim::Board &board_;
  const sim::Panel &panel_;
  Layout layout_;
  std::unique_ptr<Host> host_;
  sim::Time next_frame_ = 0;
  std::array<unsigned, kKeyCount> sources_{};  // per key: bit 0 keyboard, bit 1 mouse
  std::optional<std::size_t> mouse_key_;
  bool quit_ = false;
  bool running_ = true;  // the run is on: key changes reach the board
  // What the last drawn picture was made of, to skip redrawing an unchanged one.
  // The glass changes only through bus bytes and the reset pin.
  bool drawn_ = false;
  std::uint64_t drawn_bus_bytes_ = 0;
  bool drawn_reset_ = false;
  double drawn_brightness_ = -1;
  KeySet drawn_held_{};
};

}  // namespace lcdsim
