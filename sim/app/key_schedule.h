// The key events of a run from all their sources, merged in time order, and their feed to the
// board.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "board/board.h"
#include "key_script.h"

namespace lcdsim {

// The key events of a run from all their sources (--hold options and --keys scripts), read in
// time order with equal times in the order the sources and their lines were given.
class KeySchedule {
 public:
  // The most sources: the index in a KeyEvent does not wrap.
  static constexpr std::size_t kMaxSources = KeyEvent::kMaxSource + 1;

  // A --hold: the press and the release (after it) of gpio, but only those at or before until;
  // the others go to late. where names it in messages. Returns "" or the one-line error for
  // too many sources.
  std::string add_hold(sim::Time press, sim::Time release, unsigned gpio, std::string where,
                       sim::Time until, LateEntries &late);
  // A script's key events (already in time order); name is its path. Returns "" or the error.
  std::string add_script(PackedKeyEvents events, std::string name);
  bool empty() const { return sources_.empty(); }
  // Key events held, of all sources.
  std::size_t size() const { return size_; }

  // "--hold 'A@1-2'" or "keys.txt:3": where an event was given, for messages.
  std::string where(const KeyEvent &e) const;

  // Reads the events in order; each reader starts from the first, and holds while the schedule
  // is neither changed nor moved.
  class Reader {
   public:
    // The next event; nothing at the end.
    std::optional<KeyEvent> next();

   private:
    friend class KeySchedule;
    explicit Reader(const KeySchedule &schedule);
    const KeySchedule &schedule_;
    std::vector<PackedKeyEvents::const_iterator> next_;  // per source, its next event
    // The sources' next events as a min-heap of (time, source): the earliest, then the source
    // given first.
    std::vector<std::pair<sim::Time, std::size_t>> heap_;
  };
  Reader read() const { return Reader(*this); }

 private:
  struct Source {
    std::string name;  // a --hold as given, or a script's path
    bool script = false;
    PackedKeyEvents events;  // in time order
  };
  std::string add(Source source);
  std::vector<Source> sources_;
  std::size_t size_ = 0;
};

// Hands a run's key events to the board a batch at a time, each batch before its time comes, so
// that the board's queue stays small. The board calls the feed back at each batch's last time
// for the next.
class KeyFeed {
 public:
  // Hands over the first batch at once.
  KeyFeed(sim::Board &board, const KeySchedule &keys);
  KeyFeed(const KeyFeed &) = delete;
  KeyFeed &operator=(const KeyFeed &) = delete;
  // Whether every event is with the board.
  bool done() const { return !next_; }

 private:
  void refill();
  sim::Board &board_;
  KeySchedule::Reader reader_;
  std::optional<KeyEvent> next_;  // read, not yet handed over
  sim::Time last_ = 0;            // the time of the latest handed over
};

}  // namespace lcdsim
