// The SDK's console calls, over the simulated board's console. The board's stdio turns each
// "\n" into "\r\n" on the wire; lcdsim's console carries the text as printed, so the _raw
// variants, which skip that, write the same bytes as the others here.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "pico/error.h"

// Starts the console. Text the program writes before this is lost, as on the board. Returns true.
bool stdio_init_all(void);
// Passes on what has been written (to lcdsim's standard output and any --console-pty).
void stdio_flush(void);
// The next byte typed into the console (0-255), waiting for it up to timeout_us of simulated
// time (0: only a look); PICO_ERROR_TIMEOUT if none came. Bytes come from --console-pty and from
// a key script's "type" lines, at their times; before stdio_init_all none are seen.
int stdio_getchar_timeout_us(uint32_t timeout_us);
int getchar_timeout_us(uint32_t timeout_us);
// Write c, and s with a newline, without line-ending translation; return c and strlen(s).
int stdio_putchar_raw(int c);
int putchar_raw(int c);
int stdio_puts_raw(const char *s);
int puts_raw(const char *s);
