// lcdsim's --help: the options from their table, the keys, the key script, the outputs, the
// trace and the exit codes.
#pragma once

#include <string>

namespace lcdsim {

// The --help text.
std::string usage();

}  // namespace lcdsim
