// How a run on the simulated board ends. These are thrown from inside the SDK calls the firmware
// makes and caught by sim::run(), so the firmware unwinds without a line of its own changing.
#pragma once

#include <string>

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

}  // namespace sim
