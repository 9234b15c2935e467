// The SDK's console calls, over the simulated board's console. As the SDK's stdio does by
// default, printf, puts and putchar send each "\n" that does not follow a "\r" as "\r\n" (a
// "\r\n" already in the text stays as it is, across calls too); the _raw variants skip that.
// stdio_set_translate_crlf turns it off and on.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "pico/error.h"

// The SDK's settings for the translation. lcdsim's console translates unless the firmware calls
// stdio_set_translate_crlf: its library is built once for every firmware, so a firmware's own
// value of these cannot reach it and is refused rather than silently ignored.
#ifndef PICO_STDIO_ENABLE_CRLF_SUPPORT
#define PICO_STDIO_ENABLE_CRLF_SUPPORT 1
#endif
#ifndef PICO_STDIO_DEFAULT_CRLF
#define PICO_STDIO_DEFAULT_CRLF 1
#endif
#if !PICO_STDIO_ENABLE_CRLF_SUPPORT || !PICO_STDIO_DEFAULT_CRLF
#error "lcdsim translates \n to \r\n unless stdio_set_translate_crlf turns it off"
#endif

// A console output of the SDK's (stdio_uart, stdio_usb). On the simulated board every one of
// them reaches the one console.
typedef struct stdio_driver stdio_driver_t;

#ifdef __cplusplus
extern "C" {
#endif

// Starts the console. Text the program writes before this is lost, as on the board. Returns true.
bool stdio_init_all(void);
// Passes on what has been written (to lcdsim's standard output and any --console-pty).
void stdio_flush(void);
// The next byte typed into the console (0-255), waiting for it up to timeout_us of simulated
// time (0: only a look); PICO_ERROR_TIMEOUT if none came. Bytes come from --console-pty and from
// a key script's "type" lines, at their times; before stdio_init_all none are seen.
int stdio_getchar_timeout_us(uint32_t timeout_us);
int getchar_timeout_us(uint32_t timeout_us);
// Turns the "\n" to "\r\n" translation of printf, puts and putchar on or off. The simulated
// board's outputs are one console, so its translation is one setting, whichever driver
// (&stdio_uart or &stdio_usb) is named; turning it on forgets whether the last byte printed was
// a "\r", as the SDK does.
void stdio_set_translate_crlf(stdio_driver_t *driver, bool translate);
// Write c, and s with a newline, without line-ending translation; return c and strlen(s).
int stdio_putchar_raw(int c);
int putchar_raw(int c);
int stdio_puts_raw(const char *s);
int puts_raw(const char *s);

#ifdef __cplusplus
}
#endif
