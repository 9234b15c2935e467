// --console-pty: the console on a pseudo-terminal too, so a serial terminal program (screen,
// minicom, picocom, tio) attaches to it as to the board's USB serial port.
#pragma once

#include <memory>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

#include "board/board.h"

namespace lcdsim {

class ConsolePty {
 public:
  // Opens a pseudo-terminal in raw mode (bytes pass unchanged, as over USB serial). Null with a
  // one-line "lcdsim: ..." in *error when the system has none to give.
  static std::unique_ptr<ConsolePty> open(std::string *error);
  ~ConsolePty();
  ConsolePty(const ConsolePty &) = delete;
  ConsolePty &operator=(const ConsolePty &) = delete;

  // The terminal's path, e.g. /dev/pts/3.
  const std::string &path() const { return path_; }

  // Passes bytes to the terminal. Never blocks: with nobody reading, the terminal keeps what
  // fits in its buffer and the rest is dropped (and counted).
  void write(std::string_view bytes);
  std::uint64_t dropped_bytes() const { return dropped_; }
  // What the terminal program has typed since the last call, without waiting.
  std::string read_available();

 private:
  ConsolePty(int master, int slave, std::string path)
      : master_(master), slave_(slave), path_(std::move(path)) {}
  int master_;
  int slave_;  // held open so that the terminal keeps its settings and its text between readers
  std::string path_;
  std::uint64_t dropped_ = 0;
};

// Hands what is typed on the terminal to the board's console input, looking every kPollNs of
// simulated time (often enough for typing, rarely enough to cost nothing).
class PtyInput {
 public:
  static constexpr sim::Time kPollNs = 10'000'000;
  PtyInput(sim::Board &board, ConsolePty &pty) : board_(board), pty_(pty) { schedule(); }

 private:
  void schedule() {
    board_.call_at(board_.now() + kPollNs, [this] {
      const std::string typed = pty_.read_available();
      if (!typed.empty()) board_.console().receive_at(board_.now(), typed);
      schedule();
    });
  }
  sim::Board &board_;
  ConsolePty &pty_;
};

// A stream buffer that passes every byte at once to `out` and to `pty` (unbuffered, so the
// terminal sees text as the firmware prints it).
class TeeToPty : public std::streambuf {
 public:
  TeeToPty(std::ostream &out, ConsolePty &pty) : out_(out), pty_(pty) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char *s, std::streamsize n) override;
  int sync() override;

 private:
  std::ostream &out_;
  ConsolePty &pty_;
};

}  // namespace lcdsim
