// A repeating timer counting its callbacks while printf takes its time: 1200 bytes at 115200
// baud keep the UART busy for 104 ms, so a 10 ms timer runs ten times meanwhile.
#include <stdio.h>

#include "pico/stdlib.h"

static volatile uint32_t calls;

static bool count(repeating_timer_t *timer) {
  (void)timer;
  calls++;
  return true;
}

int main(void) {
  stdio_init_all();
  uart_default_tx_wait_blocking();
  repeating_timer_t timer;
  add_repeating_timer_ms(-10, count, NULL, &timer);
  for (int i = 0; i < 20; i++) {
    printf("line %2d: each character takes 86.8 us on the wire.........\n", i);
  }
  uart_default_tx_wait_blocking();
  uint32_t seen = calls;
  cancel_repeating_timer(&timer);
  printf("callbacks while printing: %lu\n", seen);
  return 0;
}
