// The SDK's UART console output (UART0 on GPIO 0 and 1 on the board), for
// stdio_set_translate_crlf. On the simulated board it and stdio_usb reach the one console.
#pragma once

#include "pico/stdio.h"

extern stdio_driver_t stdio_uart;
