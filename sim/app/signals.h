// Ctrl-C and SIGTERM during a run: the first ends the run at its next step of simulated time so
// that every output is still written whole; a second ends lcdsim at once.
#pragma once

#include <csignal>
#include <functional>
#include <string>

#include "board/observer.h"

namespace lcdsim {

// Handles SIGINT and SIGTERM, and ignores SIGPIPE, for its lifetime (the previous handlers come
// back afterwards, unless to_exit: lcdsim's own process keeps them until it exits, so that no
// signal kills it by the default action after its report said otherwise). The first signal is
// recorded; at the board's next report of time on_stop is called (once), so that the run ends there
// (lcdsim: through RunStopper). A second signal removes every temporary output file, and the report
// (see writing_report) unless it gives the code the process now exits with, and exits with
// 128 + its number at once, leaving only files that were complete before. One instance at a
// time.
class StopSignals : public sim::BoardObserver {
 public:
  explicit StopSignals(std::function<void()> on_stop, bool to_exit = false);
  ~StopSignals() override;
  StopSignals(const StopSignals &) = delete;
  StopSignals &operator=(const StopSignals &) = delete;

  sim::Interests interests() const override {
    sim::Interests wanted;
    wanted.time = true;  // the next report of time is where the run stops
    return wanted;
  }
  void on_time(sim::Time now) override;

  // 0, or the number of the first signal received.
  int signal() const;
  // The run's report is about to be written at path, saying the process exits with exit_code:
  // from now on a second signal that exits with another code removes it.
  void writing_report(const std::string &path, int exit_code);
  // Whether the first signal came while the run was still going (and so ended it).
  bool ended_run() const { return ended_run_; }

 private:
  std::function<void()> on_stop_;
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
  bool to_exit_;
  struct sigaction old_pipe_ {};
  bool ended_run_ = false;
};

// "SIGINT", "SIGTERM" or "signal N", for messages.
const char *signal_name(int signo);

}  // namespace lcdsim
