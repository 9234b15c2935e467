#include "signals.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <utility>

#include "atomic_file.h"

namespace lcdsim {

namespace {

// Atomic rather than volatile: the run's thread reads it too. Lock-free, so the handler may set it.
std::atomic<int> g_first_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int signo) {
  int none = 0;
  if (g_first_signal.compare_exchange_strong(none, signo)) return;
  // Only async-signal-safe calls from here on.
  hostio::remove_temporaries_now();
  static const char message[] = "lcdsim: stopped at once by a second signal\n";
  ssize_t ignored = ::write(STDERR_FILENO, message, sizeof message - 1);
  (void)ignored;
  ::_exit(128 + signo);
}

}  // namespace

StopSignals::StopSignals(std::function<void()> on_stop) : on_stop_(std::move(on_stop)) {
  g_first_signal.store(0);
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  // Both handlers exclude each other, so "the second" is always well defined.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;  // writes and waits in progress carry on after the first
  ::sigaction(SIGINT, &action, &old_int_);
  ::sigaction(SIGTERM, &action, &old_term_);
}

StopSignals::~StopSignals() {
  ::sigaction(SIGINT, &old_int_, nullptr);
  ::sigaction(SIGTERM, &old_term_, nullptr);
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
