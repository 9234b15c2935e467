// --bus-log: the display bus as a person reads it, one line per event in time order: each
// command with its name and decoded parameters, each pixel stream with its window and size, the
// protocol checker's warnings where they happened, reset pulses and backlight changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "panel/panel.h"

namespace lcdsim {

// The command's name and parameters, e.g. "0x2A CASET  columns 0-239" or
// "0x3A COLMOD  0x05: 16 bits per pixel (RGB565)"; unknown codes give their bytes in hex.
std::string describe_command(const sim::CommandRecord &command);

// Keeps the reset pin's edges and the backlight's levels from the board, and the commands and
// pixel streams the panel reports (add it to the panel's listeners too); the warnings are the
// panel's.
class BusLog : public sim::BoardObserver, public sim::PanelListener {
 public:
  explicit BusLog(const sim::Board &board) : board_(board) {}
  sim::Interests interests() const override;
  void on_pin_level(sim::Time t, unsigned pin, bool level) override;
  void on_pwm_level(sim::Time t, unsigned slice, unsigned channel, std::uint16_t level) override;
  void on_command(const sim::CommandRecord &command) override;
  void on_stream(const sim::PixelStream &stream) override;

  // Marks the end of the run at t (how it ended: "until", "panic", ...) as the log's last line,
  // so a log that stops inside a pixel stream says why.
  void finish(sim::Time t, const std::string &how);

  // The whole log, each line "SECONDS  TEXT\n" with SECONDS to the nanosecond.
  std::string text(const sim::Panel &panel) const;

 private:
  struct Line {
    sim::Time t;
    int order;  // among lines at the same time: reset, backlight, command, stream, warning, end
    std::string text;
  };
  const sim::Board &board_;
  std::vector<Line> own_;  // every line but the warnings
  bool have_backlight_ = false;
  std::uint16_t backlight_ = 0;
};

}  // namespace lcdsim
