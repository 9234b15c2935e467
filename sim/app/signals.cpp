#include "signals.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>

#include "atomic_file.h"

namespace lcdsim {

namespace {

// Atomic rather than volatile: the run's thread reads it too. Lock-free, so the handler may set it.
std::atomic<int> g_first_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The report written or being written, and the exit code it gives (-1: none yet). A second
// signal exits with its own code: a report that says another is removed with the temporaries.
char g_report_path[4096];
std::atomic<int> g_report_code{-1};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int signo) {
  int none = 0;
  if (g_first_signal.compare_exchange_strong(none, signo)) return;
  // Only async-signal-safe calls from here on. The temporaries first: a report being renamed
  // into place on another thread is then either gone or in place, and removed below.
  hostio::remove_temporaries_now();
  const int reported = g_report_code.load();
  if (reported >= 0 && reported != 128 + signo) ::unlink(g_report_path);
  static const char message[] = "lcdsim: stopped at once by a second signal\n";
  ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
  (void)ignored;
  ::_exit(128 + signo);
}

}  // namespace

StopSignals::StopSignals(std::function<void()> on_stop, bool to_exit)
    : on_stop_(std::move(on_stop)), to_exit_(to_exit) {
  g_first_signal.store(0);
  g_report_code.store(-1);
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Both handlers exclude each other, so "the second" is always well defined.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;  // writes and waits in progress carry on after the first
  ::sigaction(SIGINT, &action, &old_int_);
  ::sigaction(SIGTERM, &action, &old_term_);
  // A reader that closes its end (lcdsim | head -1) ends what is written to it (EPIPE), not
  // lcdsim.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, &old_pipe_);
}

StopSignals::~StopSignals() {
  if (to_exit_) return;
  ::sigaction(SIGINT, &old_int_, nullptr);
  ::sigaction(SIGTERM, &old_term_, nullptr);
  ::sigaction(SIGPIPE, &old_pipe_, nullptr);
  g_report_code.store(-1);
}

void StopSignals::writing_report(const std::string &path, int exit_code) {
  g_report_code.store(-1);
  if (path.size() >= sizeof g_report_path) return;  // no such file can be written
  std::memcpy(g_report_path, path.c_str(), path.size() + 1);
  g_report_code.store(exit_code);
}

void StopSignals::on_time(sim::Time) {
  if (g_first_signal.load() != 0 && !ended_run_) {
    ended_run_ = true;
    on_stop_();
  }
}

int StopSignals::signal() const {
  return g_first_signal.load();
}

const char *signal_name(int signo) {
  switch (signo) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "a signal";
  }
}

}  // namespace lcdsim
