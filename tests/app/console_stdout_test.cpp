// The console copied to standard output by a thread of its own: every byte in order for a slow
// reader, no wait past a stop for a reader that never reads, and the end of the copy when the
// reader closes its end, with what was not written counted each time.

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "console_stdout.h"

namespace lcdsim {
namespace {

using Clock = std::chrono::steady_clock;

// A pipe, both ends closed on the way out.
struct Pipe {
  Pipe() {
    int fds[2];
    if (::pipe(fds) != 0) ADD_FAILURE() << "pipe";
    read_end = fds[0];
    write_end = fds[1];
  }
  ~Pipe() {
    close_read();
    if (write_end >= 0) ::close(write_end);
  }
  void close_read() {
    if (read_end >= 0) ::close(read_end);
    read_end = -1;
  }
  // Everything in the pipe now, without waiting.
  std::string drain() const {
    std::string got;
    const int flags = ::fcntl(read_end, F_GETFL);
    ::fcntl(read_end, F_SETFL, flags | O_NONBLOCK);
    char piece[65536];
    for (ssize_t n; (n = ::read(read_end, piece, sizeof piece)) > 0;) {
      got.append(piece, static_cast<std::size_t>(n));
    }
    ::fcntl(read_end, F_SETFL, flags);
    return got;
  }
  int read_end = -1;
  int write_end = -1;
};

std::string numbered_lines(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) text += "line " + std::to_string(i) + "\r\n";
  return text;
}

TEST(ConsoleStdout, SlowReaderGetsEveryByteInOrder) {
  Pipe pipe;
  const std::string text = numbered_lines(200'000);  // well past the pipe and the buffer
  std::future<std::string> got = std::async(std::launch::async, [&pipe] {
    std::string all;
    char piece[4096];
    for (ssize_t n; (n = ::read(pipe.read_end, piece, sizeof piece)) > 0;) {
      all.append(piece, static_cast<std::size_t>(n));
      if (all.size() % (1 << 18) < sizeof piece) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
    return all;
  });
  {
    ConsoleStdout copy(pipe.write_end, [] { return false; });
    std::ostream out(&copy);
    for (std::size_t at = 0; at < text.size(); at += 1000) out << text.substr(at, 1000);
    out.flush();
    copy.finish();
    EXPECT_EQ(copy.unwritten_bytes(), 0u);
    EXPECT_EQ(copy.error(), 0);
  }
  ::close(pipe.write_end);
  pipe.write_end = -1;
  EXPECT_EQ(got.get(), text);
}

// Nobody reads: the writes wait while the buffer is full, until the stop; then they, and the
// finish, give up at once, and what the pipe did not take is counted.
TEST(ConsoleStdout, ReaderThatNeverReadsHoldsNothingUpPastTheStop) {
  Pipe pipe;
  std::atomic<bool> stop{false};
  ConsoleStdout copy(pipe.write_end, [&stop] { return stop.load(); });
  std::ostream out(&copy);
  const std::string text = numbered_lines(400'000);  // some 5 MiB: the pipe and buffer fill
  std::thread stopper([&stop] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
  });
  out << text;
  const Clock::time_point wrote = Clock::now();
  copy.finish();
  stopper.join();
  EXPECT_LT(Clock::now() - wrote, std::chrono::seconds(1)) << "finish waited on the reader";
  const std::string taken = pipe.drain();
  EXPECT_EQ(taken, text.substr(0, taken.size())) << "what was written came in order";
  EXPECT_EQ(copy.unwritten_bytes(), text.size() - taken.size());
  EXPECT_GT(copy.unwritten_bytes(), 0u);
  EXPECT_EQ(copy.error(), 0);
}

// The reader closes its end (lcdsim | head -1): the copy ends there, without a signal.
TEST(ConsoleStdout, ClosedReaderEndsTheCopy) {
  struct sigaction ignore {
  }, before{};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &before);
  Pipe pipe;
  pipe.close_read();
  {
    ConsoleStdout copy(pipe.write_end, [] { return false; });
    std::ostream out(&copy);
    out << "first\r\n";
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    out << "second\r\n";
    copy.finish();
    EXPECT_EQ(copy.error(), EPIPE);
    EXPECT_EQ(copy.unwritten_bytes(), 15u);
  }
  ::sigaction(SIGPIPE, &before, nullptr);
}

}  // namespace
}  // namespace lcdsim
