// Firmware built as any user's is, whose own (and so local) function writes through a null
// pointer after a millisecond.
#include <stdio.h>

#include "pico/stdlib.h"

static volatile int *volatile g_nowhere = 0;

// Kept from the sanitizers, which would report the fault their own way.
__attribute__((noinline, no_sanitize("address", "undefined"))) static void store_reading(int v) {
  *g_nowhere = v;
}

int main(void) {
  stdio_init_all();
  puts("about to crash");
  sleep_ms(1);
  store_reading(1);
  return 0;
}
