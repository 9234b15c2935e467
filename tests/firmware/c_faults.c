// The SDK's ways of stopping, from C: each command typed into the console makes one, and each
// ends the run as the board's panic. Built with NDEBUG, as a release build is, so that
// hard_assert is the SDK's own check rather than assert.
#undef NDEBUG
#define NDEBUG 1

#include <stdio.h>

#include "hardware/clocks.h"
#include "hardware/irq.h"
#include "hardware/pwm.h"
#include "pico/stdlib.h"

// PWM_IRQ_WRAP_0 enabled with no handler: the first wrap, 100 us after the start, stops the core.
static void wrap_without_handler(void) {
  pwm_config config = pwm_get_default_config();
  pwm_config_set_wrap(&config, 14999);
  pwm_set_irq_enabled(0, true);
  irq_set_enabled(PWM_DEFAULT_IRQ_NUM(), true);
  pwm_init(0, &config, true);
}

int main(void) {
  stdio_init_all();
  puts("command?");
  const int command = getchar_timeout_us(1000 * 1000);
  switch (command) {
    case 'p':
      panic("sensor %d out of range", 7);
    case 'u':
      panic_unsupported();
    case 'h':
      hard_assert(command == 'x');
      break;
    case 'i':
      wrap_without_handler();
      break;
    case 'c':
      clock_gpio_init(21, 6, 10.5f);
      break;
    default:
      break;
  }
  sleep_ms(1);
  puts("no stop");
  return 0;
}
