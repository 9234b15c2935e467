// The smallest program: the SDK's stdio on UART0, then main returns.
#include <stdio.h>

#include "pico/stdlib.h"

int main(void) {
  stdio_init_all();
  printf("hello from the pico2\n");
  printf("already ended\r\n");  // a \r before the \n: the SDK adds none
  puts("puts adds its own newline");
  printf("%d + %d = %d, %s, %5.2f\n", 2, 3, 2 + 3, "strings", 3.14159);
  return 0;
}
