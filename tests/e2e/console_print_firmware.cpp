// Firmware that prints as soon as it starts, at time 0, then what each typed byte asks for: a
// printf half a gigabyte wide, a line with the line-end translation off, the last line.
#include <stdio.h>

#include "pico/stdlib.h"

int main(void) {
  stdio_init_all();
  printf("ready at zero\n");
  for (;;) {
    const int c = getchar_timeout_us(50000);
    if (c == 'w') printf("%*d", 500000000, 1);
    if (c == 'r') {
      stdio_set_translate_crlf(&stdio_usb, false);
      printf("raw\n");
      stdio_set_translate_crlf(&stdio_usb, true);
    }
    if (c == 'e') printf("\nend\n");
  }
}
