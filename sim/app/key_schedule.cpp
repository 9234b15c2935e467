#include "key_schedule.h"

#include <algorithm>
#include <functional>

#include "keys.h"
#include "seconds.h"

namespace lcdsim {

std::string KeySchedule::add(Source source) {
  if (sources_.size() >= kMaxSources) {
    return "lcdsim: " + source.name + ": more than " + std::to_string(kMaxSources) +
           " --hold and --keys options";
  }
  size_ += source.events.size();
  sources_.push_back(std::move(source));
  return "";
}

std::string KeySchedule::add_hold(sim::Time press, sim::Time release, unsigned gpio,
                                  std::string where, sim::Time until, LateEntries &late) {
  Source s;
  s.name = std::move(where);
  for (const KeyEvent &e :
       {KeyEvent(press, 0, 0, gpio, true), KeyEvent(release, 0, 0, gpio, false)}) {
    if (e.t <= until) {
      s.events.push_back(e);
    } else {
      late.add(s.name, std::string(e.held ? "press " : "release ") + std::string(key_name(gpio)) +
                           " at " + seconds_text(e.t) + " s");
    }
  }
  return add(std::move(s));
}

std::string KeySchedule::add_script(PackedKeyEvents events, std::string name) {
  Source s;
  s.name = std::move(name);
  s.script = true;
  s.events = std::move(events);
  return add(std::move(s));
}

std::string KeySchedule::where(const KeyEvent &e) const {
  const Source &s = sources_.at(e.source);
  return s.script ? s.name + ":" + std::to_string(e.line) : s.name;
}

namespace {
// The heap's order: std::push_heap keeps the greatest on top, so "greater" puts the earliest
// time, then the first source, there.
constexpr std::greater<std::pair<sim::Time, std::size_t>> kLater;
}  // namespace

KeySchedule::Reader::Reader(const KeySchedule &schedule) : schedule_(schedule) {
  for (std::size_t i = 0; i < schedule.sources_.size(); ++i) {
    const Source &s = schedule.sources_[i];
    next_.push_back(s.events.begin());
    if (!s.events.empty()) heap_.emplace_back(s.events.begin()->t, i);
  }
  std::make_heap(heap_.begin(), heap_.end(), kLater);
}

std::optional<KeyEvent> KeySchedule::Reader::next() {
  if (heap_.empty()) return std::nullopt;
  std::pop_heap(heap_.begin(), heap_.end(), kLater);
  const std::size_t source = heap_.back().second;
  heap_.pop_back();
  PackedKeyEvents::const_iterator &at = next_[source];
  KeyEvent event = *at;
  event.source = static_cast<std::uint32_t>(source);
  if (++at != schedule_.sources_[source].events.end()) {
    heap_.emplace_back(at->t, source);
    std::push_heap(heap_.begin(), heap_.end(), kLater);
  }
  return event;
}

// ---- KeyFeed

namespace {
// Events handed over at a time: the board's queue stays small and the feed is seldom called on.
constexpr std::size_t kFeedBatch = 1024;
}  // namespace

KeyFeed::KeyFeed(sim::Board &board, const KeySchedule &keys) : board_(board), reader_(keys.read()) {
  next_ = reader_.next();
  refill();
}

void KeyFeed::refill() {
  const sim::Time now = board_.now();
  std::size_t handed = 0;
  // A batch, then any more at the time of its last, and at least one after now: the board
  // calls back at that time, when the rest are all still ahead.
  while (next_ && (handed < kFeedBatch || next_->t == last_ || last_ <= now)) {
    board_.schedule_input(next_->t, next_->gpio, next_->held ? sim::Drive::Low : sim::Drive::None);
    last_ = next_->t;
    ++handed;
    next_ = reader_.next();
  }
  if (next_) board_.call_at(last_, [this] { refill(); });
}

}  // namespace lcdsim
