#include "runner/runner.h"

#include <pthread.h>
#include <signal.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "board/handover.h"

namespace sim {

namespace {

// The firmware's run, on its own thread.
RunResult run_entry(Board &board, int (*entry)()) {
  RunResult result;
  try {
    result.status = entry();
    result.end = RunResult::End::Exit;
  } catch (const ProgramExit &e) {
    result.end = RunResult::End::Exit;
    result.status = e.status;
  } catch (const Panic &p) {
    result.end = RunResult::End::Panic;
    result.message = p.message;
  } catch (const RunEnd &) {
    result.end = RunResult::End::Deadline;
  } catch (const RunStopped &) {
    result.end = RunResult::End::Stopped;
  }
  result.at = board.now();
  board.flush_feeds();
  return result;
}

// How often the watchdog looks, and how long a firmware asked to stop has to reach an SDK call
// (where it unwinds) before it is left where it is.
constexpr std::chrono::milliseconds kWatchEvery{50};
constexpr std::chrono::milliseconds kStopGrace{200};

}  // namespace

RunResult run(Board &board, int (*entry)(), const RunControl &control) {
  struct Outcome {
    std::mutex m;
    std::condition_variable done_cv;
    bool done = false;
    RunResult result;
    std::exception_ptr error;
  };
  // Shared with the firmware's thread, which may outlive this call.
  auto outcome = std::make_shared<Outcome>();
  auto handover = std::make_shared<Handover>(control.stop_requested);
  board.set_stop_check(control.stop_requested);
  // The firmware's thread takes none of the stop signals: their handlers then run on this
  // thread only, one after another, so "the first" and "the second" signal stay well defined
  // (two threads could otherwise each run a handler at once). A new thread starts with its
  // creator's mask, so the mask is set around its start.
  sigset_t stop_signals, before;
  sigemptyset(&stop_signals);
  for (int signo : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stop_signals, signo);
  pthread_sigmask(SIG_BLOCK, &stop_signals, &before);
  std::thread firmware([outcome, handover, &board, entry] {
    Handover::bind(handover.get());
    RunResult result;
    std::exception_ptr error;
    try {
      result = run_entry(board, entry);
    } catch (...) {
      error = std::current_exception();
    }
    handover->finish();  // parks here if the watchdog gave up on it meanwhile
    const std::lock_guard<std::mutex> lock(outcome->m);
    outcome->result = result;
    outcome->error = error;
    outcome->done = true;
    outcome->done_cv.notify_all();
  });
  pthread_sigmask(SIG_SETMASK, &before, nullptr);

  using WatchClock = std::chrono::steady_clock;
  std::unique_lock<std::mutex> lock(outcome->m);
  std::uint64_t last = handover->state();
  WatchClock::time_point since = WatchClock::now();
  std::optional<WatchClock::time_point> stop_seen;
  std::optional<RunResult::End> gave_up;
  while (!outcome->done) {
    outcome->done_cv.wait_for(lock, kWatchEvery);
    if (outcome->done) break;
    const WatchClock::time_point now = WatchClock::now();
    const std::uint64_t state = handover->state();
    if (state != last) {
      last = state;
      since = now;
    }
    if (!stop_seen && handover->stop_requested()) stop_seen = now;
    if (!Handover::in_firmware(state)) continue;  // inside the board: it comes back
    const bool stalled = now - since >= control.stall_after;
    const bool stopped = stop_seen && now - *stop_seen >= kStopGrace;
    if ((stalled || stopped) && handover->abandon(state)) {
      gave_up = stopped ? RunResult::End::Stopped : RunResult::End::Stalled;
      break;
    }
  }
  lock.unlock();
  board.set_stop_check(nullptr);
  if (gave_up) {
    firmware.detach();
    board.keep_heap_for_ever();
    RunResult result;
    result.end = *gave_up;
    result.at = board.now();
    return result;
  }
  firmware.join();
  if (outcome->error) std::rethrow_exception(outcome->error);
  return outcome->result;
}

}  // namespace sim
