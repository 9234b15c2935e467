// An interrupt enabled and raised with no handler: the SDK's __unhandled_user_irq stops the core,
// here the run ends as a panic naming the line, when the handler would have run.
#include <string>
#include <vector>

#include "hardware/irq.h"
#include "hardware/sync.h"
#include "support.h"

namespace boardtest {
namespace {

using boardtest::operator<<;  // cases print as their name

struct UnhandledCase {
  const char *name;
  void (*firmware)();  // sets up and raises; ends in sleep_ms(5) unless it ends first
  const char *message;
  Time at;
};

void PrintTo(const UnhandledCase &c, std::ostream *os) {
  *os << c.name;
}

class Unhandled : public BoardTest, public ::testing::WithParamInterface<UnhandledCase> {};

TEST_P(Unhandled, EndsTheRunAsAPanicNamingTheLine) {
  const UnhandledCase &c = GetParam();
  // A line served by nothing must not keep the run going.
  board.set_deadline(10 * kMs);
  EXPECT_EQ(panic_text([&c] {
              c.firmware();
              sleep_ms(5);
            }),
            c.message);
  EXPECT_EQ(board.now(), c.at);
}

void pend(uint num) {
  irq_set_enabled(num, true);
  irq_set_pending(num);
}

void noop_handler() {}

INSTANTIATE_TEST_SUITE_P(
    Lines, Unhandled,
    ::testing::ValuesIn(std::vector<UnhandledCase>{
        {"PendedBySoftware", [] { pend(SPI0_IRQ); },
         "unhandled interrupt 31 (SPI0_IRQ): enabled and raised with no handler set", 2 * kWrite},
        {"LastLine", [] { pend(SPARE_IRQ_5); },
         "unhandled interrupt 51 (SPARE_IRQ_5): enabled and raised with no handler set",
         2 * kWrite},
        {"HandlerRemoved",
         [] {
           irq_set_exclusive_handler(DMA_IRQ_1, noop_handler);
           irq_remove_handler(DMA_IRQ_1, noop_handler);
           pend(DMA_IRQ_1);
         },
         "unhandled interrupt 11 (DMA_IRQ_1): enabled and raised with no handler set", 4 * kWrite},
        // Each set-up call costs a write. A pending line that is disabled waits; enabling it
        // takes it.
        {"DisabledLineWaitsForItsEnable",
         [] {
           irq_set_pending(UART0_IRQ);
           sleep_ms(1);
           irq_set_enabled(UART0_IRQ, true);
         },
         "unhandled interrupt 33 (UART0_IRQ): enabled and raised with no handler set",
         1 * kMs + 2 * kWrite},
        // Masked, it waits for the mask to go.
        {"MaskedUntilRestored",
         [] {
           const uint32_t status = save_and_disable_interrupts();
           pend(SPI1_IRQ);
           sleep_ms(2);
           restore_interrupts(status);
         },
         "unhandled interrupt 32 (SPI1_IRQ): enabled and raised with no handler set",
         2 * kMs + 3 * kWrite},
        // A hardware source: slice 0 wraps every 15,000 cycles of 150 MHz, first at 100 us.
        {"PwmWrap",
         [] {
           pwm_config c = pwm_get_default_config();
           pwm_config_set_wrap(&c, 14'999);
           pwm_set_irq_enabled(0, true);
           irq_set_enabled(PWM_DEFAULT_IRQ_NUM(), true);
           pwm_init(0, &c, true);
         },
         "unhandled interrupt 8 (PWM_IRQ_WRAP_0): enabled and raised with no handler set",
         100'000 + 2 * kWrite},
    }),
    [](const auto &info) { return std::string(info.param.name); });

// A line neither enabled nor handled stays pending and stops nothing.
TEST_F(BoardTest, DisabledLineWithoutHandlerStaysPending) {
  irq_set_pending(SPI0_IRQ);
  sleep_ms(1);
  EXPECT_EQ(board.now(), 1 * kMs + kWrite);
  EXPECT_TRUE(board.irqs().pending(SPI0_IRQ));
}

}  // namespace
}  // namespace boardtest
