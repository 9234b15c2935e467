// How a run on the simulated board ends. Every place in the board and the SDK where a run ends
// calls end_run(). On a runner's firmware thread (see board/handover.h) the run ends there: the
// thread hands the board and the ending over to the runner and is parked inside the SDK call for
// good, so that no line of the firmware runs again and nothing of it unwinds (a noexcept loop or
// a catch (...) around a call cannot keep the run going). Elsewhere (tests that call the board
// directly) the ending is thrown as the exception of its type.
#pragma once

#include <string>
#include <variant>

namespace sim {

// Simulated time reached the board's deadline.
struct RunEnd {};

// A stop was asked for from outside the run (lcdsim: a signal).
struct RunStopped {};

// The firmware called exit(status), or its entry function returned status.
struct ProgramExit {
  int status = 0;
};

// The program stopped as the SDK stops it on the board ("Out of memory"), or it asked the board
// for something that does not exist (a pin number past 29, a bus used before its set-up).
struct Panic {
  std::string message;
};

// The firmware crashed: a fault (a bad address, a stack overflow, abort) or an exception that no
// code of its own caught. `what` says what and where, in one line.
struct Crashed {
  std::string what;
};

// The chip reset itself (the watchdog: watchdog_reboot, or its counter reaching 0 while
// enabled). The run ends there, as lcdsim's "end": "reset": a reboot is not run as a new boot.
// cause says what reset it ("the watchdog was triggered (CTRL.TRIGGER)").
struct ChipReset {
  std::string cause;
};

using Ending = std::variant<RunEnd, RunStopped, ProgramExit, Panic, Crashed, ChipReset>;

// Ends the run here: parks the calling firmware thread for good once its runner has the ending
// (the first ending of a run is the one kept), or throws it on a thread that runs no firmware.
[[noreturn]] void end_run(Ending ending);

}  // namespace sim
