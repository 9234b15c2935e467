// What the key tests share: times, the events they expect, and scripts of many lines.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "key_script.h"
#include "keys.h"

namespace lcdsim::keytest {

constexpr sim::Time kS = 1'000'000'000;

struct Ev {
  sim::Time t;
  const char *key;
  unsigned gpio;
  bool held;
};

inline std::vector<KeyEvent> unpacked(const PackedKeyEvents &events) {
  return {events.begin(), events.end()};
}

inline void expect_events(const std::vector<KeyEvent> &got, const std::vector<Ev> &want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("event " + std::to_string(i));
    EXPECT_EQ(got[i].t, want[i].t);
    EXPECT_EQ(key_name(got[i].gpio), want[i].key);
    EXPECT_EQ(got[i].gpio, want[i].gpio);
    EXPECT_EQ(got[i].held, want[i].held);
  }
}

inline void expect_events(const PackedKeyEvents &got, const std::vector<Ev> &want) {
  expect_events(unpacked(got), want);
}

// n lines pressing and releasing the keys in turn, a second apart, from `from` seconds, padded
// with a comment so that lines cross the 64 KiB blocks they are read in at odd places.
inline std::string in_order(unsigned n, unsigned from) {
  std::string text;
  const char *keys[] = {"A", "B", "X", "Y"};
  for (unsigned i = 0; i < n; ++i) {
    text += std::to_string(from + i / 2) + (i % 2 ? ".5 release " : " press ") + keys[i / 2 % 4] +
            "   # " + std::string(i % 37, '-') + "\n";
  }
  return text;
}

}  // namespace lcdsim::keytest
