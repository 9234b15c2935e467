/*
 * Answers reads of the chip's identity from compile-time constants, so the block holds no state,
 * and it accepts but ignores writes to the offsets it knows.
 */
#include "board/sysinfo.h"

#include "board/reg_names.h"

namespace sim {

using namespace sysinfo_reg;

namespace {

constexpr RegName kNames[] = {
    {kChipId, "CHIP_ID"},
    {kPackageSel, "PACKAGE_SEL"},
    {kPlatform, "PLATFORM"},
    {kGitrefRp2350, "GITREF_RP2350"},
};

}  // namespace

bool Sysinfo::read_reg(std::uint32_t reg, std::uint32_t &value) {
  switch (reg) {
    case kChipId:
      value = kChipIdValue;
      return true;
    case kPackageSel:
      value = kPackageQfn60;
      return true;
    case kPlatform:
      value = kPlatformAsic;
      return true;
    case kGitrefRp2350:
      value = kGitrefValue;
      return true;
    default:
      return false;
  }
}

// The name table decides which offsets exist for writes, the switch in read_reg for reads, so a
// new register must go into both.
bool Sysinfo::write_reg(std::uint32_t reg, const RegWrite &) {
  return find_reg_name(kNames, reg) != nullptr;
}

const char *Sysinfo::reg_name(std::uint32_t reg) const {
  return find_reg_name(kNames, reg);
}

}  // namespace sim
