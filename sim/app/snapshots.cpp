/*
 * Writes PNG pictures of the panel at scheduled simulated times, walking a time-sorted list with
 * one index as time is reported, until a write fails.
 */
#include "snapshots.h"

#include <algorithm>

#include "panel/snapshot.h"
#include "out_dir.h"

namespace lcdsim {

SnapshotSchedule::SnapshotSchedule(const sim::Panel &panel, std::string dir,
                                   std::vector<TimedSnapshot> snaps, std::function<void()> failed)
    : panel_(panel), dir_(std::move(dir)), snaps_(std::move(snaps)), failed_(std::move(failed)) {
  std::stable_sort(snaps_.begin(), snaps_.end(),
                   [](const TimedSnapshot &a, const TimedSnapshot &b) { return a.t < b.t; });
}

void SnapshotSchedule::on_time(sim::Time now) {
  // A report at time 50 takes entries due at 20 and 40 together, both showing the panel as it is
  // now.
  while (error_.empty() && next_ < snaps_.size() && snaps_[next_].t <= now) {
    const TimedSnapshot &s = snaps_[next_++];
    const std::string error = write_output_png(dir_, s.name, sim::snapshot(panel_));
    if (!error.empty()) {
      error_ = "lcdsim: " + error;
      if (failed_) failed_();
      return;
    }
    written_.emplace_back(s.name, s.t);
  }
}

void SnapshotSchedule::add(std::vector<TimedSnapshot> snaps) {
  snaps_.insert(snaps_.end(), std::make_move_iterator(snaps.begin()),
                std::make_move_iterator(snaps.end()));
  // Entries before next_ are already taken: sorting an earlier newcomer in among them would skip
  // it and write a taken one twice.
  std::stable_sort(snaps_.begin() + static_cast<std::ptrdiff_t>(next_), snaps_.end(),
                   [](const TimedSnapshot &a, const TimedSnapshot &b) { return a.t < b.t; });
}

// Entries due after now stay unwritten.
void SnapshotSchedule::finish(sim::Time now) {
  on_time(now);
}

}  // namespace lcdsim
