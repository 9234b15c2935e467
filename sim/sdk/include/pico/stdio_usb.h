// The SDK's USB serial console output, for stdio_set_translate_crlf. On the simulated board it
// and stdio_uart reach the one console.
#pragma once

#include "pico/stdio.h"

extern stdio_driver_t stdio_usb;
