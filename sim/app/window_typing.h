// Where the window's keyboard goes: to the board's twelve keys, or into a line for the firmware's
// console input, typed as at a terminal and sent whole with Return. Display-free, so the tests
// drive it with key codes and text as SDL gives them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace lcdsim {

class ConsoleTyping {
 public:
  enum class Mode { Keys, Console };

  // The most a line holds before its newline, in bytes, as a terminal's line buffer does (4096
  // with the newline); what is typed past it is dropped.
  static constexpr std::size_t kMaxLine = 4095;

  // A host key went down (an SDL key code; repeat: it is the key's auto-repeat). F2 switches
  // between the modes (not on a repeat). In console mode Escape switches back too, Backspace
  // takes the line's last character off, and Return or keypad Enter sends the line with its
  // newline (repeating, as a held Return does at a terminal). Returns whether the key did one of
  // these; every other key is left to the window (in console mode it presses no board key: its
  // characters come through text()). The line stays when the mode switches back, for the next
  // time.
  bool key_down(std::int32_t keycode, bool repeat = false);

  // Characters typed, as the keyboard's layout and shift make them (SDL's text input, UTF-8):
  // added to the line in console mode, ignored in keys mode. Control characters are dropped.
  void text(std::string_view utf8);

  // Back to the keys with an empty line and nothing to send (the run has ended).
  void reset();

  Mode mode() const { return mode_; }
  bool typing() const { return mode_ == Mode::Console; }
  // The line typed so far, not yet sent.
  const std::string &line() const { return line_; }
  // The lines sent since the last call, each with its newline, in order; clears them.
  std::string take_sent();

 private:
  Mode mode_ = Mode::Keys;
  std::string line_;
  std::string sent_;
};

}  // namespace lcdsim
