// The board's observers, kept per kind of event they asked for, so that an event reaches only
// those who asked for it (and, for a pin, for that pin) without looking at the others.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/observer.h"

namespace sim {

class ObserverSet {
 public:
  enum Kind : std::size_t { kPin, kSpi, kPwm, kTime, kKinds };

  // Observers are kept by address. Adding one twice has no effect (false); interests() is read
  // here, once.
  bool add(BoardObserver *o);
  // Safe during a notification: the observer hears nothing more. False if it was not there.
  bool remove(BoardObserver *o);

  // How many observers asked for each kind, and every pin someone watches.
  std::size_t count(Kind k) const { return counts_[k]; }
  std::uint32_t watched_pins() const { return watched_pins_; }

  // Calls f(observer) for each observer of kind k (for kPin: each watching pin_bit), in the
  // order they were added. An observer added meanwhile is told too; one removed is not.
  template <class F>
  void notify(Kind k, std::uint32_t pin_bit, F &&f) {
    std::vector<Entry> &list = lists_[k];
    if (list.empty()) return;
    const Depth depth(*this);
    // By index and by value: an observer may add another while being told.
    for (std::size_t i = 0; i < list.size(); ++i) {
      const Entry e = list[i];
      if (e.observer == nullptr || (e.pins & pin_bit) == 0) continue;
      f(*e.observer);
    }
  }

 private:
  struct Entry {
    BoardObserver *observer;  // null once removed during a notification
    std::uint32_t pins;       // for kPin: the pins watched; all ones for the other kinds
  };
  // Removed entries are dropped when the outermost notification is over.
  struct Depth {
    ObserverSet &set;
    explicit Depth(ObserverSet &s) : set(s) { ++set.depth_; }
    ~Depth() {
      if (--set.depth_ == 0 && set.removed_) set.compact();
    }
    Depth(const Depth &) = delete;
    Depth &operator=(const Depth &) = delete;
  };
  void compact();
  void recount();

  std::array<std::vector<Entry>, kKinds> lists_;
  std::vector<BoardObserver *> all_;
  std::array<std::size_t, kKinds> counts_{};
  std::uint32_t watched_pins_ = 0;
  int depth_ = 0;
  bool removed_ = false;
};

}  // namespace sim
