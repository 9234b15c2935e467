// lcdsim's --help: the options from their table, the keys, the key script, the outputs, the
// trace and the exit codes.
#pragma once

#include <string>

namespace lcdsim {

// The --help text, for the executable named program (an app built with the CMake function
// carries its own name).
std::string usage(const std::string &program = "lcdsim");

}  // namespace lcdsim
