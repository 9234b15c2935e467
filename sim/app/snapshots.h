// Pictures of the glass at chosen simulated times: --snapshot-at and scripts' snapshot lines.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "key_script.h"
#include "panel/panel.h"

namespace lcdsim {

// Writes each snapshot into dir as soon as simulated time reaches its time: the glass as the
// bus has left it by then, window writes included.
class SnapshotSchedule : public sim::BoardObserver {
 public:
  // failed (if any) is called once, at the first write that fails.
  SnapshotSchedule(const sim::Panel &panel, std::string dir, std::vector<TimedSnapshot> snaps,
                   std::function<void()> failed = nullptr);
  // Time is told once per step: for a snapshot exactly at its time, ask the board to wake_at it.
  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(sim::Time now) override;
  // After the run at time now: takes those due by now; later ones are never taken.
  void finish(sim::Time now);
  // More snapshots, none before the time reached (a script's lines after a wait).
  void add(std::vector<TimedSnapshot> snaps);

  // (file name, time) of each one written, in order.
  const std::vector<std::pair<std::string, sim::Time>> &written() const { return written_; }
  // The first write failure, "lcdsim: ..."; later snapshots are not tried.
  const std::string &error() const { return error_; }

 private:
  const sim::Panel &panel_;
  std::string dir_;
  std::vector<TimedSnapshot> snaps_;
  std::function<void()> failed_;
  std::size_t next_ = 0;
  std::vector<std::pair<std::string, sim::Time>> written_;
  std::string error_;
};

}  // namespace lcdsim
