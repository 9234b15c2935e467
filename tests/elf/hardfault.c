// A call through a handler pointer nobody set: the jump to address 0 (no Thumb bit) faults, the
// fault escalates to a HardFault, and the SDK's default HardFault handler stops at a breakpoint.
#include <stdio.h>

#include "pico/stdlib.h"

typedef void (*handler_t)(void);
static handler_t volatile on_event;  // never set

static void __attribute__((noinline)) dispatch(void) {
  on_event();
}

int main(void) {
  stdio_init_all();
  printf("dispatching\n");
  uart_default_tx_wait_blocking();
  dispatch();
  printf("not reached\n");
  return 0;
}
