#include "board/powman.h"

#include <algorithm>

#include "board/reg_names.h"

namespace sim {

using namespace powman_reg;

namespace {

constexpr RegName kNames[] = {
    {0x00, "BADPASSWD"},
    {0x04, "VREG_CTRL"},
    {0x08, "VREG_STS"},
    {0x0c, "VREG"},
    {0x10, "VREG_LP_ENTRY"},
    {0x14, "VREG_LP_EXIT"},
    {0x18, "BOD_CTRL"},
    {0x1c, "BOD"},
    {0x20, "BOD_LP_ENTRY"},
    {0x24, "BOD_LP_EXIT"},
    {0x28, "LPOSC"},
    {0x2c, "CHIP_RESET"},
    {0x30, "WDSEL"},
    {0x34, "SEQ_CFG"},
    {0x38, "STATE"},
    {0x3c, "POW_FASTDIV"},
    {0x40, "POW_DELAY"},
    {0x44, "EXT_CTRL0"},
    {0x48, "EXT_CTRL1"},
    {0x4c, "EXT_TIME_REF"},
    {0x50, "LPOSC_FREQ_KHZ_INT"},
    {0x54, "LPOSC_FREQ_KHZ_FRAC"},
    {0x58, "XOSC_FREQ_KHZ_INT"},
    {0x5c, "XOSC_FREQ_KHZ_FRAC"},
    {0x60, "SET_TIME_63TO48"},
    {0x64, "SET_TIME_47TO32"},
    {0x68, "SET_TIME_31TO16"},
    {0x6c, "SET_TIME_15TO0"},
    {0x70, "READ_TIME_UPPER"},
    {0x74, "READ_TIME_LOWER"},
    {0x78, "ALARM_TIME_63TO48"},
    {0x7c, "ALARM_TIME_47TO32"},
    {0x80, "ALARM_TIME_31TO16"},
    {0x84, "ALARM_TIME_15TO0"},
    {0x88, "TIMER"},
    {0x8c, "PWRUP0"},
    {0x90, "PWRUP1"},
    {0x94, "PWRUP2"},
    {0x98, "PWRUP3"},
    {0x9c, "CURRENT_PWRUP_REQ"},
    {0xa0, "LAST_SWCORE_PWRUP"},
    {0xa4, "DBG_PWRCFG"},
    {0xa8, "BOOTDIS"},
    {0xac, "DBGCONFIG"},
    {0xb0, "SCRATCH0"},
    {0xb4, "SCRATCH1"},
    {0xb8, "SCRATCH2"},
    {0xbc, "SCRATCH3"},
    {0xc0, "SCRATCH4"},
    {0xc4, "SCRATCH5"},
    {0xc8, "SCRATCH6"},
    {0xcc, "SCRATCH7"},
    {0xd0, "BOOT0"},
    {0xd4, "BOOT1"},
    {0xd8, "BOOT2"},
    {0xdc, "BOOT3"},
    {0xe0, "INTR"},
    {0xe4, "INTE"},
    {0xe8, "INTF"},
    {0xec, "INTS"},
};

constexpr std::uint32_t kScratchEnd = kScratch0 + 4 * kScratches;
constexpr std::uint32_t kBootEnd = kBoot0 + 4 * kBoots;
constexpr std::uint32_t kVregCtrlBits = kVregCtrlRstN | kVregCtrlUnlock | kVregCtrlIsolate |
                                        kVregCtrlDisableVoltageLimit | kVregCtrlHtTh;

// The register's new value from a write whose bits `writable` may change.
std::uint32_t written(std::uint32_t old, const RegWrite &w, std::uint32_t writable) {
  return (old & ~writable) | (w.apply(old) & writable);
}

}  // namespace

unsigned Powman::output_vsel() const {
  return (vreg_ctrl_ & kVregCtrlDisableVoltageLimit) != 0 ? vsel() : std::min(vsel(), +kVsel130);
}

bool Powman::read_reg(std::uint32_t reg, std::uint32_t &value) {
  if (reg >= kScratch0 && reg < kScratchEnd) {
    value = scratch_[(reg - kScratch0) / 4];
    return true;
  }
  if (reg >= kBoot0 && reg < kBootEnd) {
    value = boot_[(reg - kBoot0) / 4];
    return true;
  }
  switch (reg) {
    case kBadpasswd:
      value = badpasswd_ ? 1 : 0;
      return true;
    case kVregCtrl:
      value = vreg_ctrl_;
      return true;
    case kVregSts:
      value = kVregStsVoutOk;
      return true;
    case kVreg:
      value = vreg_;
      return true;
    case kChipReset:
      value = chip_reset_;
      return true;
    default:
      return false;
  }
}

bool Powman::write_reg(std::uint32_t reg, const RegWrite &w) {
  // The scratch and boot registers hold 32 bits: they take no password.
  if (reg >= kScratch0 && reg < kScratchEnd) {
    std::uint32_t &r = scratch_[(reg - kScratch0) / 4];
    r = w.apply(r);
    return true;
  }
  if (reg >= kBoot0 && reg < kBootEnd) {
    std::uint32_t &r = boot_[(reg - kBoot0) / 4];
    r = w.apply(r);
    return true;
  }
  if (reg != kBadpasswd && reg != kVregCtrl && reg != kVregSts && reg != kVreg &&
      reg != kChipReset) {
    return false;
  }
  if ((w.value >> 16) != kPassword) {
    badpasswd_ = true;
    return true;
  }
  switch (reg) {
    case kBadpasswd:
      if ((w.value & 1) != 0) badpasswd_ = false;  // write 1 to clear, whatever the alias
      break;
    case kVregCtrl: {
      // UNLOCK cannot be taken back once set.
      const std::uint32_t unlocked = vreg_ctrl_ & kVregCtrlUnlock;
      vreg_ctrl_ = written(vreg_ctrl_, w, kVregCtrlBits) | unlocked;
      break;
    }
    case kVreg:
      // The regulator takes settings only once unlocked.
      if ((vreg_ctrl_ & kVregCtrlUnlock) != 0) vreg_ = written(vreg_, w, kVregVsel | kVregHiz);
      break;
    case kChipReset:
      chip_reset_ = written(chip_reset_, w, kChipResetDoubleTap);
      if ((w.value & kChipResetRescueFlag) != 0) chip_reset_ &= ~kChipResetRescueFlag;
      break;
    default:  // VREG_STS: read-only
      break;
  }
  return true;
}

const char *Powman::reg_name(std::uint32_t reg) const {
  return find_reg_name(kNames, reg);
}

}  // namespace sim
