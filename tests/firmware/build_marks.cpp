// Prints what tells the host build from the board build.
#include <stdio.h>

#include "pico/stdlib.h"

int main(void) {
  stdio_init_all();
#if defined(PICO_ON_DEVICE) && defined(LCDSIM)
  printf("PICO_ON_DEVICE=%d LCDSIM=%d\n", PICO_ON_DEVICE, LCDSIM);
#else
  printf("marks missing\n");
#endif
  return 0;
}
