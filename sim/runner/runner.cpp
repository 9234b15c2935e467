#include "runner/runner.h"

#include <pthread.h>
#include <signal.h>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

#include "board/handover.h"
#include "runner/faults.h"

namespace sim {

namespace {

// How often the watchdog looks, and how long a firmware asked to stop has to reach an SDK call
// (where the run ends) before it is left where it is.
constexpr std::chrono::milliseconds kWatchEvery{50};
constexpr std::chrono::milliseconds kStopGrace{200};

// A run's firmware thread stays parked until the process ends, holding the stack it touched.
// Firmware written for the board needs a few KiB of it; the rest is for the simulator's own
// calls under the firmware's (observers: the panel, the outputs, the window).
constexpr std::size_t kFirmwareStackBytes = std::size_t{2} << 20;

// The stop signals blocked on the calling thread for its lifetime.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop_signals, signo);
    pthread_sigmask(SIG_BLOCK, &stop_signals, &before_);
  }
  ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  StopSignalsBlocked(const StopSignalsBlocked &) = delete;
  StopSignalsBlocked &operator=(const StopSignalsBlocked &) = delete;

 private:
  sigset_t before_;
};

// What the firmware's thread and the runner share; the thread may outlive the run.
struct FirmwareRun {
  explicit FirmwareRun(std::function<bool()> stop_requested)
      : handover(std::move(stop_requested)) {}
  Handover handover;
  FaultRecord fault;
};

struct FirmwareStart {
  std::shared_ptr<FirmwareRun> run;
  int (*entry)();
};

// The firmware's thread. An ending inside an SDK call parks it there, and so does a fault; an
// entry that returns (or that an exception leaves) hands the board back through the hand-over
// before anything else, and the thread ends.
void *firmware_thread(void *arg) {
  const std::unique_ptr<FirmwareStart> start(static_cast<FirmwareStart *>(arg));
  Handover &handover = start->run->handover;
  const FirmwareFaults faults(start->run->fault);
  Handover::bind(&handover);
  try {
    handover.finish(start->entry());
  } catch (const std::bad_alloc &) {
    handover.finish(std::current_exception());
  } catch (...) {
    handover.end(Crashed{Handover::uncaught(std::current_exception(), "main")});
  }
  return nullptr;
}

void start_firmware(std::shared_ptr<FirmwareRun> run, int (*entry)()) {
  auto start = std::make_unique<FirmwareStart>(FirmwareStart{std::move(run), entry});
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kFirmwareStackBytes);
  pthread_t thread;
  int error = 0;
  {
    // The firmware's thread takes none of the stop signals: their handlers then run on this
    // thread only, one after another, so "the first" and "the second" signal stay well defined
    // (two threads could otherwise each run a handler at once). A new thread starts with its
    // creator's mask, so the mask is set around its start.
    const StopSignalsBlocked blocked;
    error = pthread_create(&thread, &attr, firmware_thread, start.get());
  }
  pthread_attr_destroy(&attr);
  if (error != 0) throw std::system_error(error, std::generic_category(), "sim::run: thread");
  start.release();  // the thread's now
}

// Waits for the run to end on the firmware's side. Meanwhile sees a fault that parked the
// firmware's thread, and gives up on a firmware that has run its own code for stall_after without
// an SDK call, or kStopGrace after a stop was asked for: returns how, once the hand-over has
// abandoned it.
std::optional<RunResult::End> watch(FirmwareRun &run, const RunControl &control) {
  using WatchClock = std::chrono::steady_clock;
  Handover &handover = run.handover;
  std::uint64_t last = handover.state();
  WatchClock::time_point since = WatchClock::now();
  std::optional<WatchClock::time_point> stop_seen;
  while (!handover.wait_ended(kWatchEvery)) {
    // The faulting thread is parked in its handler for good: the board is this thread's.
    if (run.fault.signo() != 0) return RunResult::End::Crashed;
    const WatchClock::time_point now = WatchClock::now();
    const std::uint64_t state = handover.state();
    if (state != last) {
      last = state;
      since = now;
    }
    if (!stop_seen && handover.stop_requested()) stop_seen = now;
    if (!Handover::in_firmware(state)) continue;  // inside the board: it comes back
    const bool stalled = now - since >= control.stall_after;
    const bool stopped = stop_seen && now - *stop_seen >= kStopGrace;
    if ((stalled || stopped) && handover.abandon(state)) {
      return stopped ? RunResult::End::Stopped : RunResult::End::Stalled;
    }
  }
  return std::nullopt;
}

RunResult result_of(const Ending &ending) {
  RunResult result;
  if (const auto *e = std::get_if<ProgramExit>(&ending)) {
    result.end = RunResult::End::Exit;
    result.status = e->status;
  } else if (const auto *p = std::get_if<Panic>(&ending)) {
    result.end = RunResult::End::Panic;
    result.message = p->message;
  } else if (const auto *c = std::get_if<Crashed>(&ending)) {
    result.end = RunResult::End::Crashed;
    result.message = c->what;
  } else if (std::holds_alternative<RunStopped>(ending)) {
    result.end = RunResult::End::Stopped;
  } else {
    result.end = RunResult::End::Deadline;
  }
  return result;
}

}  // namespace

RunResult run(Board &board, int (*entry)(), const RunControl &control) {
  auto firmware = std::make_shared<FirmwareRun>(control.stop_requested);
  board.set_stop_check(control.stop_requested);
  try {
    start_firmware(firmware, entry);
  } catch (...) {
    board.set_stop_check(nullptr);
    throw;
  }
  const std::optional<RunResult::End> gave_up = watch(*firmware, control);
  // The board is this thread's from here on.
  board.set_stop_check(nullptr);
  if (gave_up == RunResult::End::Crashed) {
    RunResult result;
    result.end = RunResult::End::Crashed;
    result.message = firmware->fault.describe();
    result.at = board.now();
    // Bytes fed to a bus before the fault are told, unless it came inside the board's own code,
    // which it may have left half done.
    if (Handover::in_firmware(firmware->handover.state())) board.flush_feeds();
    return result;
  }
  if (gave_up) {
    board.keep_heap_for_ever();
    RunResult result;
    result.end = *gave_up;
    result.at = board.now();
    return result;
  }
  const Handover &handover = firmware->handover;
  if (handover.error()) std::rethrow_exception(handover.error());
  RunResult result = result_of(handover.ending());
  result.at = board.now();
  board.flush_feeds();
  return result;
}

}  // namespace sim
