// Registers through the SDK's structs and their atomic aliases, as SDK users reach them directly.
#include <inttypes.h>
#include <stdio.h>

#include "hardware/structs/pads_bank0.h"
#include "hardware/structs/sio.h"
#include "hardware/structs/timer.h"
#include "pico/stdlib.h"

#define PIN 2

int main(void) {
  stdio_init_all();
  io_rw_32 *pad = &pads_bank0_hw->io[PIN];
  printf("pad %d after reset: %03" PRIx32 "\n", PIN, *pad);
  hw_set_bits(pad, PADS_BANK0_GPIO0_PUE_BITS);
  printf("pull-up set: %03" PRIx32 "\n", *pad);
  hw_clear_bits(pad, PADS_BANK0_GPIO0_PDE_BITS);
  printf("pull-down cleared: %03" PRIx32 "\n", *pad);
  hw_xor_bits(pad, PADS_BANK0_GPIO0_SLEWFAST_BITS);
  printf("slew flipped: %03" PRIx32 "\n", *pad);
  hw_xor_bits(pad, PADS_BANK0_GPIO0_SLEWFAST_BITS);
  printf("flipped back: %03" PRIx32 "\n", *pad);
  gpio_init(PIN);
  printf("after gpio_init: %03" PRIx32 "\n", *pad);

  // The pin driven through SIO's set, clear and toggle registers, its input read back after
  // the input's synchronisers have passed the level on.
  sio_hw->gpio_oe_set = 1u << PIN;
  sio_hw->gpio_set = 1u << PIN;
  busy_wait_us(1);
  uint32_t out = (sio_hw->gpio_out >> PIN) & 1;
  uint32_t in = (sio_hw->gpio_in >> PIN) & 1;
  printf("set: out %" PRIu32 " in %" PRIu32 "\n", out, in);
  sio_hw->gpio_togl = 1u << PIN;
  busy_wait_us(1);
  out = (sio_hw->gpio_out >> PIN) & 1;
  in = (sio_hw->gpio_in >> PIN) & 1;
  printf("toggled: out %" PRIu32 " in %" PRIu32 "\n", out, in);
  gpio_put(PIN, 1);
  busy_wait_us(1);
  printf("gpio_put 1: in %d\n", gpio_get(PIN));
  sio_hw->gpio_clr = 1u << PIN;
  busy_wait_us(1);
  printf("cleared: in %d, oe %" PRIu32 "\n", gpio_get(PIN), (sio_hw->gpio_oe >> PIN) & 1);
  printf("running on core %" PRIu32 "\n", sio_hw->cpuid);

  // TIMER0's raw count across a busy wait, and its interrupt enables through the aliases.
  uint32_t before = timer_hw->timerawl;
  busy_wait_us(1000);
  uint32_t took = timer_hw->timerawl - before;
  if (took >= 1000 && took < 1010) {
    printf("busy_wait_us(1000): 1000 us by timerawl\n");
  } else {
    printf("busy_wait_us(1000): %" PRIu32 " us by timerawl\n", took);
  }
  // Alarms 0-2 only: alarm 3 is the SDK's default alarm pool's.
  hw_set_bits(&timer_hw->inte, 0x5);
  hw_clear_bits(&timer_hw->inte, 0x1);
  printf("timer inte, alarms 0-2: %" PRIx32 "\n", timer_hw->inte & 0x7);
  hw_clear_bits(&timer_hw->inte, 0x7);
  return 0;
}
