// Calls that the board does not route: a firmware object with these must fail the build's check.
#include <stdio.h>
#include <stdlib.h>

void *grow(void *p, size_t n) {
  fprintf(stderr, "growing to %zu\n", n);
  return realloc(p, n);
}
