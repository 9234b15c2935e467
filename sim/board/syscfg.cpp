#include "board/syscfg.h"

#include "board/reg_names.h"

namespace sim {

using namespace syscfg_reg;

namespace {

constexpr RegName kNames[] = {
    {kProcConfig, "PROC_CONFIG"},
    {kProcInSyncBypass, "PROC_IN_SYNC_BYPASS"},
    {kProcInSyncBypassHi, "PROC_IN_SYNC_BYPASS_HI"},
    {kDbgforce, "DBGFORCE"},
    {kMempowerdown, "MEMPOWERDOWN"},
    {kAuxctrl, "AUXCTRL"},
};

// The bits a write changes, and the reset values, of PROC_IN_SYNC_BYPASS to AUXCTRL. DBGFORCE's
// bit 0 (SWDO, what the debug port drives) reads 0: no debugger is attached.
constexpr std::uint32_t kWritable[] = {0xffffffff, 0xff00ffff, 0x0000000e, 0x00001fff, 0x000000ff};
constexpr std::uint32_t kReset[] = {0, 0, 0x6, 0, 0};

}  // namespace

void Syscfg::reset() {
  for (std::size_t i = 0; i < regs_.size(); ++i) regs_[i] = kReset[i];
}

bool Syscfg::read_reg(std::uint32_t reg, std::uint32_t &value) {
  if (reg == kProcConfig) {
    value = 0;  // neither core halted
    return true;
  }
  if (reg < kProcInSyncBypass || reg > kAuxctrl) return false;
  value = regs_[reg / 4 - 1];
  return true;
}

bool Syscfg::write_reg(std::uint32_t reg, const RegWrite &w) {
  if (reg == kProcConfig) return true;  // read-only
  if (reg < kProcInSyncBypass || reg > kAuxctrl) return false;
  const std::size_t i = reg / 4 - 1;
  regs_[i] = (regs_[i] & ~kWritable[i]) | (w.apply(regs_[i]) & kWritable[i]);
  return true;
}

const char *Syscfg::reg_name(std::uint32_t reg) const {
  return find_reg_name(kNames, reg);
}

}  // namespace sim
