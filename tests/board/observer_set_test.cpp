// Who hears what: each event reaches exactly the observers that asked for its kind (and pin).

#include <gtest/gtest.h>

#include <string>

#include "board/observer_set.h"

namespace {

class Named : public sim::BoardObserver {
 public:
  Named(std::string name, sim::Interests in, std::string &log)
      : name_(std::move(name)), in_(in), log_(log) {}
  sim::Interests interests() const override { return in_; }
  void hear() { log_ += name_; }

 private:
  std::string name_;
  sim::Interests in_;
  std::string &log_;
};

sim::Interests pins(std::uint32_t mask) {
  sim::Interests i;
  i.pins = mask;
  return i;
}

TEST(ObserverSet, AnEventReachesOnlyThoseWhoAskedForItsKindAndPin) {
  std::string log;
  sim::Interests spi;
  spi.spi = true;
  Named a("a", pins(sim::Interests::pin(3)), log), b("b", spi, log),
      c("c", pins(sim::Interests::pin(3) | sim::Interests::pin(4)), log);
  sim::ObserverSet set;
  EXPECT_TRUE(set.add(&a));
  EXPECT_TRUE(set.add(&b));
  EXPECT_TRUE(set.add(&c));
  EXPECT_FALSE(set.add(&a));
  const auto hear = [](sim::BoardObserver &o) { static_cast<Named &>(o).hear(); };
  set.notify(sim::ObserverSet::kPin, sim::Interests::pin(4), hear);
  EXPECT_EQ(log, "c");
  set.notify(sim::ObserverSet::kPin, sim::Interests::pin(3), hear);
  EXPECT_EQ(log, "cac");
  set.notify(sim::ObserverSet::kSpi, ~0u, hear);
  set.notify(sim::ObserverSet::kTime, ~0u, hear);
  EXPECT_EQ(log, "cacb");
  EXPECT_EQ(set.watched_pins(), sim::Interests::pin(3) | sim::Interests::pin(4));
  EXPECT_EQ(set.count(sim::ObserverSet::kPin), 2u);
}

TEST(ObserverSet, OneRemovedDuringANotificationHearsNothingMore) {
  std::string log;
  const sim::Interests t = sim::Interests::time_only();
  Named a("a", t, log), b("b", t, log), c("c", t, log);
  sim::ObserverSet set;
  set.add(&a);
  set.add(&b);
  set.notify(sim::ObserverSet::kTime, ~0u, [&](sim::BoardObserver &o) {
    static_cast<Named &>(o).hear();
    if (&o == &a) {
      set.remove(&b);  // not told any more in this round
      set.add(&c);     // told in this round, after the others
    }
  });
  EXPECT_EQ(log, "ac");
  EXPECT_EQ(set.count(sim::ObserverSet::kTime), 2u);
  log.clear();
  set.notify(sim::ObserverSet::kTime, ~0u,
             [](sim::BoardObserver &o) { static_cast<Named &>(o).hear(); });
  EXPECT_EQ(log, "ac");
}

}  // namespace
