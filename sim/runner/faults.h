// Crashes of the firmware's thread as a run's end. A fault there (a bad address, a stack
// overflow, abort(), a division by zero, an illegal instruction) is caught by a signal handler
// that runs on the thread's own alternate stack, records the fault and parks the thread for good;
// the runner's thread, which waits with a timeout, sees the record and takes the board. An
// uncaught exception (std::terminate) on that thread ends the run there through end_run. A fault
// or std::terminate on any other thread is lcdsim's own: it goes on to the handler that was there
// before (by default the process dies of it).
#pragma once

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace sim {

// What the handler records of a fault: written on the faulting thread inside the handler, read by
// the runner's thread once signo() is not 0.
class FaultRecord {
 public:
  static constexpr int kFrames = 48;

  // 0 until the thread faulted.
  int signo() const { return signo_.load(std::memory_order_acquire); }
  // "SIGSEGV (bad address 0x0) in write_through_null()": the signal, what the kernel said of it,
  // and the firmware's function it came in (or the nearest one found), for messages.
  std::string describe() const;

  // From the handler, async-signal-safe: plain stores, then signo released. frames: the return
  // addresses of the thread's stack (backtrace() under the handler), count of them.
  void record(int signo, int code, std::uintptr_t address, std::uintptr_t pc, void *const *frames,
              int count);
  // The faulting thread's stack starts here (its lowest address), for telling an overflow.
  void set_stack_low(std::uintptr_t low) { stack_low_ = low; }

 private:
  std::atomic<int> signo_{0};
  int code_ = 0;                  // siginfo's si_code
  std::uintptr_t address_ = 0;    // siginfo's si_addr
  std::uintptr_t pc_ = 0;         // where the thread was, from the signal's context (0: unknown)
  std::uintptr_t stack_low_ = 0;  // 0: not known
  void *frames_[kFrames] = {};
  int frame_count_ = 0;
};

// For the firmware's thread, for its lifetime: the process's fault handlers (installed at the
// first), an alternate signal stack for this thread (a stack overflow leaves none to run a handler
// on), and this thread's record. A thread that returns undoes its part; one parked keeps it.
class FirmwareFaults {
 public:
  explicit FirmwareFaults(FaultRecord &record);
  ~FirmwareFaults();
  FirmwareFaults(const FirmwareFaults &) = delete;
  FirmwareFaults &operator=(const FirmwareFaults &) = delete;

 private:
  std::unique_ptr<char[]> alt_stack_;
  stack_t before_{};  // the thread's alternate stack before this one
};

}  // namespace sim
