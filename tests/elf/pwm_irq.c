// PWM wrap interrupts: a slice counting at 1 MHz wraps every millisecond; its handler counts the
// wraps and turns the interrupt off at the tenth.
#include <stdio.h>

#include "hardware/clocks.h"
#include "hardware/irq.h"
#include "hardware/pwm.h"
#include "pico/stdlib.h"

#define PIN 2

static uint slice;
static volatile uint32_t wraps;
static volatile uint32_t tenth_at_us;

static void on_wrap(void) {
  pwm_clear_irq(slice);
  if (++wraps == 10) {
    tenth_at_us = time_us_32();
    pwm_set_irq_enabled(slice, false);
  }
}

int main(void) {
  stdio_init_all();
  slice = pwm_gpio_to_slice_num(PIN);
  gpio_set_function(PIN, GPIO_FUNC_PWM);
  pwm_config config = pwm_get_default_config();
  pwm_config_set_clkdiv_int(&config, 150);  // clk_sys 150 MHz: 1 MHz
  pwm_config_set_wrap(&config, 999);
  pwm_init(slice, &config, false);
  pwm_set_gpio_level(PIN, 250);

  pwm_clear_irq(slice);
  pwm_set_irq_enabled(slice, true);
  irq_set_exclusive_handler(PWM_IRQ_WRAP, on_wrap);
  irq_set_enabled(PWM_IRQ_WRAP, true);
  uint32_t start = time_us_32();
  pwm_set_enabled(slice, true);
  sleep_ms(25);
  printf("slice %u, clk_sys %lu Hz\n", slice, clock_get_hz(clk_sys));
  printf("wraps in 25 ms: %lu\n", wraps);
  printf("tenth wrap after %lu ms\n", (tenth_at_us - start) / 1000);
  uint16_t count = pwm_get_counter(slice);
  busy_wait_us(3);
  printf("counter running: %s\n", pwm_get_counter(slice) != count ? "yes" : "no");
  return 0;
}
