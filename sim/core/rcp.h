// The RP2350's redundancy coprocessor (RCP, coprocessor 7) as the SDK's hardware/rcp.h and
// crt0 use it: the per-core salt, stack canaries, boolean and integer checks, the sequence
// counter, random bytes. It models a healthy core: every check the firmware's values pass
// succeeds silently, and one they fail (or any use before the salt is set, or setting it twice)
// ends the run naming it, where the chip would stop the core. A canary is a hash of the salt and
// the tag of our own (the chip's is not the same): only that get and check agree matters. The
// random delay of the non-"2" forms costs nothing here. Core 1 is not modelled: the salt of core
// 1 is kept, the checks are core 0's.
#pragma once

#include <cstdint>

#include "core/coproc_insn.h"
#include "core/cpu.h"

namespace sim::core {

class Rcp {
 public:
  static constexpr std::uint32_t kTrue = 0xa500a500u;
  static constexpr std::uint32_t kFalse = 0x00c300c3u;
  static constexpr std::uint32_t kIntXor = 0x96009600u;

  // c must be for coprocessor 7. Reads and writes registers through cpu; never moves PC.
  CoprocOutcome execute(const CoprocInsn &c, Cpu &cpu);

 private:
  CoprocOutcome write(const CoprocInsn &c, std::uint32_t v);
  CoprocOutcome write_pair(const CoprocInsn &c, std::uint32_t a, std::uint32_t b);
  std::uint32_t canary(unsigned tag) const;

  std::uint64_t salt_[2] = {};
  bool salted_[2] = {};
  std::uint64_t random_ = 0;  // the random bytes' generator, from the salt
  std::uint8_t count_ = 0;    // the sequence counter
};

}  // namespace sim::core
