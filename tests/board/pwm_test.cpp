#include <cmath>
#include <limits>
#include <vector>

#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;  // cases print as their name

constexpr unsigned kBacklight = 7;

// When count n of a slice started at `start` begins: n * div / 150 MHz, at the first whole ns
// at or after it.
Time count_time(Time start, std::uint64_t n, std::uint64_t div16) {
  const std::uint64_t num = n * div16 * 1'000'000'000;
  const std::uint64_t den = 16 * std::uint64_t{150'000'000};
  return start + (num + den - 1) / den;
}

struct MapCase {
  unsigned gpio;
  unsigned slice;
  unsigned channel;
};

void PrintTo(const MapCase &c, std::ostream *os) {
  *os << "GPIO " << c.gpio;
}

class PwmMapping : public BoardTest, public ::testing::WithParamInterface<MapCase> {};

TEST_P(PwmMapping, GpioToSliceAndChannel) {
  const MapCase &c = GetParam();
  EXPECT_EQ(pwm_gpio_to_slice_num(c.gpio), c.slice);
  EXPECT_EQ(pwm_gpio_to_channel(c.gpio), c.channel);
  // The level lands on that slice and channel; the write to the slice's compare register is told
  // for both its channels, A then B.
  pwm_set_gpio_level(c.gpio, 1234);
  ASSERT_EQ(rec.pwm.size(), 2u);
  for (unsigned ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(rec.pwm[ch].slice, c.slice);
    EXPECT_EQ(rec.pwm[ch].channel, ch);
    EXPECT_EQ(rec.pwm[ch].level, ch == c.channel ? 1234 : 0) << "channel " << ch;
  }
  EXPECT_EQ(board.pwm().slice(c.slice).level(c.channel), 1234);
  EXPECT_EQ(board.pwm().slice(c.slice).level(1 - c.channel), 0);
}

INSTANTIATE_TEST_SUITE_P(Gpios, PwmMapping,
                         ::testing::ValuesIn(std::vector<MapCase>{
                             {0, 0, 0},
                             {1, 0, 1},
                             {7, 3, 1},  // the backlight
                             {14, 7, 0},
                             {15, 7, 1},
                             {16, 0, 0},  // the pattern repeats every 16 pins
                             {23, 3, 1},
                             {28, 6, 0},
                             {29, 6, 1},
                         }),
                         [](const auto &info) { return "Gpio" + std::to_string(info.param.gpio); });

TEST_F(BoardTest, PwmDefaultConfigIsFreeRunningDivOneFullWrap) {
  const pwm_config c = pwm_get_default_config();
  EXPECT_EQ(c.div, 16u);  // 1.0 in 8.4 fixed point
  EXPECT_EQ(c.top, 0xffffu);
  EXPECT_EQ(c.csr & 0xeu, 0u) << "phase correct or inverted";
}

struct DivCase {
  const char *name;
  float div;
  std::uint32_t fixed;  // (div + 1/32) * 16, cut: the SDK's rounding to the nearest sixteenth
};

void PrintTo(const DivCase &c, std::ostream *os) {
  *os << c.name;
}

class PwmClkdiv : public BoardTest, public ::testing::WithParamInterface<DivCase> {};

TEST_P(PwmClkdiv, RoundedToTheNearestSixteenth) {
  const DivCase &c = GetParam();
  pwm_config cfg = pwm_get_default_config();
  pwm_config_set_clkdiv(&cfg, c.div);
  EXPECT_EQ(cfg.div, c.fixed);
  EXPECT_EQ(cfg.top, 0xffffu) << "wrap touched";
  pwm_init(2, &cfg, false);
  EXPECT_DOUBLE_EQ(board.pwm().slice(2).divider(), c.fixed / 16.0);
}

