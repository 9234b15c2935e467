// The simulated times given to the window's key and mouse events.
#include "window_event_times.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lcdsim {
namespace {

constexpr sim::Time kMs = 1'000'000;
constexpr sim::Time kS = 1000 * kMs;
constexpr sim::Time kLead = 30 * kMs;

struct Event {
  std::uint32_t stamp_ms;
  sim::Time now;         // the board's time when the event is read
  sim::Time expected;    // the time it is given
  bool holding = false;  // a key is down when it comes
};

struct EventTimesCase {
  const char *name;
  double speed;
  std::vector<Event> events;
};

void PrintTo(const EventTimesCase &c, std::ostream *os) {
  *os << c.name;
}

class EventTimesTest : public ::testing::TestWithParam<EventTimesCase> {};

TEST_P(EventTimesTest, GivesEachEventItsOwnTime) {
  const EventTimesCase &c = GetParam();
  EventTimes times(c.speed, kLead);
  for (std::size_t i = 0; i < c.events.size(); ++i) {
    const Event &e = c.events[i];
    EXPECT_EQ(times.at(e.stamp_ms, e.now, e.holding), e.expected) << "event " << i;
  }
}

const EventTimesCase kEventTimes[] = {
    // A 12 ms tap read in one go is held 12 ms, a lead after it was read.
    {"TapReadTogether",
     1.0,
     {{1000, 5 * kS, 5 * kS + kLead}, {1012, 5 * kS, 5 * kS + kLead + 12 * kMs}}},
    // Its release read a frame later keeps the same length.
    {"TapReadInTwoFrames",
     1.0,
     {{1000, 5 * kS, 5 * kS + kLead}, {1012, 5 * kS + 17 * kMs, 5 * kS + kLead + 12 * kMs}}},
    // The spacing is scaled as the pacing is: at four times, 12 ms of real time is read 48 ms of
    // simulated time later.
    {"FourTimesFaster",
     4.0,
     {{1000, 5 * kS, 5 * kS + kLead}, {1012, 5 * kS + 50 * kMs, 5 * kS + kLead + 48 * kMs}}},
    {"FourTimesSlower",
     0.25,
     {{1000, 5 * kS, 5 * kS + kLead}, {1012, 5 * kS, 5 * kS + kLead + 3 * kMs}}},
    // Keys pressed a while apart keep their spacing while the run keeps up with real time.
    {"PressesApartKeepTheirSpacing",
     1.0,
     {{1000, 5 * kS, 5 * kS + kLead},
      {1500, 5 * kS + 505 * kMs, 5 * kS + kLead + 500 * kMs},
      {3000, 5 * kS + 2010 * kMs, 5 * kS + kLead + 2000 * kMs}}},
    // Read when its time is already past (the run fell behind): counted again from then.
    {"FallenBehindStartsAgain",
     1.0,
     {{1000, 5 * kS, 5 * kS + kLead},
      {1020, 6 * kS, 6 * kS + kLead},
      {1032, 6 * kS, 6 * kS + kLead + 12 * kMs}}},
    // Its time would be far after the board's (the run got ahead): counted again from then.
    {"FarAheadStartsAgain",
     1.0,
     {{1000, 5 * kS, 5 * kS + kLead},
      {1000 + 10'000, 5 * kS + 100 * kMs, 5 * kS + 100 * kMs + kLead},
      {1000 + 10'012, 5 * kS + 100 * kMs, 5 * kS + 100 * kMs + kLead + 12 * kMs}}},
    // The run fell behind real time: a tap read two leads ahead of the board stays whole, and
    // the next press after a pause starts the count again.
    {"TapAcrossTheFarEnd",
     1.0,
     {{1000, 5 * kS, 5 * kS + kLead},
      {1029, 5 * kS, 5 * kS + kLead + 29 * kMs},
      {1033, 5 * kS, 5 * kS + kLead + 33 * kMs},
      {1200, 5 * kS + 50 * kMs, 5 * kS + 50 * kMs + kLead},
      {1203, 5 * kS + 50 * kMs, 5 * kS + 50 * kMs + kLead + 3 * kMs}}},
    {"BehindRealTimeForAWholeBurst",
     1.0,
     {{1000, 5 * kS, 5 * kS + kLead},
      {1050, 5 * kS, 5 * kS + kLead + 50 * kMs},
      {1100, 5 * kS + 10 * kMs, 5 * kS + kLead + 100 * kMs},
      {1150, 5 * kS + 20 * kMs, 5 * kS + kLead + 150 * kMs}}},
    // Behind real time, a key held longer than two leads is released as long after its press.
    {"LongHoldWhileBehindRealTime",
     1.0,
     {{1000, 5 * kS, 5 * kS + kLead}, {1100, 5 * kS + 20 * kMs, 5 * kS + kLead + 100 * kMs, true}}},
    // The same spacing with nothing held is a pause: the count starts again.
    {"PauseWhileBehindRealTime",
     1.0,
     {{1000, 5 * kS, 5 * kS + kLead}, {1100, 5 * kS + 20 * kMs, 5 * kS + 20 * kMs + kLead}}},
    // The millisecond count wraps at 2^32.
    {"StampWraps",
     1.0,
     {{0xFFFF'FFF8u, 5 * kS, 5 * kS + kLead}, {4, 5 * kS, 5 * kS + kLead + 12 * kMs}}},
    // A stamp before the one that started the count (another clock): never before the last.
    {"EarlierStampIsNotEarlier",
     1.0,
     {{1000, 5 * kS, 5 * kS + kLead},
      {1020, 5 * kS, 5 * kS + kLead + 20 * kMs},
      {990, 5 * kS, 5 * kS + kLead + 20 * kMs},
      {1002, 5 * kS, 5 * kS + kLead + 20 * kMs},
      {1010, 5 * kS, 5 * kS + kLead + 20 * kMs}}},
    // Two events in the same millisecond: the same time, in their order.
    {"SameStamp", 1.0, {{1000, 5 * kS, 5 * kS + kLead}, {1000, 5 * kS, 5 * kS + kLead}}},
};

INSTANTIATE_TEST_SUITE_P(Window, EventTimesTest, ::testing::ValuesIn(kEventTimes),
                         [](const auto &info) { return std::string(info.param.name); });

// A change without a stamp (the focus lost) is never before the events already given.
TEST(EventTimesUnstampedTest, IsNotBeforeTheLastEvent) {
  EventTimes times(1.0, kLead);
  EXPECT_EQ(times.unstamped(2 * kS), 2 * kS);
  EXPECT_EQ(times.at(1000, 5 * kS), 5 * kS + kLead);
  EXPECT_EQ(times.unstamped(5 * kS + kMs), 5 * kS + kLead);
  EXPECT_EQ(times.unstamped(6 * kS), 6 * kS);
  // The events after it are not before it either.
  EXPECT_EQ(times.at(1001, 6 * kS), 6 * kS + kLead);
}

}  // namespace
}  // namespace lcdsim
