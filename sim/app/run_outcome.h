// How a run ended, in one place: the board's own ends (deadline, exit, panic) and the reasons
// lcdsim stops a run early. A new reason is a new enumerator with its report name.
#pragma once

#include <optional>
#include <string>

#include "board/board.h"

namespace lcdsim {

enum class EndReason {
  Until,            // --until reached
  Exit,             // the firmware returned from main or called exit
  Panic,            // the firmware stopped with a panic
  WindowClosed,     // the window was closed (or Escape pressed)
  FailText,         // the console showed a --fail-text
  Signal,           // lcdsim was asked to stop (SIGINT, SIGTERM)
  OutOfHostMemory,  // an allocation of lcdsim's own failed during the run
};

// The name report.json's "end" gives the reason.
inline const char *end_name(EndReason reason) {
  switch (reason) {
    case EndReason::Until:
      return "until";
    case EndReason::Exit:
      return "exit";
    case EndReason::Panic:
      return "panic";
    case EndReason::WindowClosed:
      return "window-closed";
    case EndReason::FailText:
      return "fail-text";
    case EndReason::Signal:
      return "signal";
    case EndReason::OutOfHostMemory:
      return "out-of-host-memory";
  }
  return "until";
}

// Ends a run early for a reason: the board's deadline moves to now, so the run stops at the next
// call that moves time. The first reason given is the one kept.
class RunStopper {
 public:
  explicit RunStopper(sim::Board &board) : board_(board) {}

  void stop(EndReason reason) {
    if (reason_) return;
    reason_ = reason;
    board_.set_deadline(board_.now());
  }

  // The reason the run ended, given how sim::run said it ended: a deadline is --until unless a
  // stop() brought it forward.
  EndReason reason(const sim::RunResult &result) const {
    switch (result.end) {
      case sim::RunResult::End::Exit:
        return EndReason::Exit;
      case sim::RunResult::End::Panic:
        return EndReason::Panic;
      case sim::RunResult::End::Deadline:
        break;
    }
    return reason_.value_or(EndReason::Until);
  }

 private:
  sim::Board &board_;
  std::optional<EndReason> reason_;
};

}  // namespace lcdsim
