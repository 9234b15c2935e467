#include "key_schedule.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "board/wiring.h"
#include "key_test_support.h"
#include "keys.h"
#include "seconds.h"
#include "temp_dir.h"

namespace lcdsim {
namespace {

using keytest::Ev;
using keytest::expect_events;
using keytest::in_order;
using keytest::kS;
using testsupport::TempDir;
using testsupport::write_text;

// Every event of a schedule, in the order its reader gives them.
std::vector<KeyEvent> read_all(const KeySchedule &keys) {
  std::vector<KeyEvent> events;
  KeySchedule::Reader reader = keys.read();
  while (const std::optional<KeyEvent> e = reader.next()) events.push_back(*e);
  return events;
}

// The script at path added to keys; "" or the error.
std::string add_file(KeySchedule &keys, const std::string &path,
                     sim::Time until = std::numeric_limits<sim::Time>::max()) {
  KeyScriptResult r = read_key_script(path, until);
  if (!r.script) return r.error;
  return keys.add_script(std::move(r.script->events), path);
}

TEST(KeyScheduleTest, ReadsAFileAndNamesItInErrors) {
  TempDir dir;
  write_text(dir / "good.keys", "1 press L\n2 release L\n");
  write_text(dir / "bad.keys", "1 press L\n2 hold L\n");
  KeySchedule keys;
  EXPECT_EQ(add_file(keys, dir / "good.keys"), "");
  const std::vector<KeyEvent> events = read_all(keys);
  expect_events(events, {{kS, "L", 23, true}, {2 * kS, "L", 23, false}});
  EXPECT_EQ(keys.where(events.at(1)), dir / "good.keys:2");

  EXPECT_EQ(add_file(keys, dir / "bad.keys"),
            "lcdsim: " + (dir / "bad.keys") +
                ":2: unknown verb 'hold' (press, release, snapshot, expect, expect-png or type)");
}

// Sources merge by time; at equal times the source given first goes first, and within a source
// its own order holds.
struct MergeCase {
  const char *name;
  std::vector<std::string> scripts;  // "hold:KEY@T1-T2" is a --hold; anything else a script
};

void PrintTo(const MergeCase &c, std::ostream *os) {
  *os << c.name;
}

class KeyScheduleMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(KeyScheduleMergeTest, GivesTheStableSortOfAllSources) {
  const MergeCase &c = GetParam();
  TempDir dir;
  KeySchedule keys;
  std::vector<KeyEvent> expected;
  LateEntries late;
  for (std::size_t i = 0; i < c.scripts.size(); ++i) {
    const std::string &text = c.scripts[i];
    const auto source = static_cast<std::uint32_t>(i);
    if (text.rfind("hold:", 0) == 0) {
      const std::size_t at = text.find('@'), dash = text.find('-', at);
      const sim::Time press = *parse_seconds(text.substr(at + 1, dash - at - 1)).ns;
      const sim::Time release = *parse_seconds(text.substr(dash + 1)).ns;
      const unsigned gpio = *find_key(text.substr(5, at - 5));
      ASSERT_EQ(keys.add_hold(press, release, gpio, "--hold", 86400 * kS, late), "");
      expected.emplace_back(press, 0, source, gpio, true);
      expected.emplace_back(release, 0, source, gpio, false);
      continue;
    }
    const std::string path = dir / ("s" + std::to_string(i) + ".keys");
    write_text(path, text);
    ASSERT_EQ(add_file(keys, path), "");
    // The script's own order, sorted here by time as the test's own reading of it.
    std::istringstream in(text);
    std::vector<KeyEvent> own;
    unsigned number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      std::istringstream fields(line);
      std::string time, verb, key;
      if (!(fields >> time >> verb >> key) || time[0] == '#') continue;
      own.emplace_back(*parse_seconds(time).ns, number, source, *find_key(key), verb == "press");
    }
    std::stable_sort(own.begin(), own.end(),
                     [](const KeyEvent &a, const KeyEvent &b) { return a.t < b.t; });
    expected.insert(expected.end(), own.begin(), own.end());
  }
  std::stable_sort(expected.begin(), expected.end(),
                   [](const KeyEvent &a, const KeyEvent &b) { return a.t < b.t; });
  const std::vector<KeyEvent> got = read_all(keys);
  EXPECT_EQ(late.count, 0u);
  EXPECT_EQ(keys.size(), expected.size());
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(got[i].t, expected[i].t);
    EXPECT_EQ(got[i].gpio, expected[i].gpio);
    EXPECT_EQ(got[i].held, expected[i].held);
    EXPECT_EQ(got[i].source, expected[i].source);
    EXPECT_EQ(got[i].line, expected[i].line);
  }
}

