// Checks for scripted runs: console text that must (or must never) appear, and the final picture
// against a reference PNG.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "key_script.h"
#include "panel/snapshot.h"

namespace lcdsim {

// Watches the console for any of `texts` as the run goes on and calls found(text) the first time
// one shows (checked whenever time moves, and once more by check_now()).
class ConsoleTextWatch : public sim::BoardObserver {
 public:
  ConsoleTextWatch(const sim::Board &board, std::vector<std::string> texts,
                   std::function<void(const std::string &)> found);
  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(sim::Time now) override;
  void check_now();
  // The text seen, if any.
  const std::optional<std::string> &seen() const { return seen_; }

 private:
  const sim::Board &board_;
  std::vector<std::string> texts_;
  std::function<void(const std::string &)> found_;
  std::size_t longest_ = 0;
  std::uint64_t checked_ = 0;  // console bytes already searched, less a needle's overlap
  std::optional<std::string> seen_;
};

// Checks each "T expect TEXT" at its time: the console must hold TEXT by then. The console is
// searched as it grows, since a long run's console keeps only its start and its end.
class TimedExpectations : public sim::BoardObserver {
 public:
  TimedExpectations(const sim::Board &board, std::vector<TimedExpect> expects);
  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(sim::Time now) override;
  // After the run at time now: checks those due by now; the rest fail as never reached.
  void finish(sim::Time now);
  // More, none before the time reached (a script's lines after a wait): the console kept so far
  // counts for them as it does for the others.
  void add(std::vector<TimedExpect> expects);
  // One line each, "lcdsim: WHERE: ...", for the failed ones, in time order.
  const std::vector<std::string> &failures() const { return failures_; }
  std::size_t checked() const { return next_; }

 private:
  struct Entry {
    TimedExpect expect;
    bool seen = false;
  };
  void search();
  void check(std::size_t i);
  const sim::Board &board_;
  std::vector<Entry> expects_;
  std::size_t longest_ = 0;
  std::uint64_t searched_ = 0;  // console bytes already searched
  std::size_t next_ = 0;
  std::vector<std::string> failures_;
};

// The texts of `expected` that `console` does not contain, as failure lines.
std::vector<std::string> missing_texts(const std::string &console,
                                       const std::vector<std::string> &expected);

struct PictureDiff {
  std::uint64_t differing = 0;  // pixels that differ
  sim::RgbImage picture;        // the reference dimmed, differing pixels in magenta
};

// Compares two pictures of the same size (std::invalid_argument otherwise).
PictureDiff diff_pictures(const sim::RgbImage &actual, const sim::RgbImage &expected);

}  // namespace lcdsim
