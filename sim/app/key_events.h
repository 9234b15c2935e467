// Key events as a run holds them: a day's script has a few hundred thousand, so they are kept
// packed, a few bytes each, and collected that way as the script is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <vector>

#include "board/time.h"

namespace lcdsim {

// A key pressed (held = true) or released at simulated time t. Where it was given is its source
// in a KeySchedule and, for a script, its line.
struct KeyEvent {
  KeyEvent() : source(0), gpio(0), held(false) {}
  KeyEvent(sim::Time t_, std::uint32_t line_, std::uint32_t source_, unsigned gpio_, bool held_)
      : t(t_), line(line_), source(source_ & kMaxSource), gpio(gpio_ & 0x7F), held(held_) {}

  static constexpr std::uint32_t kMaxSource = (std::uint32_t{1} << 24) - 1;

  sim::Time t = 0;
  std::uint32_t line = 0;     // the script line; 0 for a --hold
  std::uint32_t source : 24;  // the KeySchedule source it came from
  std::uint32_t gpio : 7;
  bool held : 1;
};

// Key events in time order, each stored as its time since the one before (in the largest power
// of ten of nanoseconds that divides it), its line's distance from the one before and its key:
// three bytes for a press every half second on the next line. Appended at the end, read from the
// front; the source is not kept (a KeySchedule knows it). The bytes lie in blocks of a fixed
// size, so that appending never copies what is already held.
class PackedKeyEvents {
 public:
  // e must not come before the last event appended (std::invalid_argument).
  void push_back(const KeyEvent &e);
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // Reads the events in order; source is 0.
  class const_iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = KeyEvent;
    using difference_type = std::ptrdiff_t;
    using pointer = const KeyEvent *;
    using reference = const KeyEvent &;

    const_iterator() = default;
    reference operator*() const { return event_; }
    pointer operator->() const { return &event_; }
    const_iterator &operator++();
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator &a, const const_iterator &b) {
      return a.index_ == b.index_;
    }
    friend bool operator!=(const const_iterator &a, const const_iterator &b) { return !(a == b); }

   private:
    friend class PackedKeyEvents;
    const_iterator(const PackedKeyEvents *events, std::size_t index);
    void decode();

    const PackedKeyEvents *events_ = nullptr;
    std::size_t index_ = 0;  // of the event decoded into event_
    std::size_t block_ = 0;  // where the next event's bytes start
    std::size_t offset_ = 0;
    KeyEvent event_;
  };
  const_iterator begin() const { return const_iterator(this, 0); }
  const_iterator end() const { return const_iterator(nullptr, size_); }

 private:
  static constexpr std::size_t kBlockBytes = 4096;
  std::vector<std::vector<std::uint8_t>> blocks_;
  std::size_t size_ = 0;
  sim::Time last_t_ = 0;
  std::uint32_t last_line_ = 0;
};

// Collects the key events of one part of a script as its lines are read, in any order, and
// gives them in time order (equal times in the order read), of each key's events at one time
// only the first and the last: the board acts on the last, and the first says whether the key
// was already held. While the lines come in time order only the events at the latest time,
// which a later line may still replace, are kept unpacked; from a line that goes back in time
// on, every event is held unpacked until finish() sorts them.
class KeyEventCollector {
 public:
  // Whether add(e) would keep one more event (rather than replace one).
  bool adds(const KeyEvent &e) const;
  void add(const KeyEvent &e);
  // Events kept.
  std::size_t size() const { return packed_.size() + recent_.size() + loose_.size(); }
  // The events in time order; the collector starts afresh.
  PackedKeyEvents finish();

 private:
  // Of each key, its latest event: where it is among those kept, and whether it is the second
  // of its time (which a third replaces).
  struct Latest {
    std::size_t index = 0;
    sim::Time t = 0;
    bool valid = false;
    bool pair = false;
  };
  KeyEvent &at(std::size_t index);
  void go_loose();

  bool in_order_ = true;
  PackedKeyEvents packed_;        // in order: the events before the latest time
  std::vector<KeyEvent> recent_;  // in order: those at the latest time
  std::vector<KeyEvent> loose_;   // out of order: every event, as read
  std::vector<Latest> latest_;    // by GPIO
};

}  // namespace lcdsim
