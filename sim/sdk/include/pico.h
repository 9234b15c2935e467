// The SDK's base header, which every SDK header includes first: the basic types, the SDK's
// version, the board's configuration (the pico2's header, through pico/config.h), the platform's
// macros and calls (count_of, __unused, panic, ...) and the error codes, in the SDK's order.
#pragma once

#define __PICO_STRING(x) #x
#define __PICO_XSTRING(x) __PICO_STRING(x)
#define __PICO_CONCAT1(x, y) x##y

#include "pico/types.h"
#include "pico/version.h"

// Markers the SDK's build reads from a board header; nothing for the compiler.
#define pico_board_cmake_set(x, y)
#define pico_board_cmake_set_default(x, y)

#include "pico/config.h"
#include "pico/platform.h"
#include "pico/error.h"
