// The build's configuration. The SDK generates this from PICO_BOARD; lcdsim simulates a pico2,
// so its board header is the one included.
#pragma once

#include "boards/pico2.h"
