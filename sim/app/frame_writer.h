// --out's frame-NNN.png: one picture for every whole-panel transfer, written as the run goes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/observer.h"
#include "panel/panel.h"
#include "panel/snapshot.h"

namespace lcdsim {

// The panel completes a frame in the middle of a firmware transfer: the glass is copied there
// (take) and encoded once the board's step is over (on_time). A frame equal to the one before it
// (a firmware that sends its whole picture again) is written from that one's bytes, not encoded
// again. The first failure is kept, later frames are not tried, and failed is called once.
class FrameWriter : public sim::BoardObserver {
 public:
  // files false (--frames none): only the times are kept, no picture is written.
  FrameWriter(std::string dir, std::function<void()> failed = nullptr, bool files = true);

  // From the panel's full-frame callback.
  void take(const sim::Panel &panel);

  sim::Interests interests() const override { return sim::Interests::time_only(); }
  // Told at every step of time; seldom with a frame to write.
  void on_time(sim::Time) override {
    if (!pending_.empty()) write_pending();
  }

  // Writes what the last step left; call once the run is over.
  void finish() { write_pending(); }

  const std::vector<std::string> &names() const { return names_; }
  // When each frame was complete, in seconds (those of names(), or every frame without files).
  const std::vector<double> &times() const { return times_; }
  // "" or "lcdsim: ...".
  const std::string &error() const { return error_; }

 private:
  struct Frame {
    sim::RgbImage glass;
    sim::Time t;
  };

  void write_pending();

  std::string dir_;
  std::function<void()> failed_;
  bool files_;
  std::vector<Frame> pending_;
  sim::RgbImage last_;  // the latest frame written, whose encoding png_ holds
  std::vector<std::uint8_t> png_;
  std::vector<std::string> names_;
  std::vector<double> times_;
  std::string error_;
};

}  // namespace lcdsim
