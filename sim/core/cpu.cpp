#include "core/cpu.h"

namespace sim::core {

// Out of line: one home for the vtable.
Cpu::~Cpu() = default;

}  // namespace sim::core
