// A C program on the simulated SDK, written as programs for the SDK are: the headers' C linkage,
// pico.h's macros and the pico2 board's defaults, and calls of each kind made from C.
#include <stdio.h>

#include "hardware/gpio.h"
#include "hardware/irq.h"
#include "hardware/pwm.h"
#include "hardware/spi.h"
#include "pico/stdlib.h"

static int alarms;
static int ticks;
static int wraps;

static int64_t on_alarm(__unused alarm_id_t id, void *user_data) {
  *(int *)user_data += 1;
  return 0;
}

static bool on_tick(__unused repeating_timer_t *rt) {
  return ++ticks < 3;
}

static void __not_in_flash_func(on_wrap)(void) {
  pwm_clear_irq(pwm_gpio_to_slice_num(PICO_DEFAULT_LED_PIN));
  wraps++;
}

int main(void) {
  stdio_init_all();
  const uint led = PICO_DEFAULT_LED_PIN;
  gpio_init(led);
  gpio_set_dir(led, GPIO_OUT);
  for (int i = 0; i < 4; i++) {
    gpio_put(led, i % 2);
    printf("led %d ", gpio_get(led));
    sleep_ms(1);
  }
  printf("\n");

  add_alarm_in_ms(2, on_alarm, &alarms, false);
  repeating_timer_t timer;
  add_repeating_timer_ms(1, on_tick, NULL, &timer);
  sleep_ms(10);
  printf("alarms %d ticks %d\n", alarms, ticks);

  // The LED's slice wraps every 15,000 cycles of 150 MHz, 100 us: 9 wraps in 950 us.
  const uint slice = pwm_gpio_to_slice_num(led);
  gpio_set_function(led, GPIO_FUNC_PWM);
  pwm_config config = pwm_get_default_config();
  pwm_config_set_wrap(&config, 14999);
  pwm_clear_irq(slice);
  pwm_set_irq_enabled(slice, true);
  irq_set_exclusive_handler(PWM_DEFAULT_IRQ_NUM(), on_wrap);
  irq_set_enabled(PWM_DEFAULT_IRQ_NUM(), true);
  pwm_init(slice, &config, true);
  sleep_us(950);
  pwm_set_enabled(slice, false);
  printf("wraps %d\n", wraps);

#if defined(spi_default) && defined(PICO_DEFAULT_SPI_SCK_PIN) && \
    defined(PICO_DEFAULT_SPI_TX_PIN) && defined(PICO_DEFAULT_SPI_RX_PIN)
  // The board's default SPI on its default pins. Nothing drives MISO: what comes back is 0.
  const uint baud = spi_init(spi_default, 1000 * 1000);
  gpio_set_function(PICO_DEFAULT_SPI_SCK_PIN, GPIO_FUNC_SPI);
  gpio_set_function(PICO_DEFAULT_SPI_TX_PIN, GPIO_FUNC_SPI);
  gpio_set_function(PICO_DEFAULT_SPI_RX_PIN, GPIO_FUNC_SPI);
  const uint8_t out[] = {1, 2, 3, 4};
  uint8_t in[count_of(out)] = {9, 9, 9, 9};
  const int n = spi_write_read_blocking(spi_default, out, in, count_of(out));
  printf("spi%u %u Hz: %d bytes, read %d %d %d %d, max %d\n", spi_get_index(spi_default), baud, n,
         in[0], in[1], in[2], in[3], MAX(out[1], out[3]));
#else
  puts("no default SPI pins");
#endif
  return 0;
}
