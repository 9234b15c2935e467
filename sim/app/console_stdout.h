// The firmware's console on lcdsim's standard output, written by a thread of its own so that a
// reader that is slow, or does not read at all, never holds the board up in the firmware's
// printf.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <streambuf>
#include <thread>

namespace lcdsim {

// A stream buffer whose bytes a writer thread copies to a file descriptor, in order. Bytes wait
// in a buffer of at most kBufferBytes; a write that finds it full waits for room, but not once
// stop() is true and nothing has been written for kPatience: then what does not fit is dropped
// and counted, and so is everything from the moment the descriptor refuses a write (the reader
// closed it: EPIPE, with SIGPIPE ignored; or an error).
class ConsoleStdout : public std::streambuf {
 public:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
  static constexpr std::chrono::milliseconds kPatience{250};

  // fd stays the caller's; stop is asked from the writing threads and finish(), thread-safe.
  ConsoleStdout(int fd, std::function<bool()> stop);
  ~ConsoleStdout() override;
  ConsoleStdout(const ConsoleStdout &) = delete;
  ConsoleStdout &operator=(const ConsoleStdout &) = delete;

  // Waits until every byte is written, the descriptor refused one, or stop() is true with
  // nothing written for kPatience; what is left then is counted as unwritten. Later bytes are
  // dropped and counted. Called again, does nothing.
  void finish();
  // Bytes given that were not written, as of finish() (or now, before it).
  std::uint64_t unwritten_bytes() const;
  // The errno of the write the descriptor refused (EPIPE: the reader closed its end), or 0.
  int error() const;

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char *s, std::streamsize n) override;
  int sync() override { return 0; }  // the writer writes as soon as it can

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;  // the writer thread holds it too: it may outlive this
  std::thread writer_;
  bool finished_ = false;
};

}  // namespace lcdsim
