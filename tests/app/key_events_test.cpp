// Key events packed and collected: what goes in comes out, in time order, whatever the steps
// of time, the lines and the keys.
#include "key_events.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace lcdsim {
namespace {

constexpr sim::Time kS = 1'000'000'000;

struct Plain {
  sim::Time t;
  std::uint32_t line;
  unsigned gpio;
  bool held;
};

std::vector<Plain> plain(const PackedKeyEvents &events) {
  std::vector<Plain> out;
  for (const KeyEvent &e : events) out.push_back({e.t, e.line, e.gpio, e.held});
  return out;
}

void expect_same(const std::vector<Plain> &got, const std::vector<Plain> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    ASSERT_TRUE(got[i].t == want[i].t && got[i].line == want[i].line &&
                got[i].gpio == want[i].gpio && got[i].held == want[i].held)
        << "event " << i << ": got t " << got[i].t << " line " << got[i].line << " gpio "
        << got[i].gpio << " held " << got[i].held << ", want t " << want[i].t << " line "
        << want[i].line << " gpio " << want[i].gpio << " held " << want[i].held;
  }
}

struct PackCase {
  std::string name;
  std::vector<Plain> events;
};

void PrintTo(const PackCase &c, std::ostream *os) {
  *os << c.name;
}

std::vector<Plain> every_power_of_ten() {
  std::vector<Plain> events;
  sim::Time t = 0;
  for (sim::Time step = 1; step <= sim::Time{1'000'000'000'000'000'000}; step *= 10) {
    t += step;
    events.push_back({t, 1, 21, true});
    t += 7 * step;
    events.push_back({t, 2, 21, false});
  }
  return events;
}

std::vector<Plain> every_key_both_ways() {
  std::vector<Plain> events;
  for (unsigned gpio = 0; gpio < 128; ++gpio) {
    events.push_back({gpio * kS / 2, gpio + 1, gpio, gpio % 2 == 0});
    events.push_back({gpio * kS / 2, gpio + 1, gpio, gpio % 2 != 0});
  }
  return events;
}

// More bytes than a block holds, each event of an awkward size.
std::vector<Plain> across_blocks() {
  std::vector<Plain> events;
  for (std::uint32_t i = 0; i < 3000; ++i) {
    events.push_back(
        {i * sim::Time{12'345'678'901}, i * 1001 + (i % 3) * 100'000, i % 30, i % 2 == 0});
  }
  return events;
}

constexpr sim::Time kMaxTime = std::numeric_limits<sim::Time>::max();

class PackedKeyEventsTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PackedKeyEventsTest, GivesBackEveryEventAsAppended) {
  const PackCase &c = GetParam();
  PackedKeyEvents packed;
  for (const Plain &e : c.events) packed.push_back(KeyEvent(e.t, e.line, 0, e.gpio, e.held));
  EXPECT_EQ(packed.size(), c.events.size());
  EXPECT_EQ(packed.empty(), c.events.empty());
  expect_same(plain(packed), c.events);
  const PackedKeyEvents copy = packed;  // a copy reads the same
  expect_same(plain(copy), c.events);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, PackedKeyEventsTest,
    ::testing::ValuesIn(std::vector<PackCase>{
        {"none", {}},
        {"one_at_zero", {{0, 0, 0, false}}},
        {"same_time_again", {{5 * kS, 3, 21, true}, {5 * kS, 4, 21, false}}},
        {"half_seconds_on_the_next_line",
         {{12 * kS, 1, 21, true}, {12 * kS + kS / 2, 2, 21, false}, {13 * kS, 3, 20, true}}},
        {"every_power_of_ten", every_power_of_ten()},
        {"steps_too_large_for_a_power",
         {{3, 1, 4, true},
          {(sim::Time{1} << 62) + 7, 2, 4, false},
          {kMaxTime - 1, 3, 4, true},
          {kMaxTime, 4, 4, false}}},
        {"lines_back_and_forth",
         {{1, 500, 5, true},
          {2, 2, 5, false},
          {3, 4'000'000'000u, 9, true},
          {4, 0, 9, false},
          {5, 4'294'967'295u, 9, true}}},
        {"every_key_both_ways", every_key_both_ways()},
        {"across_blocks", across_blocks()},
    }),
    [](const auto &info) { return info.param.name; });

TEST(PackedKeyEventsOrder, RefusesAnEventBeforeTheLast) {
  PackedKeyEvents packed;
  packed.push_back(KeyEvent(2 * kS, 1, 0, 21, true));
  EXPECT_THROW(packed.push_back(KeyEvent(2 * kS - 1, 2, 0, 21, false)), std::invalid_argument);
  expect_same(plain(packed), {{2 * kS, 1, 21, true}});
}

// Thousands of lines in order (stored away as they come), then lines that go back between them:
// every event comes out in time order, those of equal time in the order read. No key has two
// events at one time, so none is replaced.
TEST(KeyEventCollectorTest, LinesBackInTimeAfterManyInOrderComeOutSorted) {
  std::vector<Plain> read;
  for (std::uint32_t i = 0; i < 6000; ++i) read.push_back({i * kS / 4, i + 1, i % 12, i % 2 == 0});
  for (std::uint32_t j = 0; j < 200; ++j) {
    const std::uint32_t i = j * 37 % 6000;
    read.push_back({i * kS / 4, 6001 + j, 12 + j % 10, true});  // beside line i + 1, after it
  }
  KeyEventCollector collector;
  for (const Plain &e : read) {
    const KeyEvent event(e.t, e.line, 0, e.gpio, e.held);
    ASSERT_TRUE(collector.adds(event));
    collector.add(event);
  }
  EXPECT_EQ(collector.size(), read.size());
  std::vector<Plain> want = read;
  std::stable_sort(want.begin(), want.end(),
                   [](const Plain &a, const Plain &b) { return a.t < b.t; });
  expect_same(plain(collector.finish()), want);
  EXPECT_EQ(collector.size(), 0u);  // afresh
}

}  // namespace
}  // namespace lcdsim
