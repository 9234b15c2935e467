// <stdlib.h> as the firmware's host build sees it: the C library's header, then its heap and exit
// names sent to the simulated board (see stdio.h here for why it is done this way).
#include_next <stdlib.h>

#include "../sim_libc.h"

#define malloc sim_malloc
#define calloc sim_calloc
#define free sim_free
#define exit sim_exit
