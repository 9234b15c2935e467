// Forced into the drawing library's build for the fuzzer: its console lines go to a counter, so
// that an input which makes a circle refuse a million dots costs a million counts, not a million
// writes to the terminal, and can be cut short once it has said enough.
#pragma once

#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif
int paint_fuzz_diagnostic(const char *format, ...);
#ifdef __cplusplus
}
#endif

#define printf paint_fuzz_diagnostic
