// A firmware that uses every C library call the board routes, each in the form the compiler keeps
// or rewrites (putchar becomes putc(c, stdout) when optimised, a constant printf becomes puts).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pico/stdlib.h"

int main(void) {
  stdio_init_all();
  putchar('<');
  printf("%d|", 42);
  printf("plain\n");
  puts("puts");
  char *p = (char *)malloc(8);
  char *z = (char *)calloc(4, 2);
  if (p == NULL || z == NULL || z[7] != 0) return 2;
  strcpy(p, "heap");
  printf("%s>\n", p);
  free(p);
  free(z);
  exit(3);
}
