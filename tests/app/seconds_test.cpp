/*
 * Checks the conversions between seconds and whole nanoseconds of simulated time. seconds_text
 * goes from time to the shortest exact decimal, parse_seconds reads decimal text or explains its
 * refusal, and seconds_to_time rounds a double. The parser is held to exact results, while the
 * double conversion may round and clamp.
 */
#include "seconds.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace lcdsim {
namespace {

constexpr sim::Time kS = 1'000'000'000;

// Trailing zeros are dropped but no nanosecond is lost: one less than 86400 s needs all nine
// decimals.
TEST(SecondsTextTest, WritesTheFewestExactDigits) {
  EXPECT_EQ(seconds_text(0), "0");
  EXPECT_EQ(seconds_text(12 * kS), "12");
  EXPECT_EQ(seconds_text(11 * kS + kS / 5), "11.2");
  EXPECT_EQ(seconds_text(1), "0.000000001");
  EXPECT_EQ(seconds_text(86400 * kS - 1), "86399.999999999");
}

struct SecondsCase {
  const char *name;
  const char *text;
  std::optional<sim::Time> ns;  // nothing: refused
  const char *problem = "";     // part of the refusal
};

void PrintTo(const SecondsCase &c, std::ostream *os) {
  *os << c.name;
}

class ParseSecondsTest : public ::testing::TestWithParam<SecondsCase> {};

TEST_P(ParseSecondsTest, ReadsOrRefuses) {
  const SecondsCase &c = GetParam();
  SecondsResult r = parse_seconds(c.text);
  // Compares optionals, so a refusal matches only an expected refusal and a time of 0 is not
  // mistaken for one.
  EXPECT_EQ(r.ns, c.ns);
  if (c.ns) {
    EXPECT_EQ(r.problem, "");
  } else {
    // A refusal must quote the text as given and also contain the reason listed for the case.
    EXPECT_NE(r.problem.find(std::string("'") + c.text + "'"), std::string::npos) << r.problem;
    EXPECT_NE(r.problem.find(c.problem), std::string::npos) << r.problem;
  }
}

// Finer input is refused and not rounded, so 0.0000000001 fails although it is nearly zero. The
// limit of 86400 is inclusive, and one nanosecond more is refused. ManyDigits would overflow 64
// bits and has to be reported as too large instead of wrapping around.
const SecondsCase kSeconds[] = {
    {"Zero", "0", 0},
    {"Whole", "12", 12 * kS},
    {"Half", "10.5", 10 * kS + kS / 2},
    {"LeadingDot", ".5", kS / 2},
    {"TrailingDot", "5.", 5 * kS},
    {"LeadingZeros", "007.25", 7 * kS + kS / 4},
    {"OneNanosecond", "0.000000001", 1},
    {"NineDecimals", "1.123456789", kS + 123456789},
    {"Largest", "86400", 86400 * kS},
    {"LargestWithZeroDecimals", "86400.000000000", 86400 * kS},
    {"Empty", "", std::nullopt, "not a number"},
    {"Dot", ".", std::nullopt, "not a number"},
    {"Negative", "-1", std::nullopt, "not a number"},
    {"Exponent", "1e3", std::nullopt, "not a number"},
    {"NaN", "nan", std::nullopt, "not a number"},
    {"Infinity", "inf", std::nullopt, "not a number"},
    {"Unit", "5s", std::nullopt, "not a number"},
    {"Comma", "1,5", std::nullopt, "not a number"},
    {"TwoDots", "1..5", std::nullopt, "not a number"},
    {"TenDecimals", "0.0000000001", std::nullopt, "finer than a nanosecond"},
    {"JustPastLargest", "86400.000000001", std::nullopt, "more than 86400"},
    {"ManyDigits", "123456789012345678901234567890", std::nullopt, "more than 86400"},
};

INSTANTIATE_TEST_SUITE_P(Keys, ParseSecondsTest, ::testing::ValuesIn(kSeconds),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(SecondsToTimeTest, RoundsToTheNearestNanosecond) {
  // 0.4e-9 rounds down to 0 and 0.6e-9 up to 1. Negative values and NaN give 0, and infinity gives
  // the largest time.
  struct Case {
    double s;
    sim::Time ns;
  } cases[] = {{0, 0},
               {0.1, 100'000'000},
               {11.5, 11 * kS + kS / 2},
               {1e-9, 1},
               {0.4e-9, 0},
               {0.6e-9, 1},
               {86400, 86400 * kS},
               {-1, 0},
               {std::nan(""), 0},
               {std::numeric_limits<double>::infinity(), std::numeric_limits<sim::Time>::max()}};
  for (const Case &c : cases) EXPECT_EQ(seconds_to_time(c.s), c.ns) << c.s;
}

}  // namespace
}  // namespace lcdsim
