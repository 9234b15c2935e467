// The console: text the firmware prints, lost until stdio_init_all starts it, as on the board.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>

namespace sim {

class Console {
 public:
  // out: where started text goes, byte for byte (may be null: then it is only kept). notes: where
  // the board says that text was dropped (may be null). flush: flush out after every write, for
  // runs a person watches.
  Console(std::ostream *out, std::ostream *notes, bool flush = false)
      : out_(out), notes_(notes), flush_(flush) {}

  void start() { started_ = true; }
  bool started() const { return started_; }

  // Before start: dropped, with the note
  //   lcdsim: console not started: dropped "TEXT"
  // (control characters, quotes and backslashes escaped). After: passed on and kept.
  void write(std::string_view bytes);

  // Everything written since the start.
  const std::string &text() const { return text_; }
  std::uint64_t dropped_bytes() const { return dropped_; }

 private:
  std::ostream *out_;
  std::ostream *notes_;
  bool flush_;
  bool started_ = false;
  std::string text_;
  std::uint64_t dropped_ = 0;
};

// bytes as a C string literal's contents: \r \n \t \" \\ and \xHH for other control characters.
std::string escape_text(std::string_view bytes);

}  // namespace sim
