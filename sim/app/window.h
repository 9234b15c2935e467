// lcdsim's interactive window: the glass under its backlight, framed by the board's twelve keys,
// which the keyboard and the mouse press.
//
// What the window shows is worked out without a display (window_layout.h, window_keys.h);
// PanelWindow moves it to and from SDL.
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
#include "window_event_times.h"
#include "window_layout.h"
#include "window_typing.h"

namespace lcdsim {

// Whether this lcdsim was built with a window (SDL2 found at build time).
bool window_available();

struct WindowConfig {
  unsigned scale = 2;             // 1-8; made smaller, with a note, when the screen is smaller
  std::string screenshot_dir;     // where F12 writes screenshot-NNN.png ("" is the current folder)
  std::ostream *notes = nullptr;  // lcdsim's notes (scale capped, screenshot written)
  double speed = 1;               // simulated time per real time, as the run is paced
  // Once the window is on the screen and takes keys, say so in notes: "lcdsim: window ready for
  // input", followed on X by " (X window 0x...)" with the window's id.
  bool ready_note = false;
  std::string app_name = "lcdsim";  // the app, as the title names it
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
  // paced to real time, 60 times a second). Each key change reaches the board at a time of its
  // own, from the event's time stamp (see EventTimes), so a tap shorter than a frame is held as
  // long as it was. Escape or closing the window ends the run through the callback given to
  // on_quit (while the keyboard types into the console, Escape only turns it back to the keys).
  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(sim::Time now) override;

  // Where the keyboard goes: the board's keys, or (after F2) a line for the console input, each
  // sent line reaching the board's console at its Return's time.
  const ConsoleTyping &typing() const { return typing_; }

  // Called once when the person closes the window or presses Escape during the run.
  void on_quit(std::function<void()> callback) { on_quit_ = std::move(callback); }

  // Called at each change of a key the window hands to the board: its GPIO, whether it is now
  // held, and the simulated time it takes effect (for --record-keys).
  void on_key(std::function<void(sim::Time, unsigned, bool)> callback) {
    on_key_ = std::move(callback);
  }
  // Called with each line typed into the console, its '\n' included, and the simulated time it
  // reaches the console's input.
  void on_typed(std::function<void(sim::Time, const std::string &)> callback) {
    on_typed_ = std::move(callback);
  }

  // Escape was pressed or the window closed.
  bool quit_requested() const { return quit_; }

  // After the run: keeps showing the last picture, without keys and with "run ended" in the
  // title, until the window is closed or Escape pressed, or stop() (asked ten times a second)
  // says so; F12 still takes screenshots. Returns at once if that already happened.
  void wait_closed(const std::function<bool()> &stop = {});

  // The scale the window was opened at (after fitting the screen).
  unsigned scale() const { return layout_.scale; }

  struct Host;  // the SDL window; defined in window.cpp

 private:
  PanelWindow(sim::Board &board, const sim::Panel &panel, const WindowConfig &config,
              unsigned scale, std::unique_ptr<Host> host);
  KeySet held_now() const;
  // A key is down from the keyboard or the mouse.
  bool holding() const;
  void refresh();
  void show();
  void handle_events();
  // The key's `source` went down or up at simulated time t.
  void set_source(std::size_t key, unsigned source, bool down, sim::Time t);
  // A key of the keyboard went down or up at simulated time t.
  void key_event(std::int32_t keycode, bool down, bool repeat, sim::Time t);
  void release_keyboard(sim::Time t);
  ConsoleStrip console_strip() const;
  void request_quit();
  void screenshot();

  sim::Board &board_;
  const sim::Panel &panel_;
  WindowConfig config_;
  Layout layout_;
  std::unique_ptr<Host> host_;
  std::function<void()> on_quit_;
  std::function<void(sim::Time, unsigned, bool)> on_key_;
  std::function<void(sim::Time, const std::string &)> on_typed_;
  EventTimes event_times_;
  sim::Time next_frame_ = 0;
  std::array<unsigned, kKeyCount> sources_{};  // per key: bit 0 keyboard, bit 1 mouse
  std::optional<std::size_t> mouse_key_;
  ConsoleTyping typing_;
  unsigned screenshots_ = 0;
  bool quit_ = false;
  bool running_ = true;  // the run is on: key changes reach the board
  // What the last drawn picture was made of, to skip redrawing an unchanged one.
  // The glass changes only through bus bytes and the reset pin. (Unused where SDL2 is not built
  // in.)
  [[maybe_unused]] bool drawn_ = false;
  [[maybe_unused]] std::uint64_t drawn_bus_bytes_ = 0;
  [[maybe_unused]] bool drawn_reset_ = false;
  [[maybe_unused]] double drawn_brightness_ = -1;
  [[maybe_unused]] KeySet drawn_held_{};
  [[maybe_unused]] bool drawn_typing_ = false;
  [[maybe_unused]] std::string drawn_line_;
  std::string title_;
};

}  // namespace lcdsim
