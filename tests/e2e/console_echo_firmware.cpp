// Firmware that echoes what is typed at its console: with getchar_timeout_us while it waits,
// and with the C library's getchar for the byte after a '!'.
#include <stdio.h>

#include "pico/stdlib.h"

int main(void) {
  stdio_init_all();
  puts("echo: ready");
  for (;;) {
    const int c = getchar_timeout_us(50000);
    if (c == PICO_ERROR_TIMEOUT) continue;
    if (c == '!') {
      const int next = getchar();
      printf("echo: then %c\n", next);
      continue;
    }
    printf("echo: %c\n", c);
  }
}
