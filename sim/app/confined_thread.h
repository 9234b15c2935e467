// A thread of its own for a library that must be used from one thread only (SDL's video: the
// window is made, drawn, polled and closed on the thread that started it), whichever threads
// need it: the main thread opens and closes the window, the firmware's thread draws and polls it
// during the run. Each call runs there and returns when done, its exception passed on.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace lcdsim {

class ConfinedThread {
 public:
  ConfinedThread();
  // Runs the calls already asked for, then ends the thread.
  ~ConfinedThread();
  ConfinedThread(const ConfinedThread &) = delete;
  ConfinedThread &operator=(const ConfinedThread &) = delete;

  // Runs job on the thread and waits for it; an exception it throws is thrown here. Called on
  // the thread itself (from inside a job), runs it at once. One call at a time: callers on other
  // threads wait their turn.
  void run(const std::function<void()> &job);

  bool on_it() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::mutex turn_;  // held by the caller whose job is being run
  const std::function<void()> *job_ = nullptr;
  std::exception_ptr failure_;
  bool done_ = false;
  bool quit_ = false;
  std::thread thread_;  // last: started once the rest is ready
};

}  // namespace lcdsim
