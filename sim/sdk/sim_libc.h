// The simulated board's console, heap and exit under the C library's signatures. The firmware
// reaches them through the redirections in libc/; the simulator and tests call them by name.
#pragma once

#include <stddef.h>

int sim_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int sim_puts(const char *s);
int sim_putchar(int c);
void *sim_malloc(size_t size);
void *sim_calloc(size_t count, size_t size);
void sim_free(void *p);
[[noreturn]] void sim_exit(int status);
