// lcdsim quotes user text in its messages as every host program here does.
#pragma once

#include "quoting.h"

namespace lcdsim {

using hostio::escaped;
using hostio::quoted;

}  // namespace lcdsim
