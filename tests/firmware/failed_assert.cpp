// A firmware whose assert fails: the run ends as the board's panic, naming the assertion.
// Asserts are on whatever the build type says.
#undef NDEBUG
#include <assert.h>

#include "pico/stdlib.h"

int main(void) {
  stdio_init_all();
  sleep_ms(5);
  int keys = 12;
  assert(keys == 13);
  return 0;
}
