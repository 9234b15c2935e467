#include "assertions.h"

#include <algorithm>
#include <stdexcept>

#include "board/console.h"
#include "seconds.h"

namespace lcdsim {

ConsoleTextWatch::ConsoleTextWatch(const sim::Board &board, std::vector<std::string> texts,
                                   std::function<void(const std::string &)> found)
    : board_(board), texts_(std::move(texts)), found_(std::move(found)) {
  for (const std::string &t : texts_) longest_ = std::max(longest_, t.size());
}

void ConsoleTextWatch::on_time(sim::Time) {
  check_now();
}

void ConsoleTextWatch::check_now() {
  if (seen_ || texts_.empty()) return;
  const sim::Console &console = board_.console();
  // Told every step of time: nothing to do unless the firmware printed since.
  const std::uint64_t total = console.total_bytes();
  if (total == checked_) return;
  // Only the new text, and as much before it as a needle could straddle.
  const std::uint64_t from = checked_ >= longest_ ? checked_ - longest_ + 1 : 0;
  const std::string text = console.since(from);
  for (const std::string &t : texts_) {
    if (text.find(t) != std::string::npos) {
      seen_ = t;
      if (found_) found_(t);
      return;
    }
  }
  checked_ = total;
}

TimedExpectations::TimedExpectations(const sim::Board &board, std::vector<TimedExpect> expects)
    : board_(board) {
  for (TimedExpect &e : expects) {
    longest_ = std::max(longest_, e.text.size());
    expects_.push_back(Entry{std::move(e), false});
  }
  std::stable_sort(expects_.begin(), expects_.end(),
                   [](const Entry &a, const Entry &b) { return a.expect.t < b.expect.t; });
}

void TimedExpectations::add(std::vector<TimedExpect> expects) {
  if (expects.empty()) return;
  search();  // the text so far, for those already here
  const std::string text = board_.console().text();
  for (TimedExpect &e : expects) {
    longest_ = std::max(longest_, e.text.size());
    const bool seen = text.find(e.text) != std::string::npos;
    expects_.push_back(Entry{std::move(e), seen});
  }
  std::stable_sort(expects_.begin() + static_cast<std::ptrdiff_t>(next_), expects_.end(),
                   [](const Entry &a, const Entry &b) { return a.expect.t < b.expect.t; });
}

void TimedExpectations::search() {
  const sim::Console &console = board_.console();
  const std::uint64_t total = console.total_bytes();
  if (total == searched_ || next_ == expects_.size()) return;
  // The new text, and as much before it as a text could straddle.
  const std::uint64_t from = searched_ >= longest_ ? searched_ - longest_ + 1 : 0;
  const std::string text = console.since(from);
  for (std::size_t i = next_; i < expects_.size(); ++i) {
    Entry &e = expects_[i];
    if (!e.seen && text.find(e.expect.text) != std::string::npos) e.seen = true;
  }
  searched_ = total;
}

void TimedExpectations::check(std::size_t i) {
  if (expects_[i].seen) return;
  const TimedExpect &e = expects_[i].expect;
  failures_.push_back("lcdsim: " + e.where + ": expect failed: the console does not show '" +
                      sim::escape_text(e.text) + "' by " + seconds_text(e.t) + " s");
}

void TimedExpectations::on_time(sim::Time now) {
  search();
  while (next_ < expects_.size() && expects_[next_].expect.t <= now) check(next_++);
}

void TimedExpectations::finish(sim::Time now) {
  on_time(now);
  for (; next_ < expects_.size(); ++next_) {
    const TimedExpect &e = expects_[next_].expect;
    failures_.push_back("lcdsim: " + e.where + ": expect failed: the run ended at " +
                        seconds_text(now) + " s, before " + seconds_text(e.t) + " s");
  }
}

std::vector<std::string> missing_texts(const std::string &console,
                                       const std::vector<std::string> &expected) {
  std::vector<std::string> failures;
  for (const std::string &t : expected) {
    if (console.find(t) == std::string::npos) {
      failures.push_back("lcdsim: --expect-text failed: the console does not show '" +
                         sim::escape_text(t) + "'");
    }
  }
  return failures;
}

PictureDiff diff_pictures(const sim::RgbImage &actual, const sim::RgbImage &expected) {
  if (actual.width != expected.width || actual.height != expected.height) {
    throw std::invalid_argument("lcdsim::diff_pictures: the pictures differ in size");
  }
  PictureDiff diff{0, sim::RgbImage(actual.width, actual.height)};
  for (std::size_t i = 0; i < actual.rgb.size(); i += 3) {
    const bool same = actual.rgb[i] == expected.rgb[i] &&
                      actual.rgb[i + 1] == expected.rgb[i + 1] &&
                      actual.rgb[i + 2] == expected.rgb[i + 2];
    if (same) {
      // A quarter of the reference's brightness: the picture stays recognisable behind the marks.
      for (int c = 0; c < 3; ++c) diff.picture.rgb[i + c] = expected.rgb[i + c] / 4;
    } else {
      ++diff.differing;
      diff.picture.rgb[i] = 255;
      diff.picture.rgb[i + 1] = 0;
      diff.picture.rgb[i + 2] = 255;
    }
  }
  return diff;
}

}  // namespace lcdsim
