// The SDK's masked GPIO calls and GPIO interrupts.

#include <cstdint>
#include <vector>

#include "hardware/irq.h"
#include "support.h"

namespace {

using boardtest::BoardTest;
using boardtest::kMs;
using boardtest::kWrite;
using boardtest::panic_text;
using sim::Time;

enum class Op { PutMasked, PutAll, SetMask, ClrMask, XorMask, DirMasked, DirOut, DirIn };

struct MaskCase {
  const char *name;
  Op op;
  std::uint32_t mask, value;
  std::uint32_t levels, outputs;  // gpio_get_out_level and gpio_is_dir_out of pins 0-29 after
};

void PrintTo(const MaskCase &c, std::ostream *os) {
  *os << c.name;
}

class Masks : public BoardTest, public ::testing::WithParamInterface<MaskCase> {};

// From outputs 0-3 driven 0101 (pins 0 and 2 high) and inputs elsewhere.
TEST_P(Masks, ActOnTheirPinsOnly) {
  const MaskCase &c = GetParam();
  gpio_init_mask(0x3fffffff);
  gpio_set_dir_out_masked(0xf);
  gpio_put_masked(0xf, 0x5);
  switch (c.op) {
    case Op::PutMasked:
      gpio_put_masked(c.mask, c.value);
      break;
    case Op::PutAll:
      gpio_put_all(c.value);
      break;
    case Op::SetMask:
      gpio_set_mask(c.mask);
      break;
    case Op::ClrMask:
      gpio_clr_mask(c.mask);
      break;
    case Op::XorMask:
      gpio_xor_mask(c.mask);
      break;
    case Op::DirMasked:
      gpio_set_dir_masked(c.mask, c.value);
      break;
    case Op::DirOut:
      gpio_set_dir_out_masked(c.mask);
      break;
    case Op::DirIn:
      gpio_set_dir_in_masked(c.mask);
      break;
  }
  std::uint32_t levels = 0, outputs = 0;
  for (uint pin = 0; pin < 30; ++pin) {
    if (gpio_get_out_level(pin)) levels |= 1u << pin;
    if (gpio_is_dir_out(pin)) outputs |= 1u << pin;
    EXPECT_EQ(gpio_get_dir(pin), gpio_is_dir_out(pin) ? uint{GPIO_OUT} : uint{GPIO_IN});
  }
  EXPECT_EQ(levels, c.levels);
  EXPECT_EQ(outputs, c.outputs);
  // Outputs show their level on the pads; inputs read their pulls (pulled down at reset).
  EXPECT_EQ(gpio_get_all(), c.levels & c.outputs);
}

INSTANTIATE_TEST_SUITE_P(Ops, Masks,
                         ::testing::ValuesIn(std::vector<MaskCase>{
                             {"PutMaskedTakesValueInTheMask", Op::PutMasked, 0x6, 0xf, 0x7, 0xf},
                             {"PutAllIgnoresBitsPastPin29", Op::PutAll, 0, 0xc000000a, 0xa, 0xf},
                             {"SetMask", Op::SetMask, 0x12, 0, 0x17, 0xf},
                             {"ClrMask", Op::ClrMask, 0x5, 0, 0x0, 0xf},
                             {"XorMask", Op::XorMask, 0x3, 0, 0x6, 0xf},
                             {"DirMaskedTakesValueInTheMask", Op::DirMasked, 0x30, 0x10, 0x5, 0x1f},
                             {"DirOut", Op::DirOut, 0x100, 0, 0x5, 0x10f},
                             {"DirIn", Op::DirIn, 0x3, 0, 0x5, 0xc},
                         }),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, PullsAndFunctionsReadBack) {
  gpio_init(3);
  EXPECT_EQ(gpio_get_function(3), GPIO_FUNC_SIO);
  EXPECT_FALSE(gpio_is_pulled_up(3));
  EXPECT_TRUE(gpio_is_pulled_down(3));
  gpio_pull_up(3);
  EXPECT_TRUE(gpio_is_pulled_up(3));
  EXPECT_FALSE(gpio_is_pulled_down(3));
  EXPECT_TRUE(gpio_get(3));
  gpio_set_input_enabled(3, false);
  EXPECT_FALSE(gpio_get(3)) << "a pin whose input is off reads 0";
  EXPECT_EQ(gpio_get_all() & 0x8, 0u);
  gpio_set_input_enabled(3, true);
  gpio_disable_pulls(3);
  EXPECT_FALSE(gpio_is_pulled_up(3));
  EXPECT_FALSE(gpio_is_pulled_down(3));
  gpio_set_function(3, GPIO_FUNC_PWM);
  EXPECT_EQ(gpio_get_function(3), GPIO_FUNC_PWM);
}

// ---- interrupts

struct Seen {
  Time t;
  uint gpio;
  std::uint32_t events;
};
std::vector<Seen> g_seen;

void on_gpio(uint gpio, std::uint32_t events) {
  g_seen.push_back({sim::Board::active().now(), gpio, events});
}

void on_gpio_once(uint gpio, std::uint32_t events) {
  on_gpio(gpio, events);
  gpio_set_irq_enabled(gpio, GPIO_IRQ_LEVEL_LOW, false);
}

constexpr uint kKey = 21;

struct EdgeCase {
  const char *name;
  std::uint32_t events;
  gpio_irq_callback_t callback;
  std::vector<std::pair<Time, std::uint32_t>> seen;  // time, events
};

void PrintTo(const EdgeCase &c, std::ostream *os) {
  *os << c.name;
}

class GpioIrq : public BoardTest, public ::testing::WithParamInterface<EdgeCase> {};

// Key held from 1 ms to 2 ms on a pulled-up pin.
TEST_P(GpioIrq, CallbackRunsAtTheEventsTime) {
  const EdgeCase &c = GetParam();
  g_seen.clear();
  gpio_init(kKey);
  gpio_pull_up(kKey);
  board.schedule_input(1 * kMs, kKey, sim::Drive::Low);
  board.schedule_input(2 * kMs, kKey, sim::Drive::None);
  gpio_set_irq_enabled_with_callback(kKey, c.events, true, c.callback);
  sleep_ms(3);
  std::vector<std::pair<Time, std::uint32_t>> seen;
  for (const Seen &s : g_seen) {
    EXPECT_EQ(s.gpio, kKey);
    seen.emplace_back(s.t, s.events);
  }
  EXPECT_EQ(seen, c.seen);
}

INSTANTIATE_TEST_SUITE_P(
    Events, GpioIrq,
    ::testing::ValuesIn(std::vector<EdgeCase>{
        {"FallingEdge", GPIO_IRQ_EDGE_FALL, on_gpio, {{1 * kMs, GPIO_IRQ_EDGE_FALL}}},
        {"RisingEdge", GPIO_IRQ_EDGE_RISE, on_gpio, {{2 * kMs, GPIO_IRQ_EDGE_RISE}}},
        {"BothEdges",
         GPIO_IRQ_EDGE_FALL | GPIO_IRQ_EDGE_RISE,
         on_gpio,
         {{1 * kMs, GPIO_IRQ_EDGE_FALL}, {2 * kMs, GPIO_IRQ_EDGE_RISE}}},
        {"LevelDisabledInItsCallback",
         GPIO_IRQ_LEVEL_LOW,
         on_gpio_once,
         {{1 * kMs, GPIO_IRQ_LEVEL_LOW}}},
    }),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(BoardTest, HeldLevelKeepsCallingButTimeStillPasses) {
  g_seen.clear();
  gpio_init(kKey);  // pulled down: low
  board.set_deadline(10'000);
  EXPECT_THROW(gpio_set_irq_enabled_with_callback(kKey, GPIO_IRQ_LEVEL_LOW, true, on_gpio),
               sim::RunEnd);
  EXPECT_EQ(board.now(), 10'000u);
  ASSERT_GE(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[1].t - g_seen[0].t, sim::Board::kIrqEntryExitNs);
}

TEST_F(BoardTest, StaleEdgeIsAcknowledgedWhenEnabled) {
  g_seen.clear();
  gpio_init(kKey);
  gpio_pull_up(kKey);
  board.schedule_input(1 * kMs, kKey, sim::Drive::Low);
  sleep_ms(2);  // the edge is latched, nobody listens
  EXPECT_EQ(gpio_get_irq_event_mask(kKey), 0u);
  gpio_set_irq_enabled_with_callback(kKey, GPIO_IRQ_EDGE_FALL, true, on_gpio);
  sleep_ms(1);
  EXPECT_TRUE(g_seen.empty());
}

// ---- the SDK's callback rules (hardware_gpio/gpio.c)

void on_gpio_other(uint gpio, std::uint32_t events) {
  on_gpio(gpio, events | 0x100);  // told apart from on_gpio's calls
}

class GpioCallback : public BoardTest {
 protected:
  // Key A's pin as the firmware sets it up, held from 1 ms.
  void SetUp() override {
    g_seen.clear();
    gpio_init(kKey);
    gpio_pull_up(kKey);
    board.schedule_input(1 * kMs, kKey, sim::Drive::Low);
  }
  std::vector<std::pair<Time, std::uint32_t>> seen() const {
    std::vector<std::pair<Time, std::uint32_t>> out;
    for (const Seen &s : g_seen) out.emplace_back(s.t, s.events);
    return out;
  }
  using Seen_ = std::vector<std::pair<Time, std::uint32_t>>;
};

TEST_F(GpioCallback, SettingItLeavesTheBankLineAsItWas) {
  gpio_set_irq_callback(on_gpio);
  gpio_set_irq_enabled(kKey, GPIO_IRQ_EDGE_FALL, true);
  EXPECT_FALSE(irq_is_enabled(IO_IRQ_BANK0));
  sleep_ms(2);
  EXPECT_TRUE(g_seen.empty()) << "IO_IRQ_BANK0 is not enabled";
  // The edge is latched all the while: enabling the line runs the callback at once, in the call.
  const Time enabled_at = board.now();
  irq_set_enabled(IO_IRQ_BANK0, true);
  ASSERT_EQ(g_seen.size(), 1u);
  EXPECT_EQ(g_seen[0].events, GPIO_IRQ_EDGE_FALL);
  EXPECT_GE(g_seen[0].t, enabled_at);
  EXPECT_LE(g_seen[0].t, enabled_at + kWrite);
}

TEST_F(GpioCallback, WithCallbackSetsTheCallbackEvenWhenDisabling) {
  gpio_set_irq_enabled_with_callback(kKey, GPIO_IRQ_EDGE_FALL, false, on_gpio);
  EXPECT_FALSE(irq_is_enabled(IO_IRQ_BANK0));
  gpio_set_irq_enabled(kKey, GPIO_IRQ_EDGE_FALL, true);
  irq_set_enabled(IO_IRQ_BANK0, true);
  sleep_ms(2);
  EXPECT_EQ(seen(), (Seen_{{1 * kMs, GPIO_IRQ_EDGE_FALL}}));
}

TEST_F(GpioCallback, ALaterCallbackReplacesTheFirst) {
  gpio_set_irq_enabled_with_callback(kKey, GPIO_IRQ_EDGE_FALL, true, on_gpio);
  gpio_set_irq_callback(on_gpio_other);
  sleep_ms(2);
  EXPECT_EQ(seen(), (Seen_{{1 * kMs, GPIO_IRQ_EDGE_FALL | 0x100}}));
}

TEST_F(GpioCallback, NoCallbackRemovesTheHandler) {
  gpio_set_irq_enabled_with_callback(kKey, GPIO_IRQ_EDGE_FALL, true, on_gpio);
  gpio_set_irq_callback(nullptr);
  EXPECT_TRUE(irq_is_enabled(IO_IRQ_BANK0));
  // The line stays enabled with no handler: its vector is the SDK's __unhandled_user_irq, which
  // stops the core at the edge.
  board.set_deadline(2 * kMs);
  EXPECT_EQ(panic_text([] { sleep_ms(3); }),
            "unhandled interrupt 21 (IO_IRQ_BANK0): enabled and raised with no handler set");
  EXPECT_EQ(board.now(), 1 * kMs);
  EXPECT_TRUE(g_seen.empty());
  EXPECT_EQ(board.io_bank0().read(sim::IoBank0::kProc0Ints0 + 8) >> 20, GPIO_IRQ_EDGE_FALL);
}

TEST_F(GpioCallback, AfterAnExclusiveHandlerPanics) {
  irq_set_exclusive_handler(IO_IRQ_BANK0, [] {});
  gpio_set_irq_callback(nullptr);  // nothing to add: the SDK does nothing
  EXPECT_EQ(panic_text([] { gpio_set_irq_callback(on_gpio); }),
            "gpio_set_irq_callback: IO_IRQ_BANK0 has an exclusive handler already");
}

// The SDK's handler reads each group of eight pins' events once, then calls back pin by pin: a
// callback that disables a later pin of its group does not stop that pin's call in this round.
void disable_key_b(uint gpio, std::uint32_t events) {
  on_gpio(gpio, events);
  if (gpio == 20) gpio_set_irq_enabled(21, GPIO_IRQ_EDGE_FALL, false);
}

TEST_F(GpioCallback, EventsOfAGroupAreReadOnceARound) {
  gpio_init(20);
  gpio_pull_up(20);
  board.schedule_input(1 * kMs, 20, sim::Drive::Low);  // with key A on 21
  gpio_set_irq_enabled_with_callback(20, GPIO_IRQ_EDGE_FALL, true, disable_key_b);
  gpio_set_irq_enabled(kKey, GPIO_IRQ_EDGE_FALL, true);
  sleep_ms(2);
  ASSERT_EQ(g_seen.size(), 2u);
  EXPECT_EQ(g_seen[0].gpio, 20u);
  EXPECT_EQ(g_seen[1].gpio, kKey);
  // The same round: only the first callback's own SDK call between them.
  EXPECT_EQ(g_seen[1].t, g_seen[0].t + kWrite);
}

// An observer of one pin: watching a pin makes its PWM edges visible to the board's observers.
class PinWatcher : public sim::BoardObserver {
 public:
  explicit PinWatcher(unsigned pin) : pin_(pin) {}
  sim::Interests interests() const override {
    sim::Interests i;
    i.pins = sim::Interests::pin(pin_);
    return i;
  }

 private:
  unsigned pin_;
};

int g_rises = 0;
void count_rise(uint, uint32_t) {
  ++g_rises;
}

class PwmEdgeIrq : public BoardTest, public ::testing::WithParamInterface<bool> {};

// Regression: PWM edges were stepped only on pins an observer watched, so an edge interrupt on a
// PWM pin saw nothing unless the pin was traced.
TEST_P(PwmEdgeIrq, FiresOnEveryRisingEdgeWhetherWatchedOrNot) {
  const bool watched = GetParam();
  PinWatcher watcher(7);
  if (watched) board.add_observer(&watcher);
  g_rises = 0;
  // GPIO 7 is slice 3, channel B: 150 MHz / 1500 counts = 100 kHz, high for half of each period.
  gpio_set_function(7, GPIO_FUNC_PWM);
  pwm_config c = pwm_get_default_config();
  pwm_config_set_wrap(&c, 1499);
  pwm_init(3, &c, false);
  pwm_set_chan_level(3, PWM_CHAN_B, 750);
  gpio_set_irq_enabled_with_callback(7, GPIO_IRQ_EDGE_RISE, true, count_rise);
  pwm_set_enabled(3, true);
  sleep_ms(1);
  EXPECT_EQ(g_rises, 100);
  if (watched) board.remove_observer(&watcher);
}

INSTANTIATE_TEST_SUITE_P(Pin, PwmEdgeIrq, ::testing::Bool(),
                         [](const auto &info) { return info.param ? "Watched" : "Unwatched"; });

}  // namespace
