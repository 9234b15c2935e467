// How a run on the simulated board ends. Every place in the board and the SDK where a run ends
// calls end_run(), which throws the ending as the exception of its type; sim::run() catches them,
// so the firmware unwinds without a line of its own changing.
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

using Ending = std::variant<RunEnd, RunStopped, ProgramExit, Panic>;

// Ends the run here.
[[noreturn]] void end_run(Ending ending);

}  // namespace sim
