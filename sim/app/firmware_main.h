// The firmware's entry on the host: its main, renamed when it is built for lcdsim, since lcdsim
// owns the process's main.
#pragma once

extern "C" int firmware_main(void);
