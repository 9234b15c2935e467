// panic(): the SDK prints its banner and the message, then stops at a breakpoint.
#include <stdio.h>

#include "pico/stdlib.h"

int main(void) {
  stdio_init_all();
  int value = 42;
  printf("checking %d\n", value);
  if (value > 10) panic("value %d out of range", value);
  printf("not reached\n");
  return 0;
}
