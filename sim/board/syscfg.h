// SYSCFG: the processors' input synchronisers, the debug port's forcing, SRAM power-down and the
// auxiliary controls. The registers hold what is written, in their documented bits, and none
// changes how the board behaves: inputs here have no metastability to bypass, the debug port is
// not modelled, and powered-down memory keeps its contents (the SDK never powers any down).
// PROC_CONFIG reads both cores running (core 1 waits in the boot ROM).
#pragma once

#include <array>
#include <cstdint>

#include "board/register_block.h"

namespace sim {

namespace syscfg_reg {
inline constexpr std::uint32_t kProcConfig = 0x00;
inline constexpr std::uint32_t kProcInSyncBypass = 0x04;
inline constexpr std::uint32_t kProcInSyncBypassHi = 0x08;
inline constexpr std::uint32_t kDbgforce = 0x0c;
inline constexpr std::uint32_t kMempowerdown = 0x10;
inline constexpr std::uint32_t kAuxctrl = 0x14;
}  // namespace syscfg_reg

class Syscfg final : public RegisterBlock {
 public:
  Syscfg() { reset(); }

  const char *name() const override { return "SYSCFG"; }
  // RESETS for the block: every register back to its reset value.
  void reset();

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  // PROC_IN_SYNC_BYPASS to AUXCTRL, by offset / 4 - 1.
  std::array<std::uint32_t, 5> regs_{};
};

}  // namespace sim
