// One updating line on standard error for long runs: simulated time, the share of --until done
// and the speed against real time.
#pragma once

#include <chrono>
#include <ostream>
#include <streambuf>
#include <string>

#include "board/clock.h"
#include "board/observer.h"

namespace lcdsim {

// Real time a run must have taken before its speed means anything: over the first moments the
// start-up dominates and the figure swings by orders of magnitude.
inline constexpr double kSpeedAfterWallS = 1;

// "lcdsim: 1800.0 of 3600 s simulated (50 %), 512x real time" (speed left out while wall_s is
// below kSpeedAfterWallS; two significant digits below 10x). until must not be 0.
std::string progress_line(sim::Time now, sim::Time until, double wall_s);

// Redraws the line (carriage return, no newline) at most every kRedraw of real time, looking at
// the wall clock only once per kCheckNs of simulated time so that a fast run pays nothing for it.
class Progress : public sim::BoardObserver {
 public:
  static constexpr sim::Time kCheckNs = 50'000'000;
  static constexpr std::chrono::milliseconds kRedraw{250};

  // out and wall must outlive the progress. Real time counts from here.
  Progress(std::ostream &out, sim::Time until, sim::WallClock &wall);

  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(sim::Time now) override;
  // Draws the line as of now and ends it with a newline, if any line was drawn or always is
  // true; later calls do nothing.
  void finish(sim::Time now, bool always = false);
  // Blanks the line so that a note can take it; the next report of time draws it again.
  void clear();

 private:
  void draw(sim::Time now, std::chrono::nanoseconds wall_now);

  std::ostream &out_;
  sim::Time until_;
  sim::WallClock &wall_;
  std::chrono::nanoseconds start_;
  std::chrono::nanoseconds last_draw_{0};
  sim::Time next_check_ = 0;
  std::size_t width_ = 0;  // of the last line, to blank what a shorter one leaves
  bool drawn_ = false;
  bool shown_ = false;  // the line is on the terminal now
  bool finished_ = false;
};

// lcdsim's notes while a progress line may be up: each write first clears the line, so that a
// note starts at the left margin and the line comes back below it.
class NotesBeside : public std::streambuf {
 public:
  // out and progress must outlive it.
  NotesBeside(std::ostream &out, Progress &progress) : out_(out), progress_(progress) {}

 protected:
  int_type overflow(int_type c) override;
  std::streamsize xsputn(const char *s, std::streamsize n) override;
  int sync() override;

 private:
  std::ostream &out_;
  Progress &progress_;
};

}  // namespace lcdsim
