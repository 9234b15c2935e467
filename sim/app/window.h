// lcdsim's interactive window: the glass under its backlight, framed by the board's twelve keys,
// which the keyboard and the mouse press.
//
// The pieces that need no display (brightness, key bindings, layout, labels, the composed
// picture, fitting the scale to a screen) are free functions so that they are tested on their
// own; PanelWindow only moves them to and from SDL.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include "board/board.h"
#include "board/wiring.h"
#include "panel/panel.h"
#include "panel/snapshot.h"
#include "window_scale.h"

namespace lcdsim {

inline constexpr std::size_t kKeyCount = sim::wiring::kKeys.size();
// Which of the keys (indexed as sim::wiring::kKeys) are down.
using KeySet = std::array<bool, kKeyCount>;

// Whether this lcdsim was built with a window (SDL2 found at build time).
bool window_available();

// The backlight as the eye sees it now, 0 (dark) to 1 (full). While the backlight pin is in PWM
// function: its channel's last written level / (wrap + 1), capped at 1, turned round for an
// inverted channel; a stopped slice holds its output, so then the pin's level. Otherwise 1 or 0
// by the pin's level.
double backlight_brightness(const sim::Board &board);

// SDL key codes of the host keys lcdsim binds, spelt out so the bindings exist without SDL
// (window.cpp checks them against SDL's own). Letters are their lower-case ASCII codes.
namespace hostkey {
inline constexpr std::int32_t kBackspace = 0x08, kTab = 0x09, kReturn = 0x0d, kEscape = 0x1b,
                              kF12 = 0x40000045, kRight = 0x4000004f, kLeft = 0x40000050,
                              kDown = 0x40000051, kUp = 0x40000052, kKeypadEnter = 0x40000058;
}  // namespace hostkey

// What a key of the host keyboard does in the window.
struct KeyAction {
  enum class Kind { None, Press, Quit, Screenshot };
  Kind kind = Kind::None;
  std::size_t key = 0;  // index into sim::wiring::kKeys when kind is Press
};

// The action bound to an SDL key code (letters in either case).
KeyAction action_for_key(std::int32_t keycode);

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

struct WindowConfig {
  unsigned scale = 2;             // 1-8; made smaller, with a note, when the screen is smaller
  std::string screenshot_dir;     // where F12 writes screenshot-NNN.png ("" is the current folder)
  std::ostream *notes = nullptr;  // lcdsim's notes (scale capped, screenshot written)
};

class PanelWindow : public sim::BoardObserver {
 public:
  // Opens a window showing `panel` on `board` (both must outlive it) and adds itself to the
  // board's observers. Returns null with a one-line message starting "lcdsim: " in *error (if
  // not null) when no window can be opened (no display, or lcdsim built without SDL2).
  static std::unique_ptr<PanelWindow> open(sim::Board &board, const sim::Panel &panel,
                                           const WindowConfig &config, std::string *error);
  // Removes itself from the board and closes the window.
  ~PanelWindow() override;
  PanelWindow(const PanelWindow &) = delete;
  PanelWindow &operator=(const PanelWindow &) = delete;

  // Redraws and reads the keyboard and mouse once per 1/60 s of simulated time (with the run
  // paced to real time, 60 times a second). Escape or closing the window ends the run through
  // the callback given to on_quit.
  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(sim::Time now) override;

  // Called once when the person closes the window or presses Escape during the run.
  void on_quit(std::function<void()> callback) { on_quit_ = std::move(callback); }

  // Escape was pressed or the window closed.
  bool quit_requested() const { return quit_; }

  // After the run: keeps showing the last picture, without keys, until the window is closed or
  // Escape pressed; F12 still takes screenshots. Returns at once if that already happened.
  void wait_closed();

  // The scale the window was opened at (after fitting the screen).
  unsigned scale() const { return layout_.scale; }

  struct Host;  // the SDL window; defined in window.cpp

 private:
  PanelWindow(sim::Board &board, const sim::Panel &panel, const WindowConfig &config,
              unsigned scale, std::unique_ptr<Host> host);
  KeySet held_now() const;
  void refresh();
  void handle_events();
  void set_source(std::size_t key, unsigned source, bool down);
  void request_quit();
  void screenshot();

  sim::Board &board_;
  const sim::Panel &panel_;
  WindowConfig config_;
  Layout layout_;
  std::unique_ptr<Host> host_;
  std::function<void()> on_quit_;
  sim::Time next_frame_ = 0;
  std::array<unsigned, kKeyCount> sources_{};  // per key: bit 0 keyboard, bit 1 mouse
  std::optional<std::size_t> mouse_key_;
  unsigned screenshots_ = 0;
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
