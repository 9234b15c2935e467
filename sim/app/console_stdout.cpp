#include "console_stdout.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>

namespace lcdsim {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::milliseconds kLookEvery{50};

}  // namespace

struct ConsoleStdout::Shared {
  Shared(int f, std::function<bool()> s) : fd(f), stop(std::move(s)) {}
  const int fd;
  const std::function<bool()> stop;
  std::mutex m;
  std::condition_variable changed;            // bytes queued, bytes written, the end
  std::string queue;                          // given, not yet taken by the writer
  std::uint64_t given = 0;                    // every byte handed to the buffer, dropped ones too
  std::uint64_t written = 0;                  // bytes the descriptor took
  std::uint64_t unwritten = 0;                // at finish()
  Clock::time_point progress = Clock::now();  // when bytes were last written (or the start)
  bool writing = false;                       // the writer holds bytes taken from the queue
  int error = 0;
  bool done = false;       // finish() has been: the writer ends once it has nothing to write
  bool abandoned = false;  // finish() gave up: the writer ends after its present write

  bool stopped() const { return stop && stop(); }
  // A stop, with the descriptor taking nothing for a while: waiting on it would be for ever.
  bool given_up() const { return stopped() && Clock::now() - progress >= kPatience; }

  void write_out() {
    std::unique_lock<std::mutex> lock(m);
    for (;;) {
      changed.wait(lock, [this] { return !queue.empty() || done || abandoned; });
      if (abandoned || error != 0 || queue.empty()) return;
      std::string bytes;
      bytes.swap(queue);
      writing = true;
      changed.notify_all();  // room for the writers that wait
      lock.unlock();
      std::size_t at = 0;
      int failed = 0;
      while (at < bytes.size()) {
        // A write starts only when the descriptor can take it, so that none is left blocked
        // once finish() gives up: what is counted as written is then exactly what the reader
        // can ever get.
        pollfd ready{fd, POLLOUT, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(kLookEvery.count()));
        if (polled < 0 && errno == EINTR) continue;
        if (polled == 0) {
          const std::lock_guard<std::mutex> look(m);
          if (abandoned) break;
          continue;
        }
        // A pipe takes at most PIPE_BUF bytes whole or not at all.
        const std::size_t piece = std::min<std::size_t>(bytes.size() - at, PIPE_BUF);
        const ssize_t n = ::write(fd, bytes.data() + at, piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          failed = n < 0 ? errno : EIO;
          break;
        }
        at += static_cast<std::size_t>(n);
        const std::lock_guard<std::mutex> wrote(m);
        written += static_cast<std::uint64_t>(n);
        progress = Clock::now();
        changed.notify_all();
        if (abandoned) break;
      }
      lock.lock();
      writing = false;
      error = failed;
      changed.notify_all();
    }
  }
};

ConsoleStdout::ConsoleStdout(int fd, std::function<bool()> stop)
    : shared_(std::make_shared<Shared>(fd, std::move(stop))) {
  // The stop signals' handlers run on lcdsim's own thread, not on this one: a new thread starts
  // with its creator's mask.
  sigset_t stop_signals, before;
  sigemptyset(&stop_signals);
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaddset(&stop_signals, signo);
  pthread_sigmask(SIG_BLOCK, &stop_signals, &before);
  writer_ = std::thread([shared = shared_] { shared->write_out(); });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

ConsoleStdout::~ConsoleStdout() {
  finish();
}

void ConsoleStdout::finish() {
  if (finished_) return;
  finished_ = true;
  Shared &s = *shared_;
  std::unique_lock<std::mutex> lock(s.m);
  s.done = true;
  s.changed.notify_all();
  while ((!s.queue.empty() || s.writing) && s.error == 0) {
    if (s.given_up()) {
      s.abandoned = true;
      break;
    }
    s.changed.wait_for(lock, kLookEvery);
  }
  // The writer stops at its next look (it never waits in a write it started); one stuck all the
  // same (a terminal held by flow control) is left to it below.
  const Clock::time_point asked = Clock::now();
  while (s.writing && Clock::now() - asked < 4 * kLookEvery) {
    s.changed.wait_for(lock, kLookEvery);
  }
  s.unwritten = s.given - s.written;
  s.changed.notify_all();
  const bool blocked = s.writing;
  lock.unlock();
  // A writer still inside a write that nobody reads is left to it: it holds what it needs.
  if (blocked) {
    writer_.detach();
  } else {
    writer_.join();
  }
}

std::uint64_t ConsoleStdout::unwritten_bytes() const {
  const std::lock_guard<std::mutex> lock(shared_->m);
  return finished_ ? shared_->unwritten : shared_->given - shared_->written;
}

int ConsoleStdout::error() const {
  const std::lock_guard<std::mutex> lock(shared_->m);
  return shared_->error;
}

ConsoleStdout::int_type ConsoleStdout::overflow(int_type c) {
  if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
  const char ch = traits_type::to_char_type(c);
  xsputn(&ch, 1);
  return c;
}

std::streamsize ConsoleStdout::xsputn(const char *bytes, std::streamsize count) {
  const auto n = static_cast<std::size_t>(count);
  Shared &s = *shared_;
  std::unique_lock<std::mutex> lock(s.m);
  s.given += n;
  // A write larger than the buffer goes in whole once it is empty.
  while (!s.done && s.error == 0 && !s.queue.empty() && s.queue.size() + n > kBufferBytes) {
    if (s.given_up()) return count;  // dropped: counted in given, never written
    s.changed.wait_for(lock, kLookEvery);
  }
  if (s.done || s.error != 0) return count;
  s.queue.append(bytes, n);
  s.changed.notify_all();
  return count;
}

}  // namespace lcdsim
