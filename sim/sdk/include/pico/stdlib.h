// The SDK's standard include, over the simulated board.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "hardware/gpio.h"

// Starts the console. Text the program writes before this is lost, as on the board. Returns true.
bool stdio_init_all(void);
// Blocks for ms milliseconds of simulated time.
void sleep_ms(uint32_t ms);
