#include "keys.h"

#include <string>

#include <gtest/gtest.h>

namespace lcdsim {
namespace {

// The board's key table, as the board's documentation gives it.
struct KeyCase {
  const char *name;
  unsigned gpio;
};
const KeyCase kBoardKeys[] = {{"A", 21},      {"B", 20},     {"X", 5},     {"Y", 9},
                              {"up", 15},     {"down", 6},   {"left", 16}, {"right", 13},
                              {"select", 19}, {"start", 26}, {"L", 23},    {"R", 4}};

TEST(FindKeyTest, EveryKeyMapsToItsGpio) {
  for (const KeyCase &k : kBoardKeys) {
    std::optional<unsigned> gpio = find_key(k.name);
    ASSERT_TRUE(gpio.has_value()) << k.name;
    EXPECT_EQ(*gpio, k.gpio) << k.name;
    EXPECT_NE((" " + key_names() + " ").find(std::string(" ") + k.name + " "), std::string::npos)
        << k.name << " missing from key_names()";
  }
}

TEST(FindKeyTest, NearMissesAreNotKeys) {
  for (const char *name : {"", "A ", " A", "start\n", "AB", "KEY_A", "sel", "lef"}) {
    EXPECT_FALSE(find_key(name).has_value()) << "'" << name << "'";
    EXPECT_FALSE(canonical_key(name).has_value()) << "'" << name << "'";
  }
}

// People type key names as they see them on the board or in the help: any case will do.
TEST(FindKeyTest, AnyCaseFindsTheKeyByItsOwnName) {
  const std::pair<const char *, const char *> cases[] = {
      {"a", "A"}, {"Up", "up"},     {"UP", "up"}, {"Select", "select"},
      {"l", "L"}, {"LEFT", "left"}, {"r", "R"},   {"sTaRt", "start"}};
  for (const auto &[typed, name] : cases) {
    ASSERT_EQ(canonical_key(typed), std::optional<std::string_view>(name)) << typed;
    EXPECT_EQ(find_key(typed), find_key(name)) << typed;
  }
}

}  // namespace
}  // namespace lcdsim
