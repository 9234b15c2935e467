// Core 1 started with the SDK's launch handshake over the SIO FIFOs.
#include <stdio.h>

#include "pico/multicore.h"
#include "pico/stdlib.h"

static void core1_main(void) {
  printf("core 1 running\n");
  for (;;) tight_loop_contents();
}

int main(void) {
  stdio_init_all();
  printf("launching core 1\n");
  uart_default_tx_wait_blocking();
  multicore_launch_core1(core1_main);
  sleep_ms(10);
  printf("core 0 done\n");
  return 0;
}
