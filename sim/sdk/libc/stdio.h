// <stdio.h> as the firmware's host build sees it (this folder is on no other target's include
// path): the C library's header, then its console names sent to the simulated board.
//
// Each redirection comes with the header that declares the name, so a firmware file that calls
// puts without including <stdio.h> fails here as it does against the SDK. No include guard: a C++
// header that #undefs these names (as <cstdio> does) passes through here again and gets them back.
#include_next <stdio.h>

#include "../sim_libc.h"

#define printf sim_printf
#define puts sim_puts
#define putchar sim_putchar
