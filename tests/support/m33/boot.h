// A bare Cortex-M33 program under QEMU's mps2-an505: start-up, text out through semihosting and
// the exit status QEMU passes on. The program provides main(); 0 exits QEMU with status 0,
// anything else (or a fault) with status 1.
#pragma once

#include <stdint.h>

// Writes a zero-terminated text to QEMU's semihosting console (its standard error).
void m33_put(const char *text);
// Writes value in decimal.
void m33_put_number(uint64_t value);
// Ends the program; QEMU exits with status 0 when ok, else 1.
[[noreturn]] void m33_finish(bool ok);
