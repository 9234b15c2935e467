// The watchdog fed five times, then left to expire: it reboots the chip 100 ms later.
#include <stdio.h>

#include "hardware/watchdog.h"
#include "pico/stdlib.h"

int main(void) {
  stdio_init_all();
  printf("rebooted by the watchdog: %s\n", watchdog_caused_reboot() ? "yes" : "no");
  watchdog_enable(100, true);
  for (int i = 1; i <= 5; i++) {
    sleep_ms(50);
    watchdog_update();
    printf("fed %d\n", i);
  }
  printf("no more food\n");
  for (;;) tight_loop_contents();
}
