#include "confined_thread.h"

namespace lcdsim {

ConfinedThread::ConfinedThread() : thread_([this] { loop(); }) {}

ConfinedThread::~ConfinedThread() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ConfinedThread::run(const std::function<void()> &job) {
  if (on_it()) {
    job();
    return;
  }
  std::lock_guard<std::mutex> turn(turn_);
  std::unique_lock<std::mutex> lock(mutex_);
  job_ = &job;
  done_ = false;
  failure_ = nullptr;
  changed_.notify_all();
  changed_.wait(lock, [this] { return done_; });
  job_ = nullptr;
  if (failure_) std::rethrow_exception(failure_);
}

void ConfinedThread::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return quit_ || (job_ != nullptr && !done_); });
    if (job_ == nullptr || done_) return;  // quit with nothing asked for
    const std::function<void()> *job = job_;
    lock.unlock();
    std::exception_ptr failure;
    try {
      (*job)();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    failure_ = failure;
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace lcdsim