INSTANTIATE_TEST_SUITE_P(Dividers, PwmClkdiv,
                         ::testing::ValuesIn(std::vector<DivCase>{
                             {"Four", 4.0f, 64},
                             {"One", 1.0f, 16},
                             {"Sixteenths", 2.5625f, 41},
                             {"RoundsToNearestSixteenth", 3.03f, 48},
                             {"JustBelowHalfASixteenthRoundsDown", 1.03f, 16},
                             {"PastHalfASixteenthRoundsUp", 1.04f, 17},
                             {"Highest", 255.9375f, 4095},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

struct ConfigDivPanicCase {
  const char *name;
  float div;
};

class PwmConfigClkdivPanics : public BoardTest,
                              public ::testing::WithParamInterface<ConfigDivPanicCase> {};

// The SDK's parameter check: 1.0 up to, not including, 256.
TEST_P(PwmConfigClkdivPanics, OutsideOneTo256) {
  pwm_config cfg = pwm_get_default_config();
  const std::string text = panic_text([&] { pwm_config_set_clkdiv(&cfg, GetParam().div); });
  EXPECT_EQ(text.rfind("pwm_config_set_clkdiv: divider ", 0), 0u) << text;
  EXPECT_EQ(cfg.div, 16u) << "the config was changed";
}

INSTANTIATE_TEST_SUITE_P(Bad, PwmConfigClkdivPanics,
                         ::testing::ValuesIn(std::vector<ConfigDivPanicCase>{
                             {"BelowOne", 0.25f},
                             {"Zero", 0.0f},
                             {"Negative", -8.0f},
                             {"TwoFiftySix", 256.0f},
                             {"AboveHighest", 300.0f},
                             {"Infinity", std::numeric_limits<float>::infinity()},
                             {"NaN", std::numeric_limits<float>::quiet_NaN()},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

// Within range, yet rounded up to 256: the 4096 does not fit DIV's 12 bits, which keep 0.
TEST_F(BoardTest, PwmConfigDividerRoundedTo256StopsPwmInit) {
  pwm_config cfg = pwm_get_default_config();
  pwm_config_set_clkdiv(&cfg, 255.97f);
  EXPECT_EQ(cfg.div, 4096u);
  const std::string text = panic_text([&] { pwm_init(2, &cfg, true); });
  EXPECT_EQ(text.rfind("pwm_init: writing 0x1000 to PWM CH2_DIV: DIV's integer part 0", 0), 0u)
      << text;
}

TEST_F(BoardTest, PwmInitZeroesBothLevelsAndReportsThem) {
  pwm_set_gpio_level(6, 111);  // slice 3 A
  pwm_set_gpio_level(7, 222);  // slice 3 B
  pwm_set_gpio_level(8, 333);  // slice 4 A: another slice
  sleep_ms(1);
  rec.pwm.clear();
  pwm_config cfg = pwm_get_default_config();
  pwm_config_set_clkdiv(&cfg, 4.0f);
  const Time at = board.now();
  pwm_init(3, &cfg, true);
  ASSERT_EQ(rec.pwm.size(), 2u);
  for (unsigned ch = 0; ch < 2; ++ch) {
    EXPECT_EQ(rec.pwm[ch].t, at);
    EXPECT_EQ(rec.pwm[ch].slice, 3u);
    EXPECT_EQ(rec.pwm[ch].channel, ch);
    EXPECT_EQ(rec.pwm[ch].level, 0);
    EXPECT_EQ(board.pwm().slice(3).level(ch), 0);
  }
  EXPECT_EQ(board.pwm().slice(4).level(0), 333) << "another slice was zeroed";
  const sim::PwmSlice &s = board.pwm().slice(3);
  EXPECT_TRUE(s.enabled());
  EXPECT_EQ(s.wrap(), 0xffff);
  EXPECT_EQ(s.divider_fixed(), 64u);
}

TEST_F(BoardTest, PwmSetGpioLevelLeavesOtherChannel) {
  pwm_config cfg = pwm_get_default_config();
  pwm_init(3, &cfg, false);
  pwm_set_gpio_level(6, 500);
  rec.pwm.clear();
  pwm_set_gpio_level(7, 2500);
  ASSERT_EQ(rec.pwm.size(), 2u);
  EXPECT_EQ(rec.pwm[0].channel, 0u);
  EXPECT_EQ(rec.pwm[0].level, 500) << "channel A told as it stands";
  EXPECT_EQ(rec.pwm[1].channel, 1u);
  EXPECT_EQ(rec.pwm[1].level, 2500);
  EXPECT_EQ(board.pwm().slice(3).level(0), 500);
  EXPECT_EQ(board.pwm().slice(3).level(1), 2500);
}

// The backlight as the device layer sets it up: GPIO 7 in PWM function, divider 4, wrap 65535,
// started; then the level.
class PwmWave : public BoardTest {
 protected:
  void start_backlight(std::uint16_t wrap = 0xffff) {
    gpio_set_function(kBacklight, GPIO_FUNC_PWM);
    pwm_config cfg = pwm_get_default_config();
    pwm_config_set_clkdiv(&cfg, 4.0f);
    pwm_config_set_wrap(&cfg, wrap);
    pwm_init(pwm_gpio_to_slice_num(kBacklight), &cfg, true);
    start = board.now() - kWrite;  // the CSR write that started it, before the call's own cost
  }
  // Edges on the backlight pin as (time, level).
  std::vector<PinEvent> edges() const { return rec.pins_of(kBacklight); }

  Time start = 0;
};

TEST_F(PwmWave, Level2500GivesItsDutyEveryPeriod) {
  sleep_ms(1);  // start off time zero
  start_backlight();
  pwm_set_gpio_level(kBacklight, 2500);  // in force from the first wrap
  sleep_ms(20);
  const std::vector<PinEvent> e = edges();
  const std::uint64_t kPeriod = 65536;
  // 20 ms holds 11 whole periods of 1.7476 ms; the first is dark.
  ASSERT_GE(e.size(), 20u);
  for (std::size_t i = 0; i < e.size(); ++i) {
    const std::uint64_t p = i / 2 + 1;
    const bool rising = i % 2 == 0;
    const Time expected = count_time(start, p * kPeriod + (rising ? 0 : 2500), 64);
    EXPECT_EQ(e[i].t, expected) << "edge " << i;
    EXPECT_EQ(e[i].level, rising) << "edge " << i;
  }
  // Duty and period as a scope would measure them, to the ns.
  const double period_ns = kPeriod * 4 / 150e6 * 1e9;
  const double high_ns = 2500 * 4 / 150e6 * 1e9;
  for (std::size_t i = 2; i + 1 < e.size(); i += 2) {
    EXPECT_NEAR(static_cast<double>(e[i].t - e[i - 2].t), period_ns, 1.0) << "period " << i / 2;
    EXPECT_NEAR(static_cast<double>(e[i + 1].t - e[i].t), high_ns, 1.0) << "high " << i / 2;
  }
}

TEST_F(PwmWave, LevelWrittenMidPeriodTakesEffectAtNextWrap) {
  start_backlight(999);  // 1000 counts of 26.7 ns: 26,667 ns periods
  pwm_set_gpio_level(kBacklight, 100);
  board.advance(count_time(start, 1000 + 50, 64) - board.now());  // period 1, still high
  pwm_set_gpio_level(kBacklight, 700);
  board.advance(count_time(start, 3000, 64) - 1 - board.now());
  const std::vector<PinEvent> e = edges();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].t, count_time(start, 1000, 64));
  EXPECT_EQ(e[1].t, count_time(start, 1100, 64)) << "the new level took effect mid-period";
  EXPECT_EQ(e[2].t, count_time(start, 2000, 64));
  EXPECT_EQ(e[3].t, count_time(start, 2700, 64));
  EXPECT_EQ(board.pwm().slice(3).level_at(board.now(), 1), 700);
}

struct SteadyCase {
  const char *name;
  std::uint16_t wrap;
  std::uint16_t level;
  bool level_high;
};

void PrintTo(const SteadyCase &c, std::ostream *os) {
  *os << c.name;
}

class PwmSteady : public PwmWave, public ::testing::WithParamInterface<SteadyCase> {};

TEST_P(PwmSteady, LevelsOutsideTheCountHoldThePin) {
  const SteadyCase &c = GetParam();
  start_backlight(c.wrap);
  pwm_set_gpio_level(kBacklight, c.level);
  sleep_ms(5);
  const std::vector<PinEvent> e = edges();
  // At most one change, at the first wrap, then steady.
  ASSERT_LE(e.size(), 1u);
  if (!e.empty()) {
    EXPECT_EQ(e[0].t, count_time(start, std::uint64_t{c.wrap} + 1, 64));
  }
  EXPECT_EQ(gpio_get(kBacklight), c.level_high);
}

INSTANTIATE_TEST_SUITE_P(Levels, PwmSteady,
                         ::testing::ValuesIn(std::vector<SteadyCase>{
                             {"ZeroIsDark", 0xffff, 0, false},
                             {"AboveWrapIsOn", 100, 101, true},
                             {"FarAboveWrapIsOn", 100, 60000, true},
                             {"WrapZeroAnyLevelIsOn", 0, 1, true},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PwmWave, LevelEqualToWrapDropsForTheLastCount) {
  start_backlight(9);
  pwm_set_gpio_level(kBacklight, 9);
  board.advance(count_time(start, 30, 64) - 1 - board.now());
  const std::vector<PinEvent> e = edges();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].t, count_time(start, 10, 64));
  EXPECT_EQ(e[1].t, count_time(start, 19, 64));
  EXPECT_FALSE(e[1].level);
  EXPECT_EQ(e[2].t, count_time(start, 20, 64));
  EXPECT_EQ(e[3].t, count_time(start, 29, 64));
}

struct ModeCase {
  const char *name;
  std::uint32_t csr;
  std::uint16_t level;
  bool starts_high;               // the pin before the first wrap (level 0 in force)
  std::vector<std::uint64_t> at;  // counts at which the pin changes, from the first wrap on
};

void PrintTo(const ModeCase &c, std::ostream *os) {
  *os << c.name;
}

class PwmMode : public PwmWave, public ::testing::WithParamInterface<ModeCase> {};

// wrap 9: 10 counts a period, 20 in phase-correct mode (up to 9 and back down).
TEST_P(PwmMode, EdgesFollowCounterModeAndInversion) {
  const ModeCase &c = GetParam();
  gpio_set_function(kBacklight, GPIO_FUNC_PWM);
  pwm_config cfg = pwm_get_default_config();
  pwm_config_set_clkdiv(&cfg, 4.0f);
  pwm_config_set_wrap(&cfg, 9);
  cfg.csr |= c.csr;
  pwm_init(3, &cfg, true);
  start = board.now() - kWrite;  // the CSR write that started it, before the call's own cost
  // Read from the model: gpio_get's own cost would move the level's write off the start.
  EXPECT_EQ(board.pad_level(kBacklight), c.starts_high);
  pwm_set_gpio_level(kBacklight, c.level);
  board.wait_until(count_time(start, 60, 64) - 1);
  std::vector<PinEvent> e = edges();
  if (!e.empty() && e[0].t == start) e.erase(e.begin());  // the pin joining the stopped slice
  ASSERT_EQ(e.size(), c.at.size());
  bool level = c.starts_high;
  for (std::size_t i = 0; i < e.size(); ++i) {
    level = !level;
    EXPECT_EQ(e[i].t, count_time(start, c.at[i], 64)) << "edge " << i;
    EXPECT_EQ(e[i].level, level) << "edge " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Modes, PwmMode,
    ::testing::ValuesIn(std::vector<ModeCase>{
        {"FreeRunning", 0, 3, false, {10, 13, 20, 23, 30, 33, 40, 43, 50, 53}},
        {"Inverted", 1u << 3, 3, true, {10, 13, 20, 23, 30, 33, 40, 43, 50, 53}},
        {"OtherChannelInversionIgnored",
         1u << 2,
         3,
         false,
         {10, 13, 20, 23, 30, 33, 40, 43, 50, 53}},
        {"PhaseCorrectHighAroundTheWrap", 1u << 1, 3, false, {20, 23, 37, 43, 57}},
        {"InvertedDarkIsOn", 1u << 3, 0, true, {}},
    }));

TEST_F(PwmWave, StoppedSliceTakesLevelAtOnce) {
  gpio_set_function(kBacklight, GPIO_FUNC_PWM);
  pwm_config cfg = pwm_get_default_config();
  pwm_init(3, &cfg, false);
  pwm_set_gpio_level(kBacklight, 1);
  EXPECT_TRUE(gpio_get(kBacklight));
  sleep_ms(1);
  EXPECT_EQ(edges().size(), 1u) << "a stopped counter does not run";
}

TEST_F(PwmWave, PinLeavingPwmFunctionStopsEdges) {
  start_backlight();
  pwm_set_gpio_level(kBacklight, 30000);
  sleep_ms(3);
  const std::size_t before = edges().size();
  ASSERT_GT(before, 0u);
  gpio_init(kBacklight);
  sleep_ms(5);
  const std::vector<PinEvent> e = edges();
  // Possibly one more: the pad falling to the input's pull-down.
  EXPECT_LE(e.size(), before + 1);
  EXPECT_FALSE(gpio_get(kBacklight));
}

TEST_F(PwmWave, GpioGetReadsTheWaveformOfItsChannel) {
  start_backlight(99);                  // slice 3; the backlight is its channel B
  gpio_set_function(6, GPIO_FUNC_PWM);  // channel A
  pwm_set_gpio_level(6, 50);
  board.advance(count_time(start, 100 + 10, 64) - board.now());
  EXPECT_TRUE(gpio_get(6));
  board.advance(count_time(start, 100 + 60, 64) - board.now());
  EXPECT_FALSE(gpio_get(6));
  EXPECT_EQ(rec.pins_of(6).size(), 2u);
  EXPECT_TRUE(edges().empty()) << "channel B, level 0, stays dark";
}

// Hears only time: the backlight's pin is watched by nobody, so its edges are never stepped.
class TimeOnly : public sim::BoardObserver {
 public:
  sim::Interests interests() const override { return sim::Interests::time_only(); }
  void on_time(Time now) override { times.push_back(now); }
  std::vector<Time> times;
};

TEST(PwmUnwatched, PinReadsTheWaveformWorkedOutWhenRead) {
  sim::Board board;
  TimeOnly watcher;
  board.add_observer(&watcher);
  gpio_set_function(kBacklight, GPIO_FUNC_PWM);
  pwm_config cfg = pwm_get_default_config();
  pwm_config_set_clkdiv(&cfg, 4.0f);
  pwm_config_set_wrap(&cfg, 999);
  pwm_init(pwm_gpio_to_slice_num(kBacklight), &cfg, true);
  const Time start = board.now() - kWrite;  // pwm_init's CSR write, before its own cost
  pwm_set_gpio_level(kBacklight, 300);      // in force from the first wrap
  const Time slept = board.now();
  watcher.times.clear();
  sleep_ms(20);
  EXPECT_EQ(watcher.times, std::vector<Time>{slept + 20 * kMs}) << "one step, not one per edge";
  // Period 800 (counts 800,000-800,999, after 21.3 ms): high for counts below 300.
  board.advance(count_time(start, 800'000 + 10, 64) - board.now());
  EXPECT_TRUE(gpio_get(kBacklight));
  board.advance(count_time(start, 800'000 + 310, 64) - board.now());
  EXPECT_FALSE(gpio_get(kBacklight));
  board.advance(count_time(start, 801'000 + 299, 64) - board.now());
  EXPECT_TRUE(gpio_get(kBacklight));
}

// Regression: a pad left as the PWM drove it long ago, since nobody stepped its edges.
TEST(PwmUnwatched, KeeperHoldsTheLevelThePinShowedWhenItLeftPwm) {
  sim::Board board;
  gpio_set_function(kBacklight, GPIO_FUNC_PWM);
  gpio_set_pulls(kBacklight, true, true);  // a bus keeper once the PWM lets go
  pwm_config cfg = pwm_get_default_config();
  pwm_config_set_clkdiv(&cfg, 4.0f);
  pwm_config_set_wrap(&cfg, 999);
  pwm_init(pwm_gpio_to_slice_num(kBacklight), &cfg, true);
  pwm_set_gpio_level(kBacklight, 300);
  const Time start = board.now();
  std::uint64_t period = 100;  // each turn is 1 ms (37.5 periods) later
  for (const bool high : {true, false, true}) {
    // High at count 10 of a period, low at count 500.
    board.advance(count_time(start, period * 1000 + (high ? 10 : 500), 64) - board.now());
    period += 100;
    gpio_set_function(kBacklight, GPIO_FUNC_SIO);  // an input: the keeper holds the pad
    sleep_ms(1);
    EXPECT_EQ(gpio_get(kBacklight), high);
    gpio_set_function(kBacklight, GPIO_FUNC_PWM);
  }
}

TEST_F(BoardTest, PwmBadSlicePanics) {
  pwm_config cfg = pwm_get_default_config();
  EXPECT_EQ(panic_text([&] { pwm_init(12, &cfg, true); }), "pwm_init: no PWM slice 12 (0-11)");
  EXPECT_EQ(panic_text([] { pwm_init(0, nullptr, true); }), "pwm_init: null config");
  EXPECT_TRUE(rec.pwm.empty());
}

}  // namespace
}  // namespace boardtest

namespace boardtest {
namespace {

struct SetClkdivCase {
  const char *name;
  float div;
  std::uint32_t fixed;  // 8.4: the SDK cuts the fraction to sixteenths, it does not round
};

class PwmSetClkdiv : public BoardTest, public ::testing::WithParamInterface<SetClkdivCase> {};

TEST_P(PwmSetClkdiv, CutsTheFractionToSixteenths) {
  const SetClkdivCase &c = GetParam();
  pwm_set_clkdiv(2, c.div);
  EXPECT_EQ(board.pwm().slice(2).divider_fixed(), c.fixed);
}

INSTANTIATE_TEST_SUITE_P(Dividers, PwmSetClkdiv,
                         ::testing::ValuesIn(std::vector<SetClkdivCase>{
                             {"One", 1.0f, 16},
                             {"JustBelowTheNextSixteenth", 4.99f, 79},
                             {"SmallFractionCut", 1.05f, 16},
                             {"Highest", 255.99f, 4095},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

struct ClkdivPanicCase {
  const char *name;
  float div;
};

class PwmSetClkdivPanics : public BoardTest,
                           public ::testing::WithParamInterface<ClkdivPanicCase> {};

TEST_P(PwmSetClkdivPanics, OutsideOneTo256) {
  const std::string text = panic_text([&] { pwm_set_clkdiv(2, GetParam().div); });
  EXPECT_EQ(text.rfind("pwm_set_clkdiv: divider ", 0), 0u) << text;
  EXPECT_EQ(board.pwm().slice(2).divider_fixed(), 16u) << "the divider was changed";
}

INSTANTIATE_TEST_SUITE_P(Bad, PwmSetClkdivPanics,
                         ::testing::ValuesIn(std::vector<ClkdivPanicCase>{
                             {"BelowOne", 0.5f},
                             {"TwoFiftySix", 256.0f},
                             {"NaN", std::numeric_limits<float>::quiet_NaN()},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, PwmSetClkdivIntFracAndTheirLimits) {
  pwm_set_clkdiv_int_frac(5, 3, 7);
  EXPECT_EQ(board.pwm().slice(5).divider_fixed(), 3u * 16 + 7);
  pwm_set_clkdiv_int_frac4(6, 255, 15);
  EXPECT_EQ(board.pwm().slice(6).divider_fixed(), 4095u);
  EXPECT_EQ(panic_text([] { pwm_set_clkdiv_int_frac(5, 0, 4); }),
            "pwm_set_clkdiv: integer part 0 (1-255)");
  EXPECT_EQ(panic_text([] { pwm_set_clkdiv_int_frac4(5, 2, 16); }),
            "pwm_set_clkdiv: fraction above 15/16");
  EXPECT_EQ(panic_text([] { pwm_set_wrap(12, 5); }), "pwm_set_wrap: no PWM slice 12 (0-11)");
  EXPECT_EQ(panic_text([] { pwm_set_enabled(12, true); }),
            "pwm_set_enabled: no PWM slice 12 (0-11)");
}

// The SDK reads any channel number but 0 as B.
TEST_F(BoardTest, PwmChannelOtherThanZeroIsB) {
  pwm_set_chan_level(3, 2, 5);
  EXPECT_EQ(board.pwm().slice(3).level(1), 5);
  EXPECT_EQ(board.pwm().slice(3).level(0), 0);
}

// The slice-level calls on the backlight's slice 3 (channel B), its pin watched.
class PwmSliceCalls : public PwmWave {
 protected:
  static constexpr unsigned kSlice = 3;
  // Both channels at once, as the SDK's pwm_set_both_levels writes one register.
  void start_wave(std::uint16_t wrap, std::uint16_t level) {
    start_backlight(wrap);
    pwm_set_both_levels(kSlice, 0, level);
  }
};

TEST_F(PwmSliceCalls, BothLevelsAreReportedAndTakenAtTheNextWrap) {
  start_backlight(999);
  rec.pwm.clear();
  pwm_set_both_levels(kSlice, 11, 100);
  ASSERT_EQ(rec.pwm.size(), 2u);
  EXPECT_EQ(rec.pwm[0].channel, 0u);
  EXPECT_EQ(rec.pwm[0].level, 11);
  EXPECT_EQ(rec.pwm[1].channel, 1u);
  EXPECT_EQ(rec.pwm[1].level, 100);
  pwm_set_chan_level(kSlice, PWM_CHAN_B, 200);
  board.advance(count_time(start, 2000, 64) - 1 - board.now());
  const std::vector<PinEvent> e = edges();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].t, count_time(start, 1000, 64));
  EXPECT_EQ(e[1].t, count_time(start, 1200, 64)) << "the last level written is the one in force";
}

TEST_F(PwmSliceCalls, WrapWrittenWhileRunningTakesEffectAtTheNextWrap) {
  start_wave(999, 100);
  board.advance(count_time(start, 1000 + 50, 64) - board.now());  // inside period 1
  pwm_set_wrap(kSlice, 499);
  EXPECT_EQ(board.pwm().slice(kSlice).wrap(), 499);
  board.advance(count_time(start, 3000, 64) - 1 - board.now());
  const std::vector<PinEvent> e = edges();
  // Period 1 keeps its 1000 counts; from count 2000 on, periods of 500.
  const std::vector<std::uint64_t> counts = {1000, 1100, 2000, 2100, 2500, 2600};
  ASSERT_EQ(e.size(), counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i) {
    EXPECT_EQ(e[i].t, count_time(start, counts[i], 64)) << "edge " << i;
    EXPECT_EQ(e[i].level, i % 2 == 0) << "edge " << i;
  }
}

// As on the chip, a divider is not double-buffered: the count under way keeps its start and
// lasts the new length.
TEST_F(PwmSliceCalls, DividerWrittenWhileRunningTakesEffectAtOnce) {
  start_wave(999, 100);
  // Count 50 of period 1 starts at a whole ns: 1050 counts of 4 / 150 MHz are 28,000 ns.
  const Time written = count_time(start, 1000 + 50, 64);
  board.advance(written - board.now());
  pwm_set_clkdiv_int_frac(kSlice, 8, 0);  // twice as slow: 128 in 8.4
  board.advance(count_time(written, 950 + 100, 128) - board.now());
  const std::vector<PinEvent> e = edges();
  ASSERT_EQ(e.size(), 4u);
  EXPECT_EQ(e[0].t, count_time(start, 1000, 64));
  // From count 50 on, counts of 8 / 150 MHz: the fall at count 100, the wrap at 1000.
  EXPECT_EQ(e[1].t, count_time(written, 50, 128));
  EXPECT_FALSE(e[1].level);
  EXPECT_EQ(e[2].t, count_time(written, 950, 128));
  EXPECT_TRUE(e[2].level);
  EXPECT_EQ(e[3].t, count_time(written, 1050, 128));
  EXPECT_FALSE(e[3].level);
}

TEST_F(PwmSliceCalls, StoppedSliceHoldsItsOutputAndCountsOnWhenStarted) {
  start_wave(999, 500);
  const Time high_at = count_time(start, 1000 + 100, 64);  // period 1, high
  board.advance(high_at - board.now());
  pwm_set_enabled(kSlice, false);
  EXPECT_FALSE(board.pwm().slice(kSlice).enabled());
  sleep_ms(2);  // 75 periods would have passed
  EXPECT_TRUE(gpio_get(kBacklight)) << "the output holds while stopped";
  ASSERT_EQ(edges().size(), 1u);
  const Time resumed = board.now();
  pwm_set_enabled(kSlice, true);
  board.advance(count_time(resumed, 1000, 64) - board.now());
  const std::vector<PinEvent> e = edges();
  ASSERT_EQ(e.size(), 3u);
  // 400 counts to go to the fall, then 500 more to the next wrap.
  EXPECT_NEAR(static_cast<double>(e[1].t - resumed), 400 * 4 / 0.15, 1.0);
  EXPECT_FALSE(e[1].level);
  EXPECT_NEAR(static_cast<double>(e[2].t - resumed), 900 * 4 / 0.15, 1.0);
  EXPECT_TRUE(e[2].level);
}

}  // namespace
}  // namespace boardtest

namespace boardtest {
namespace {

// ---- the counter, modes and enables through the SDK

TEST_F(PwmSliceCalls, CounterReadsAndSetsTheCount) {
  start_wave(999, 500);
  board.advance(count_time(start, 1000 + 100, 64) - board.now());
  EXPECT_EQ(pwm_get_counter(kSlice), 100);
  const Time set_at = board.now();  // the read's 40 ns later
  pwm_set_counter(kSlice, 900);
  board.advance(count_time(set_at, 100, 64) - board.now());
  const std::vector<PinEvent> e = edges();
  ASSERT_EQ(e.size(), 3u);
  EXPECT_EQ(e[1].t, set_at) << "count 900 is not below level 500";
  EXPECT_FALSE(e[1].level);
  EXPECT_EQ(e[2].t, count_time(set_at, 100, 64)) << "the wrap, 100 counts on";
  EXPECT_TRUE(e[2].level);
  EXPECT_EQ(panic_text([&] { pwm_set_counter(kSlice, 1000); }),
            "pwm_set_counter: writing 0x3e8 to PWM CH3_CTR: a counter above the wrap in force is "
            "not modelled");
}

TEST_F(BoardTest, PwmCsrCallsChangeTheirFieldsAlone) {
  pwm_config cfg = pwm_get_default_config();
  pwm_init(3, &cfg, true);
  pwm_set_output_polarity(3, false, true);
  pwm_set_phase_correct(3, true);
  const sim::PwmSlice &s = board.pwm().slice(3);
  EXPECT_TRUE(s.enabled());
  EXPECT_TRUE(s.phase_correct());
  EXPECT_FALSE(s.inverted(0));
  EXPECT_TRUE(s.inverted(1));
  pwm_set_enabled(3, false);
  EXPECT_FALSE(s.enabled());
  EXPECT_TRUE(s.phase_correct() && s.inverted(1)) << "the other fields were changed";
  pwm_set_clkdiv_mode(3, PWM_DIV_FREE_RUNNING);
  EXPECT_EQ(panic_text([] { pwm_set_clkdiv_mode(3, PWM_DIV_B_RISING); }),
            "pwm_set_clkdiv_mode: writing 0x20 to PWM CH3_CSR: only the free-running counting "
            "mode is modelled (not the B pin's gating or edge counting, nor phase nudges)");
  pwm_config_set_clkdiv_mode(&cfg, PWM_DIV_B_HIGH);
  EXPECT_EQ(panic_text([&] { pwm_init(4, &cfg, true); })
                .rfind("pwm_init: writing 0x11 to PWM "
                       "CH4_CSR: only the free-running",
                       0),
            0u);
}

TEST_F(BoardTest, PwmMaskEnabledStartsTheSlicesInTheMaskAndStopsTheRest) {
  pwm_config cfg = pwm_get_default_config();
  pwm_init(0, &cfg, true);
  pwm_set_mask_enabled(1u << 3 | 1u << 5);
  for (unsigned s = 0; s < 12; ++s) {
    EXPECT_EQ(board.pwm().slice(s).enabled(), s == 3 || s == 5) << "slice " << s;
  }
}

TEST_F(BoardTest, PwmConfigSettersFillTheControlRegistersFields) {
  pwm_config cfg = pwm_get_default_config();
  pwm_config_set_phase_correct(&cfg, true);
  pwm_config_set_output_polarity(&cfg, true, false);
  pwm_config_set_clkdiv_int_frac4(&cfg, 3, 9);
  EXPECT_EQ(cfg.csr, 0x6u);
  EXPECT_EQ(cfg.div, 0x39u);
  pwm_config_set_clkdiv_int(&cfg, 255);
  EXPECT_EQ(cfg.div, 0xff0u);
  pwm_init(2, &cfg, false);
  EXPECT_TRUE(board.pwm().slice(2).phase_correct());
  EXPECT_TRUE(board.pwm().slice(2).inverted(0));
  EXPECT_EQ(board.pwm().slice(2).divider_fixed(), 0xff0u);
  EXPECT_EQ(panic_text([&] { pwm_config_set_clkdiv_int(&cfg, 256); }),
            "pwm_config_set_clkdiv_int_frac4: integer part 256 (1-255)");
  EXPECT_EQ(panic_text([&] { pwm_config_set_clkdiv_int_frac(&cfg, 1, 16); }),
            "pwm_config_set_clkdiv_int_frac4: fraction 16 (0-15 sixteenths)");
}

// ---- wrap interrupts

// What a wrap handler saw. Handlers are plain functions, as the SDK's are.
struct WrapLog {
  unsigned slice = 0;
  unsigned clear_every = 1;  // the handler clears the flag on every n-th entry
  std::vector<Time> at;
};
WrapLog g_line0, g_line1;

void log_wrap(WrapLog &log) {
  log.at.push_back(sim::Board::active().now());
  if (log.at.size() % log.clear_every == 0) pwm_clear_irq(log.slice);
}
void on_wrap_line0() {
  log_wrap(g_line0);
}
void on_wrap_line1() {
  log_wrap(g_line1);
}

// Slices with no pin in PWM function: their wraps are events for the interrupt alone.
class PwmWrapIrq : public BoardTest {
 protected:
  PwmWrapIrq() { g_line0 = g_line1 = WrapLog{}; }

  // Starts `slice` with periods of (wrap + 1) counts of div16 / 16 / 150 MHz; returns when.
  Time start_slice(unsigned slice, std::uint16_t wrap, std::uint8_t div_int = 4) {
    pwm_config cfg = pwm_get_default_config();
    pwm_config_set_clkdiv_int(&cfg, div_int);
    pwm_config_set_wrap(&cfg, wrap);
    pwm_init(slice, &cfg, true);
    return board.now() - kWrite;  // the CSR write that started it, before the call's own cost
  }
  static void handle(unsigned line, irq_handler_t handler) {
    irq_set_exclusive_handler(line, handler);
    irq_set_enabled(line, true);
  }
};

TEST_F(PwmWrapIrq, HandlerRunsOncePerPeriodAtTheWrap) {
  g_line0.slice = 5;
  const Time start = start_slice(5, 999);  // 26,666.67 ns periods
  pwm_clear_irq(5);
  pwm_set_irq_enabled(5, true);
  handle(PWM_DEFAULT_IRQ_NUM(), on_wrap_line0);
  sleep_ms(1);
  // 1 ms holds 37.5 periods.
  ASSERT_EQ(g_line0.at.size(), 37u);
  for (std::size_t k = 0; k < g_line0.at.size(); ++k) {
    EXPECT_EQ(g_line0.at[k], count_time(start, (k + 1) * 1000, 64)) << "wrap " << k + 1;
  }
  EXPECT_EQ(pwm_get_irq_status_mask(), 0u) << "each handler cleared its flag";
}

TEST_F(PwmWrapIrq, HandlerThatLeavesTheFlagUpIsEnteredAgain) {
  g_line0.slice = 5;
  g_line0.clear_every = 3;
  const Time start = start_slice(5, 999);
  pwm_set_irq_enabled(5, true);
  handle(PWM_IRQ_WRAP_0, on_wrap_line0);
  board.advance(count_time(start, 2000, 64) + 1000 - board.now());
  // The line stays raised while the flag is up: entered again after each 160 ns return.
  const Time w1 = count_time(start, 1000, 64), w2 = count_time(start, 2000, 64);
  EXPECT_EQ(g_line0.at, (std::vector<Time>{w1, w1 + 160, w1 + 320, w2, w2 + 160, w2 + 320}));
}

TEST_F(PwmWrapIrq, EachLineServesTheSlicesEnabledForIt) {
  g_line0.slice = 6;
  g_line1.slice = 5;
  const Time start5 = start_slice(5, 999);
  const Time start6 = start_slice(6, 99, 15);  // 10,000 ns periods, never at slice 5's wraps
  pwm_irqn_set_slice_enabled(1, 5, true);
  pwm_set_irq0_enabled(6, true);
  handle(PWM_IRQ_WRAP_0, on_wrap_line0);
  handle(PWM_IRQ_WRAP_1, on_wrap_line1);
  sleep_us(55);
  ASSERT_EQ(g_line1.at.size(), 2u);
  for (std::size_t k = 0; k < 2; ++k) {
    EXPECT_EQ(g_line1.at[k], count_time(start5, (k + 1) * 1000, 64)) << "slice 5 wrap " << k + 1;
  }
  ASSERT_EQ(g_line0.at.size(), 5u);
  for (std::size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(g_line0.at[k], count_time(start6, (k + 1) * 100, 240)) << "slice 6 wrap " << k + 1;
  }
}

TEST_F(PwmWrapIrq, DisablingTheSliceInterruptStopsTheHandler) {
  g_line0.slice = 5;
  const Time start = start_slice(5, 999);
  pwm_set_irq_mask_enabled(1u << 5, true);
  handle(PWM_IRQ_WRAP_0, on_wrap_line0);
  board.advance(count_time(start, 1500, 64) - board.now());
  pwm_set_irq_mask_enabled(1u << 5, false);
  sleep_ms(1);
  EXPECT_EQ(g_line0.at, std::vector<Time>{count_time(start, 1000, 64)});
  EXPECT_EQ(board.pwm().raw_flags(board.now()), 1u << 5) << "the flag is raised all the same";
}

TEST_F(PwmWrapIrq, StatusMasksShowEnabledAndForcedFlags) {
  const Time start = start_slice(5, 99, 1);  // 666.67 ns periods
  pwm_set_irq_enabled(5, true);
  pwm_set_irq1_mask_enabled(1u << 5 | 1u << 9, true);
  pwm_set_irq1_enabled(9, false);
  board.advance(count_time(start, 100, 16) - board.now());
  EXPECT_EQ(pwm_get_irq_status_mask(), 1u << 5);
  EXPECT_EQ(pwm_get_irq0_status_mask(), 1u << 5);
  EXPECT_EQ(pwm_irqn_get_status_mask(1), 1u << 5);
  pwm_clear_irq(5);
  EXPECT_EQ(pwm_get_irq1_status_mask(), 0u);
  pwm_force_irq1(2);
  pwm_force_irq1(3);  // a plain write of INTF: the first force is gone
  EXPECT_EQ(pwm_get_irq1_status_mask(), 1u << 3);
  pwm_irqn_force(0, 11);
  EXPECT_EQ(pwm_get_irq0_status_mask(), 1u << 11);
  pwm_force_irq(20);  // no slice: a bit INTF does not keep
  EXPECT_EQ(pwm_get_irq0_status_mask(), 0u);
}

TEST_F(BoardTest, PwmInterruptCallsCheckTheirParameters) {
  EXPECT_EQ(panic_text([] { pwm_set_irq_mask_enabled(1u << 8, true); }),
            "pwm_set_irq_mask_enabled: slice mask 256 (below 256: the SDK checks for slices 0-7)");
  EXPECT_EQ(panic_text([] { pwm_irqn_set_slice_enabled(2, 0, true); }),
            "pwm_irqn_set_slice_enabled: no PWM interrupt 2 (0 or 1)");
  EXPECT_EQ(panic_text([] { pwm_irqn_get_status_mask(2); }),
            "pwm_irqn_get_status_mask: no PWM interrupt 2 (0 or 1)");
  EXPECT_EQ(panic_text([] { pwm_set_irq_enabled(12, true); }),
            "pwm_set_irq_enabled: no PWM slice 12 (0-11)");
  EXPECT_EQ(panic_text([] { pwm_clear_irq(32); }), "pwm_clear_irq: no PWM slice 32 (0-11)");
}

}  // namespace
}  // namespace boardtest
