#include "board/handover.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <utility>

namespace sim {

void Handover::park() {
  // The board is another thread's now: this thread must never touch it again, nor return into
  // firmware that would. Nothing notifies this, so the thread sleeps here for good.
  std::mutex m;
  std::condition_variable never;
  std::unique_lock<std::mutex> lock(m);
  for (;;) never.wait(lock);
}

void Handover::keep_board() {
  if (thread_depth_ > 0) return;  // inside a call: the board is this thread's
  thread_depth_ = 1;
  take_board();
}

void Handover::hand_over(Ending ending, std::exception_ptr error) {
  const std::lock_guard<std::mutex> lock(ended_m_);
  if (ended_) return;
  ended_ = true;
  ending_ = std::move(ending);
  error_ = std::move(error);
  ended_cv_.notify_all();
}

void Handover::end(Ending ending) {
  keep_board();
  hand_over(std::move(ending), nullptr);
  park();
}

void Handover::finish(int status) {
  keep_board();
  hand_over(ProgramExit{status}, nullptr);
}

void Handover::finish(std::exception_ptr error) {
  keep_board();
  hand_over(RunEnd{}, std::move(error));  // the error is how it ended
}

bool Handover::wait_ended(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(ended_m_);
  return ended_cv_.wait_for(lock, timeout, [this] { return ended_; });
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

namespace {

std::string demangled(const char *name) {
  int status = 0;
  const std::unique_ptr<char, void (*)(void *)> text(
      abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
  return status == 0 && text ? std::string(text.get()) : std::string(name);
}

}  // namespace

std::string Handover::uncaught(std::exception_ptr error, const std::string &where) {
  const std::string leaving = where.empty() ? "" : ", leaving " + where;
  if (!error) return "std::terminate called";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception &e) {
    return std::string("uncaught exception: ") + e.what() + " (" + demangled(typeid(e).name()) +
           leaving + ")";
  } catch (...) {
    const std::type_info *type = abi::__cxa_current_exception_type();
    return "uncaught exception of type " + (type ? demangled(type->name()) : "unknown") +
           (where.empty() ? "" : " (leaving " + where + ")");
  }
}

}  // namespace sim
