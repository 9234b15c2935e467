// Calls that the board does not offer: a firmware object with any of these must fail the build's
// check, which names it. One per build, chosen by ESCAPE.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#if ESCAPE == 4
#include <iostream>
#endif

long escape(void *p, size_t n) {
#if ESCAPE == 1
  fprintf(stderr, "growing to %zu\n", n);
  return reinterpret_cast<long>(realloc(p, n));
#elif ESCAPE == 2
  (void)p;
  return static_cast<long>(time(nullptr)) + static_cast<long>(n);
#elif ESCAPE == 3
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_nsec + static_cast<long>(n) + (p != nullptr);
#elif ESCAPE == 4
  std::cout << n;
  return p != nullptr;
#elif ESCAPE == 5
  return write(1, p, n);
#elif ESCAPE == 6
  FILE *f = fopen(static_cast<const char *>(p), "r");
  return f != nullptr ? static_cast<long>(n) : 0;
#elif ESCAPE == 7
  char *copy = strdup(static_cast<const char *>(p));
  return copy != nullptr ? static_cast<long>(n) : 0;
#elif ESCAPE == 8
  return dprintf(1, "%zu", n) + (p != nullptr);
#elif ESCAPE == 9
  return syscall(SYS_getpid) + static_cast<long>(n) + (p != nullptr);
#elif ESCAPE == 10
  perror(static_cast<const char *>(p));
  return static_cast<long>(n);
#endif
}
