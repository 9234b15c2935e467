// The SDK's platform header, over the simulated board: the compiler and placement macros, the
// panic, and the calls of the core itself.
#pragma once

#include "pico/platform/compiler.h"
#include "pico/platform/panic.h"
#include "pico/platform/sections.h"
#include "pico/types.h"

#ifdef __cplusplus
extern "C" {
#endif

// The body of a loop that waits on something an interrupt changes. On the board it is empty;
// here it is an SDK call, so it costs a poll's time (40 ns) and lets due interrupts run.
void tight_loop_contents(void);

// The core the caller runs on: the firmware runs on core 0 alone.
static inline uint get_core_num(void) {
  return 0;
}

#ifdef __cplusplus
}
#endif
