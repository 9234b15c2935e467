// The hand-over between a firmware thread and the board. The firmware runs on a thread of its
// own and reaches the board only through SDK calls; each call enters the board here and leaves
// it on return, so the board and its observers only ever run on that one thread, one step at a
// time, and a run stays deterministic. A watchdog on another thread reads the hand-over's state
// to see a firmware that has not called the SDK for a while, and may then abandon it: its next
// SDK call never returns, so the watchdog's thread may use the board from then on. When the run
// ends on the firmware's side (the deadline, a stop, a panic, exit, or the entry returning), the
// firmware's thread hands the board over for good, with how the run ended, to the thread that
// waits for it.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <string>

#include "board/run_end.h"

namespace sim {

class Handover {
 public:
  // stop_requested: asked at the first SDK call and every 64th after it; true ends the run there
  // (RunStopped). May be empty.
  explicit Handover(std::function<bool()> stop_requested)
      : stop_requested_(std::move(stop_requested)) {}
  Handover(const Handover &) = delete;
  Handover &operator=(const Handover &) = delete;

  // The hand-over of the calling thread (the firmware's), or null where SDK calls go straight to
  // the board (tests that call the SDK outside sim::run).
  static Handover *current() { return current_; }
  // Makes h the calling thread's hand-over, for the rest of its life.
  static void bind(Handover *h) {
    current_ = h;
    thread_depth_ = 0;
  }

  // The firmware enters the board: parks for ever if abandoned, ends the run (RunStopped) if a
  // stop was asked for. Calls made from inside the board (an observer, an SDK call made by
  // another) are nested and only counted.
  void enter() {
    if (thread_depth_++ > 0) return;
    take_board();
    // Asked at the first call and every kStopCheckEvery calls after it: a stop comes from a
    // signal's flag, and asking is the dearest part of a call.
    if ((calls_++ & (kStopCheckEvery - 1)) == 0 && stop_requested()) end(RunStopped{});
  }
  void leave() {
    if (--thread_depth_ > 0) return;
    state_.store(state_.load(std::memory_order_relaxed) + 1, std::memory_order_release);
  }
  bool stop_requested() const { return stop_requested_ && stop_requested_(); }

  // The run ends here, on the firmware's thread (end_run): the board goes to the waiting thread
  // for good with the ending, and this thread parks, never to run firmware again. From the
  // firmware's own code (exit, a callback) it first takes the board, or parks at once if it was
  // abandoned: the watchdog's ending came first.
  [[noreturn]] void end(Ending ending);
  // The firmware's entry is over: it returned status (an exit), or an exception that is no run's
  // end left it (error). As end, but the thread then returns: nothing of the firmware is left.
  void finish(int status);
  void finish(std::exception_ptr error);

  // For the waiting thread: true once the firmware's side has ended the run (within timeout);
  // the board is that thread's from then on. ending() and error() then say how it ended.
  bool wait_ended(std::chrono::milliseconds timeout);
  const Ending &ending() const { return ending_; }
  std::exception_ptr error() const { return error_; }

  // A callback into firmware code from inside the board (an interrupt): for its length the
  // firmware counts as running its own code again, so a callback that never returns is seen.
  class FirmwareSection {
   public:
    explicit FirmwareSection(Handover *h);
    ~FirmwareSection();
    FirmwareSection(const FirmwareSection &) = delete;
    FirmwareSection &operator=(const FirmwareSection &) = delete;

   private:
    Handover *h_;
    int saved_depth_ = 0;
  };

  // Calls firmware code from inside the board (a callback: an alarm, an interrupt handler) as a
  // FirmwareSection. Under a runner an exception that leaves it ends the run there as a crash:
  // on the board the interrupt's entry is no C++ frame, and nothing may unwind through the
  // board's code. A host allocation failing (std::bad_alloc) passes on, as anywhere else.
  template <class F>
  static decltype(auto) call_back(F &&f, const char *what) {
    Handover *h = current();
    if (h == nullptr) return f();  // outside a runner the run's ends are thrown through it
    try {
      const FirmwareSection firmware(h);
      return f();
    } catch (const std::bad_alloc &) {
      throw;
    } catch (...) {
      h->end(Crashed{uncaught(std::current_exception(), what)});
    }
  }
  // "uncaught exception: WHAT (TYPE, leaving WHERE)" for a std::exception, else naming the type
  // thrown; where may be "".
  static std::string uncaught(std::exception_ptr error, const std::string &where);

  // For the watchdog. An even state is the firmware in its own code (the state counts its calls),
  // an odd one the firmware inside the board.
  std::uint64_t state() const { return state_.load(std::memory_order_acquire); }
  static bool in_firmware(std::uint64_t state) { return state % 2 == 0 && state != kAbandoned; }
  // Abandons the firmware if it is still in its own code at `seen` (a state read before): true
  // then, and the firmware's next SDK call (or its end) parks it for good. False if it has called
  // since, or ended the run.
  bool abandon(std::uint64_t seen);
  bool abandoned() const { return state() == kAbandoned; }

 private:
  static constexpr std::uint64_t kAbandoned = ~std::uint64_t{0};
  [[noreturn]] static void park();
  // From the firmware's own code into the board, or park.
  void take_board() {
    std::uint64_t s = state_.load(std::memory_order_relaxed);
    // Only the watchdog changes the state besides this thread, and only to abandon it.
    if (s == kAbandoned || !state_.compare_exchange_strong(s, s + 1, std::memory_order_acq_rel)) {
      park();
    }
  }
  // Takes the board for good, unless this thread holds it already.
  void keep_board();
  // Passes the board on with how the run ended; the first ending is the one kept.
  void hand_over(Ending ending, std::exception_ptr error);

  // SDK calls the thread is inside of: only the outermost one hands over.
  static inline thread_local int thread_depth_ = 0;

  static inline thread_local Handover *current_ = nullptr;

  static constexpr std::uint64_t kStopCheckEvery = 64;  // a power of two
  std::function<bool()> stop_requested_;
  std::uint64_t calls_ = 0;  // outermost enters, on the firmware's thread only
  std::atomic<std::uint64_t> state_{0};

  std::mutex ended_m_;
  std::condition_variable ended_cv_;
  bool ended_ = false;
  Ending ending_;
  std::exception_ptr error_;
};

}  // namespace sim
