#include "board/handover.h"

#include <chrono>
#include <thread>

#include "board/run_end.h"

namespace sim {

void Handover::park() {
  // The watchdog's thread owns the board now: this thread must never touch it again, nor
  // return into firmware that would.
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void Handover::stop() {
  leave();
  end_run(RunStopped{});
}

void Handover::finish() {
  if (thread_depth_ > 0) return;  // unwound from inside a call: the board is this thread's
  thread_depth_ = 1;
  take_board();
}

bool Handover::abandon(std::uint64_t seen) {
  if (!in_firmware(seen)) return false;
  return state_.compare_exchange_strong(seen, kAbandoned, std::memory_order_acq_rel);
}

Handover::FirmwareSection::FirmwareSection(Handover *h) : h_(h) {
  if (h_ == nullptr) return;
  saved_depth_ = thread_depth_;
  thread_depth_ = 1;
  h_->leave();
}

Handover::FirmwareSection::~FirmwareSection() {
  if (h_ == nullptr) return;
  h_->take_board();
  thread_depth_ = saved_depth_;
}

}  // namespace sim
