// The SDK's basic types, over the simulated board: uint, the timestamp type and bool_to_bit. As
// in the SDK, it brings in the assertions (pico/assert.h).
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "pico/assert.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef unsigned int uint;

// Microseconds since boot (the SDK's non-debug representation).
typedef uint64_t absolute_time_t;

static inline uint64_t to_us_since_boot(absolute_time_t t) {
  return t;
}

static inline void update_us_since_boot(absolute_time_t *t, uint64_t us_since_boot) {
  *t = us_since_boot;
}

static inline absolute_time_t from_us_since_boot(uint64_t us_since_boot) {
  absolute_time_t t;
  update_us_since_boot(&t, us_since_boot);
  return t;
}

#define bool_to_bit(x) ((uint) !!(x))

#ifdef __cplusplus
}
#endif
