// The SDK's standard include, over the simulated board: pico.h (the types, the pico2 board's
// defaults, the platform's macros and panic), GPIO, time and the console. Like the SDK's, it
// brings in no C library header beyond the fixed-width integers, bool, size_t and assert:
// printf and malloc need their own includes.
#pragma once

#include "hardware/gpio.h"
#include "pico.h"
#include "pico/stdio.h"
#include "pico/stdio_uart.h"
#include "pico/stdio_usb.h"
#include "pico/time.h"

#ifdef __cplusplus
extern "C" {
#endif

// Blocks for ms milliseconds of simulated time; interrupts due meanwhile run at their times.
void sleep_ms(uint32_t ms);

#ifdef __cplusplus
}
#endif
