// The console: text the firmware prints, lost until stdio_init_all starts it, as on the board.
// The SDK's stdio turns each "\n" not already after a "\r" into "\r\n" on its way out (its
// PICO_STDIO_DEFAULT_CRLF); print() does the same, write() passes bytes as they are (the _raw
// calls).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>

#include "board/clock.h"

namespace sim {

class Console {
 public:
  // out: where started text goes, byte for byte (may be null: then it is only kept). dropped:
  // told of each write made before the start, with its bytes (may be empty). flush: flush out
  // after every write, for runs a person watches.
  // keep: how much of the text is kept for text() (half from the start, half from the end), so
  // that a long run's console does not grow in memory; everything still goes to out.
  static constexpr std::size_t kDefaultKeep = 512 * 1024;
  using Dropped = std::function<void(std::string_view bytes)>;
  Console(std::ostream *out, Dropped dropped, bool flush = false, std::size_t keep = kDefaultKeep)
      : out_(out),
        dropped_text_(std::move(dropped)),
        flush_(flush),
        head_limit_(keep - keep / 2),
        tail_limit_(keep / 2) {}

  void start() { started_ = true; }
  bool started() const { return started_; }

  // Before start: dropped, and `dropped` told. After: passed on and kept, as they are.
  void write(std::string_view bytes);
  // What printf, puts and putchar print: as write(), but while translation is on (the default)
  // each "\n" not after a "\r" goes out as "\r\n". Whether the "\n" follows a "\r" is known
  // across calls, as the SDK keeps it: the last byte printed this way is remembered (raw writes
  // and dropped text leave it as it was). Text dropped before the start is told as printed.
  void print(std::string_view text);
  // stdio_set_translate_crlf: turning translation on forgets the last byte printed, as the SDK
  // does.
  void set_translate_crlf(bool on) {
    if (on && !crlf_) last_cr_ = false;
    crlf_ = on;
  }
  bool translates_crlf() const { return crlf_; }
  // Flushes out (stdio_flush).
  void flush() {
    if (out_ != nullptr) out_->flush();
  }

  // Everything written since the start, if that fits in `keep` bytes; otherwise its start and
  // its end, with omitted_bytes() left out between them.
  std::string text() const;
  std::uint64_t omitted_bytes() const;
  // Bytes written since the start, kept or not.
  std::uint64_t total_bytes() const { return head_.size() + omitted_ + tail_.size(); }
  // The kept text from byte `pos` of everything written on (what is kept of it).
  std::string since(std::uint64_t pos) const;
  std::uint64_t dropped_bytes() const { return dropped_; }

  // Input: bytes typed into the board's serial port, reaching it at time t. Those that arrive
  // before stdio_init_all wait for it, as a terminal's wait for the port to open.
  void receive_at(Time t, std::string_view bytes);
  // The first byte that has arrived by `now` (0-255), once started; -1 when there is none.
  int take(Time now);
  // When the next byte not yet taken arrives (it may have already); kNever when none is coming.
  Time next_input() const { return input_.empty() ? kNever : input_.front().t; }

 private:
  struct Input {
    Time t;
    std::string bytes;
    std::size_t taken = 0;
  };

  void drop(std::string_view bytes);
  void keep(std::string_view bytes);
  void finish_write() {
    if (out_ != nullptr && flush_) out_->flush();
  }

  std::ostream *out_;
  Dropped dropped_text_;
  bool flush_;
  bool started_ = false;
  bool crlf_ = true;      // "\n" goes out as "\r\n"
  bool last_cr_ = false;  // the last byte print() passed on was a '\r'

  std::size_t head_limit_;
  std::size_t tail_limit_;
  std::string head_;  // the first head_limit_ bytes
  std::string tail_;  // the bytes after them, of which the last tail_limit_ count
  std::uint64_t omitted_ = 0;
  std::uint64_t dropped_ = 0;
  std::deque<Input> input_;  // in time order
};

// bytes as a C string literal's contents: \r \n \t \" \\ and \xHH for other control characters.
std::string escape_text(std::string_view bytes);

}  // namespace sim
