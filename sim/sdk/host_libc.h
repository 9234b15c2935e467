// Forced include for the firmware's host build (never included by firmware sources).
//
// On the board the SDK routes printf, puts and malloc to its console and heap, and exit ends the
// program. On the host those names must reach the simulated board instead, without the firmware
// changing a line: the C headers are read first, then the names are redirected for the rest of
// the translation unit.
#pragma once

#include <stdarg.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "sim_libc.h"

#define printf sim_printf
#define puts sim_puts
#define putchar sim_putchar
#define malloc sim_malloc
#define calloc sim_calloc
#define free sim_free
#define exit sim_exit
