#include "board/bootram.h"

#include "board/reg_names.h"

namespace sim {

using namespace bootram_reg;

namespace {

constexpr RegName kNames[] = {
    {kWriteOnce0, "WRITE_ONCE0"},     {kWriteOnce1, "WRITE_ONCE1"},
    {kBootlockStat, "BOOTLOCK_STAT"}, {kBootlock0, "BOOTLOCK0"},
    {kBootlock0 + 4, "BOOTLOCK1"},    {kBootlock0 + 8, "BOOTLOCK2"},
    {kBootlock0 + 12, "BOOTLOCK3"},   {kBootlock0 + 16, "BOOTLOCK4"},
    {kBootlock0 + 20, "BOOTLOCK5"},   {kBootlock0 + 24, "BOOTLOCK6"},
    {kBootlock0 + 28, "BOOTLOCK7"},
};

constexpr std::uint32_t kBootlockEnd = kBootlock0 + 4 * kBootlocks;

}  // namespace

Bootram::Bootram() {
  sram_[kXipSetupOffset / 4] = kBxLr;
  sram_[kFlashDevinfoOffset / 4] = kDefaultFlashDevinfo;
}

bool Bootram::read_reg(std::uint32_t reg, std::uint32_t &value) {
  if (reg < kSramBytes) {
    value = sram_[reg / 4];
    return true;
  }
  if (reg == kWriteOnce0 || reg == kWriteOnce1) {
    value = write_once_[(reg - kWriteOnce0) / 4];
    return true;
  }
  if (reg == kBootlockStat) {
    value = unclaimed_;
    return true;
  }
  if (reg >= kBootlock0 && reg < kBootlockEnd) {
    const std::uint32_t bit = 1u << ((reg - kBootlock0) / 4);
    value = (unclaimed_ & bit) != 0 ? bit : 0;
    unclaimed_ &= ~bit;
    return true;
  }
  return false;
}

bool Bootram::write_reg(std::uint32_t reg, const RegWrite &w) {
  if (reg < kSramBytes) {
    sram_[reg / 4] = w.apply(sram_[reg / 4]);
    return true;
  }
  if (reg == kWriteOnce0 || reg == kWriteOnce1) {
    // Bits only ever set: whatever the alias makes of the value is ORed in.
    std::uint32_t &r = write_once_[(reg - kWriteOnce0) / 4];
    r |= w.apply(r);
    return true;
  }
  if (reg >= kBootlock0 && reg < kBootlockEnd) {
    unclaimed_ |= 1u << ((reg - kBootlock0) / 4);
    return true;
  }
  return false;
}

const char *Bootram::reg_name(std::uint32_t reg) const {
  return find_reg_name(kNames, reg);
}

}  // namespace sim
