// A key script's waits as the run goes: each watches the console from when it begins, and once
// its text shows, the lines after it are scheduled from that moment.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "key_script.h"

namespace lcdsim {

class SnapshotSchedule;
class TimedExpectations;
class TimedPictureChecks;

// Where the lines after a wait go once their times are known.
struct WaitTargets {
  SnapshotSchedule &snapshots;
  TimedExpectations &expects;
  TimedPictureChecks &picture_checks;
};

// Each script's waits, one after the other. A wait begins at the latest time of the lines before
// it (from the time the wait before it was met, or the run's start) and counts only text printed
// from then on; it is met at the first step of time at which the console shows its text.
class ScriptWaits : public sim::BoardObserver {
 public:
  // chains: each script's waits, in script order.
  ScriptWaits(sim::Board &board, WaitTargets targets, std::vector<std::vector<ScriptWait>> chains);
  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(sim::Time now) override;
  // After the run at time now: a wait not met by then fails.
  void finish(sim::Time now);
  // One line each, "lcdsim: WHERE: wait failed: ...", in the order they failed.
  const std::vector<std::string> &failures() const { return failures_; }
  bool empty() const { return chains_.empty(); }

 private:
  struct Chain {
    std::vector<ScriptWait> waits;
    std::size_t next = 0;       // the wait going on or to come
    sim::Time begins = 0;       // when waits[next] begins
    bool watching = false;      // it has begun
    std::uint64_t from = 0;     // console bytes before it began
    std::uint64_t checked = 0;  // console bytes already searched for its text
  };
  void step(Chain &c, sim::Time now);
  void begin(Chain &c, sim::Time at);
  void met(Chain &c, sim::Time now);

  sim::Board &board_;
  WaitTargets targets_;
  std::vector<Chain> chains_;
  std::vector<std::string> failures_;
};

}  // namespace lcdsim
