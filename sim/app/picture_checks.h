// The glass against reference pictures at chosen simulated times: a script's expect-png lines.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "board/observer.h"
#include "key_script.h"
#include "panel/panel.h"
#include "panel/snapshot.h"

namespace lcdsim {

// The reference pictures of the checks, each file read once; "" or the one line for the first
// that cannot be read or is not 240 x 240. A stop (stop() true: may be empty) while a FIFO waits
// for its writer ends the reading with "" and the pictures read so far; the checks whose picture
// is missing are then not made.
std::string load_references(const std::vector<TimedPngExpect> &checks,
                            std::map<std::string, sim::RgbImage> &pictures,
                            const std::function<bool()> &stop = {});

// Checks each "T expect-png FILE [N]" at its time: the glass must equal FILE but for at most N
// pixels. A failed check's diff picture goes into dir (when given) as expect-T.diff.png at once.
class TimedPictureChecks : public sim::BoardObserver {
 public:
  // pictures holds every check's reference (see load_references).
  TimedPictureChecks(const sim::Panel &panel, std::string dir, std::vector<TimedPngExpect> checks,
                     std::map<std::string, sim::RgbImage> pictures);
  // Time is told once per step: for a check exactly at its time, ask the board to wake_at it.
  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(sim::Time now) override;
  // After the run at time now: checks those due by now; the rest fail as never reached.
  void finish(sim::Time now);
  // More checks, none before the time reached (a script's lines after a wait), their references
  // already in pictures.
  void add(std::vector<TimedPngExpect> checks);

  // One line each, "lcdsim: WHERE: ...", for the failed ones, in time order.
  const std::vector<std::string> &failures() const { return failures_; }
  // The diff pictures written, in order.
  const std::vector<std::string> &written() const { return written_; }
  // The first write failure, "lcdsim: ..."; later diff pictures are not tried.
  const std::string &error() const { return error_; }

 private:
  void check(const TimedPngExpect &c);
  const sim::Panel &panel_;
  std::string dir_;
  std::vector<TimedPngExpect> checks_;
  std::map<std::string, sim::RgbImage> pictures_;
  std::size_t next_ = 0;
  std::vector<std::string> failures_;
  std::vector<std::string> written_;
  std::string error_;
};

}  // namespace lcdsim
