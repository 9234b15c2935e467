// The SDK's standard include, over the simulated board. Like the SDK's, it brings in no C
// library header beyond the fixed-width integers, bool and size_t: printf and malloc need their
// own includes.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "hardware/gpio.h"
#include "pico/platform.h"
#include "pico/stdio.h"
#include "pico/stdio_uart.h"
#include "pico/stdio_usb.h"
#include "pico/time.h"

// Blocks for ms milliseconds of simulated time; interrupts due meanwhile run at their times.
void sleep_ms(uint32_t ms);
