#include "board/observer_set.h"

#include <algorithm>

namespace sim {

bool ObserverSet::add(BoardObserver *o) {
  if (std::find(all_.begin(), all_.end(), o) != all_.end()) return false;
  all_.push_back(o);
  const Interests in = o->interests();
  constexpr std::uint32_t kAny = ~std::uint32_t{0};
  if (in.pins != 0) lists_[kPin].push_back({o, in.pins});
  if (in.spi) lists_[kSpi].push_back({o, kAny});
  if (in.pwm_levels) lists_[kPwm].push_back({o, kAny});
  if (in.time) lists_[kTime].push_back({o, kAny});
  recount();
  return true;
}

bool ObserverSet::remove(BoardObserver *o) {
  const auto it = std::find(all_.begin(), all_.end(), o);
  if (it == all_.end()) return false;
  all_.erase(it);
  for (std::vector<Entry> &list : lists_) {
    for (Entry &e : list) {
      if (e.observer == o) e.observer = nullptr;
    }
  }
  removed_ = true;
  if (depth_ == 0) compact();
  recount();
  return true;
}

void ObserverSet::compact() {
  for (std::vector<Entry> &list : lists_) {
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const Entry &e) { return e.observer == nullptr; }),
               list.end());
  }
  removed_ = false;
}

void ObserverSet::recount() {
  watched_pins_ = 0;
  for (std::size_t k = 0; k < kKinds; ++k) {
    counts_[k] = 0;
    for (const Entry &e : lists_[k]) {
      if (e.observer == nullptr) continue;
      ++counts_[k];
      if (k == kPin) watched_pins_ |= e.pins;
    }
  }
}

}  // namespace sim
