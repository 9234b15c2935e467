#include "run_outcome.h"

namespace lcdsim {

const char *end_name(EndReason reason) {
  switch (reason) {
    case EndReason::Until:
      return "until";
    case EndReason::Exit:
      return "exit";
    case EndReason::Panic:
      return "panic";
    case EndReason::Crashed:
      return "crashed";
    case EndReason::Stalled:
      return "stalled";
    case EndReason::WindowClosed:
      return "window-closed";
    case EndReason::FailText:
      return "fail-text";
    case EndReason::Signal:
      return "signal";
    case EndReason::WriteFailed:
      return "write-failed";
    case EndReason::OutOfHostMemory:
      return "out-of-host-memory";
  }
  return "until";
}

int exit_code(const Outcome &o) {
  if (o.output_failed || o.end == EndReason::OutOfHostMemory || o.end == EndReason::WriteFailed) {
    return kExitUsage;
  }
  if (o.end == EndReason::Signal) return 128 + o.signal;
  const bool firmware_failed = o.end == EndReason::Panic || o.end == EndReason::Crashed ||
                               o.end == EndReason::Stalled ||
                               (o.end == EndReason::Exit && o.firmware_status != 0);
  if (firmware_failed || o.checks_failed) return kExitFailed;
  return 0;
}

}  // namespace lcdsim