const MergeCase kMerges[] = {
    {"OneScriptAcrossBlocks", {in_order(6000, 0)}},
    {"OutOfOrderScriptIsSorted", {"5 press B\n1 press X\n5 release B\n1 release X\n"}},
    {"HoldsAndScriptsAtEqualTimes",
     {"hold:L@1-3", in_order(4000, 1), "hold:R@1-2", "3 press up\n1 press down\n",
      in_order(3000, 1)}},
    {"ScriptWithoutTrailingNewline", {"1 press A\n2 release A"}},
    {"ScriptWithOnlyComments", {"# nothing\n\n", "hold:A@0-1"}},
};

INSTANTIATE_TEST_SUITE_P(Keys, KeyScheduleMergeTest, ::testing::ValuesIn(kMerges),
                         [](const auto &info) { return std::string(info.param.name); });

// A script is read once: changing it afterwards changes nothing of the run.
TEST(KeyScheduleTest, ScriptIsReadOnce) {
  TempDir dir;
  const std::string path = dir / "long.keys";
  write_text(path, in_order(8000, 0));
  KeySchedule keys;
  ASSERT_EQ(add_file(keys, path), "");
  write_text(path, "1 press start\n");
  const std::vector<KeyEvent> got = read_all(keys);
  ASSERT_EQ(got.size(), 8000u);
  for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].line, i + 1);
}

// Hears the key pins' levels.
class KeyPins final : public sim::BoardObserver {
 public:
  struct Change {
    sim::Time t;
    unsigned pin;
    bool level;
    bool operator==(const Change &o) const { return t == o.t && pin == o.pin && level == o.level; }
    friend std::ostream &operator<<(std::ostream &out, const Change &c) {
      return out << "GPIO " << c.pin << (c.level ? " high" : " low") << " at " << c.t << " ns";
    }
  };
  sim::Interests interests() const override {
    sim::Interests i;
    for (const auto &key : sim::wiring::kKeys) i.pins |= sim::Interests::pin(key.gpio);
    return i;
  }
  void on_pin_level(sim::Time t, unsigned pin, bool level) override {
    changes.push_back({t, pin, level});
  }
  std::vector<Change> changes;
};

// The board gets every event at its time, however the run's steps fall against the feed's
// batches: three events share each time, so batches end inside a group, and steps of time cross
// many events.
TEST(KeyFeedTest, EveryEventReachesTheBoardAtItsTime) {
  TempDir dir;
  constexpr unsigned kEvents = 5000;
  std::string text;
  std::vector<KeyPins::Change> expected;
  for (unsigned i = 0; i < kEvents; ++i) {
    const auto &key = sim::wiring::kKeys[i % 12];
    const bool press = (i / 12) % 2 == 0;
    const sim::Time t = sim::Time{1'000'000} * (i / 3);
    text += seconds_text(t) + (press ? " press " : " release ") + std::string(key.name) + "\n";
    expected.push_back({t, key.gpio, !press});  // a held key reads low
  }
  write_text(dir / "feed.keys", text);
  KeySchedule keys;
  ASSERT_EQ(add_file(keys, dir / "feed.keys"), "");

  sim::Board board;
  for (const auto &key : sim::wiring::kKeys) {
    board.gpio_init(key.gpio);
    board.gpio_set_pulls(key.gpio, true, false);
  }
  KeyPins pins;
  board.add_observer(&pins);
  KeyFeed feed(board, keys);
  EXPECT_FALSE(feed.done());
  while (board.now() < sim::Time{2'000'000'000}) board.advance(250'000'000);
  EXPECT_TRUE(feed.done());
  ASSERT_EQ(pins.changes.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_EQ(pins.changes[i], expected[i]) << "event " << i;
  }
}

}  // namespace
}  // namespace lcdsim
