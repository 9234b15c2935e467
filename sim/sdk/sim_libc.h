// The simulated board's console, heap and exit under the C library's signatures. The firmware's
// calls of the C names are renamed to these when its host build is linked (cmake/LcdBoard.cmake);
// the simulator and tests call them by name.
#pragma once

#include <stddef.h>
#include <stdio.h>

// C names: the firmware's calls of printf, puts, ... are renamed to these unmangled symbols.
extern "C" {

int sim_printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
int sim_puts(const char *s);
int sim_putchar(int c);
// The C library's optimised putchar(c) is putc(c, stdout). stdout and stderr
// both reach the console, as on the board; any other stream is a panic.
int sim_putc(int c, FILE *stream);
// getchar waits for the console's next byte; glibc's optimised getchar is getc(stdin).
int sim_getchar(void);
int sim_getc(FILE *stream);
void *sim_malloc(size_t size);
void *sim_calloc(size_t count, size_t size);
void sim_free(void *p);
[[noreturn]] void sim_exit(int status);
// A failed assert(): the board's panic, with the C library's words for it.
[[noreturn]] void sim___assert_fail(const char *assertion, const char *file, unsigned int line,
                                    const char *function);
}
