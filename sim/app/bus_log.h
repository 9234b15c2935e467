// --bus-log: the display bus as a person reads it, one line per event in time order: each
// command with its name and decoded parameters, each pixel stream with its window and size, the
// protocol checker's warnings where they happened, reset pulses and backlight changes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "board/board.h"
#include "panel/panel.h"

namespace lcdsim {

// The command's name and parameters, e.g. "0x2A CASET  columns 0-239" or
// "0x3A COLMOD  0x05: 16 bits per pixel (RGB565)"; unknown codes give their bytes in hex.
std::string describe_command(const sim::CommandRecord &command);

// Logs the reset pin's edges and the backlight's levels from the board, the commands and pixel
// streams the panel reports (add it to the panel's listeners too) and the panel's warnings. Lines
// go out as soon as nothing later can come before them, so the log is not held in memory.
class BusLog : public sim::BoardObserver, public sim::PanelListener {
 public:
  // out takes the log's text in pieces, in order; it returns false once it cannot write.
  BusLog(const sim::Board &board, const sim::Panel &panel,
         std::function<bool(std::string_view)> out)
      : board_(board), panel_(panel), out_(std::move(out)) {}
  sim::Interests interests() const override;
  void on_pin_level(sim::Time t, unsigned pin, bool level) override;
  void on_pwm_level(sim::Time t, unsigned slice, unsigned channel, std::uint16_t level) override;
  void on_command(const sim::CommandRecord &command) override;
  void on_stream(const sim::PixelStream &stream) override;

  // Ends the log with the run's end at t (how it ended: "until", "panic", ...) as its last line,
  // and writes what is left. A command or pixel stream still open (a run cut at its deadline
  // leaves the panel unfinished) is logged as it stands, the stream said to be still open. Call
  // it after the panel's finish(), if that is called. False if out failed at any point.
  bool finish(sim::Time t, const std::string &how);

 private:
  struct Line {
    sim::Time t;
    int order;  // among lines at the same time: reset, backlight, command, stream, warning, end
    std::string text;
  };
  void add(sim::Time t, int order, std::string text);
  void take_warnings();
  // Writes, in order, the lines before `before`; the rest wait.
  void flush(sim::Time before);
  void write(const std::string &text, bool now);

  const sim::Board &board_;
  const sim::Panel &panel_;
  std::function<bool(std::string_view)> out_;
  std::vector<Line> pending_;  // in the order told: lines at the same time keep it
  std::size_t warnings_taken_ = 0;
  std::optional<sim::Time> memory_write_;  // a 0x2C told whose pixel stream is not yet told
  sim::Time latest_ = 0;                   // the latest time of any line
  std::string buffer_;
  bool failed_ = false;
  bool have_backlight_ = false;
  std::uint16_t backlight_ = 0;
};

}  // namespace lcdsim
