// Runs firmware on the simulated board: the firmware on a thread of its own, handing over to the
// board at each SDK call (board/handover.h), and the calling thread watching it meanwhile for a
// stall or a stop asked for from outside.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "board/board.h"

namespace sim {

// How a run ended.
struct RunResult {
  enum class End {
    Deadline,
    Exit,
    Panic,
    Stalled,  // the firmware ran on for RunControl::stall_after without an SDK call
    Stopped,  // RunControl::stop_requested said so
    Crashed,  // a fault or an uncaught exception on the firmware's thread (runner/faults.h)
  };
  End end = End::Deadline;
  int status = 0;       // the exit status (End::Exit)
  std::string message;  // the panic text (End::Panic), what crashed and where (End::Crashed)
  Time at = 0;          // simulated time at the end
};

// What a run is watched for from outside.
struct RunControl {
  // Real time the firmware may run its own code without an SDK call before the run ends as
  // stalled. Nothing inside the firmware can move simulated time then.
  std::chrono::milliseconds stall_after{3000};
  // Thread-safe; asked at each SDK call, while pacing sleeps and by the watchdog at least ten
  // times a second. True ends the run (End::Stopped) within a second of real time. May be empty.
  std::function<bool()> stop_requested;
};

// Runs entry on board (the active one) on a thread of its own until it returns (that is exit
// with its result), calls exit, panics, reaches the deadline, stalls or is stopped; the calling
// thread watches it meanwhile. Only one of the two runs at a time: the board and its observers
// run on the firmware's thread, inside its SDK calls, until the run ends; then the board is the
// calling thread's again. A run that ends inside an SDK call (the deadline, a stop, a panic, exit,
// also from a callback) leaves the firmware's thread parked in that call for good, its frames
// never unwound. A stalled firmware's thread is left parked or spinning: its next SDK call never
// returns, and nothing it can reach is freed (see Board::keep_heap_for_ever). A fault on the
// firmware's thread, or an exception that leaves its entry or a callback, ends the run as
// crashed, the thread parked where it was; a host allocation failing (std::bad_alloc) is passed
// on to the caller.
RunResult run(Board &board, int (*entry)(), const RunControl &control = {});

}  // namespace sim
