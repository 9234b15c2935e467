// How a run ended, in one place: the board's own ends (deadline, exit, panic) and the reasons
// lcdsim stops a run early, and the exit code each outcome gives. A new reason is a new
// enumerator with its report name and its row in exit_code().
#pragma once

#include <optional>
#include <string>

#include "board/board.h"
#include "runner/runner.h"

namespace lcdsim {

enum class EndReason {
  Until,            // --until reached
  Exit,             // the firmware returned from main or called exit
  Panic,            // the firmware stopped with a panic
  Crashed,          // the firmware crashed: a fault, abort(), an exception it did not catch
  Stalled,          // the firmware ran on without calling the SDK: nothing could move time
  WindowClosed,     // the window was closed (or Escape pressed)
  FailText,         // the console showed a --fail-text
  Signal,           // lcdsim was asked to stop (SIGINT, SIGTERM)
  WriteFailed,      // an output could not be written: the run stopped at the first failure
  OutOfHostMemory,  // an allocation of lcdsim's own failed during the run
};

// The name report.json's "end" gives the reason.
const char *end_name(EndReason reason);

// Everything the exit code depends on, known once the outputs are written.
struct Outcome {
  EndReason end = EndReason::Until;
  int firmware_status = 0;     // the firmware's exit status when end is Exit
  int signal = 0;              // the signal's number when end is Signal
  std::string panic;           // the panic's text when end is Panic
  std::string crash;           // what crashed and where, when end is Crashed
  bool checks_failed = false;  // a --fail-text, --expect-text, --expect-png or script expect
  bool output_failed = false;  // an output could not be written (at any point)
};

inline constexpr int kExitFailed = 1;  // the firmware failed or stalled, or a check failed
inline constexpr int kExitUsage = 2;   // options, inputs, outputs or the host itself

// 2 when an output failed or the host ran out of memory (whatever else happened, the outputs
// cannot be trusted); otherwise 128 + N when signal N ended the run; otherwise 1 for a panic, a
// crash, a stall, a non-zero exit status or a failed check; otherwise 0.
int exit_code(const Outcome &outcome);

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
      case sim::RunResult::End::Crashed:
        return EndReason::Crashed;
      case sim::RunResult::End::Stalled:
        return EndReason::Stalled;
      case sim::RunResult::End::Stopped:
        return EndReason::Signal;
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
