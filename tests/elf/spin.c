// An empty endless loop: the run goes on to --until.
#include <stdio.h>

#include "pico/stdlib.h"

int main(void) {
  stdio_init_all();
  printf("spinning\n");
  while (1)
    ;
}
