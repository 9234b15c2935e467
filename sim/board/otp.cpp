#include "board/otp.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace sim {

using namespace otp_reg;

namespace {

struct Named {
  std::uint32_t offset;
  const char *name;
};

constexpr Named kNames[] = {
    {0x100, "SBPI_INSTR"},
    {0x104, "SBPI_WDATA_0"},
    {0x108, "SBPI_WDATA_1"},
    {0x10c, "SBPI_WDATA_2"},
    {0x110, "SBPI_WDATA_3"},
    {0x114, "SBPI_RDATA_0"},
    {0x118, "SBPI_RDATA_1"},
    {0x11c, "SBPI_RDATA_2"},
    {0x120, "SBPI_RDATA_3"},
    {0x124, "SBPI_STATUS"},
    {0x128, "USR"},
    {0x12c, "DBG"},
    {0x134, "BIST"},
    {0x138, "CRT_KEY_W0"},
    {0x13c, "CRT_KEY_W1"},
    {0x140, "CRT_KEY_W2"},
    {0x144, "CRT_KEY_W3"},
    {0x148, "CRITICAL"},
    {0x14c, "KEY_VALID"},
    {0x150, "DEBUGEN"},
    {0x154, "DEBUGEN_LOCK"},
    {0x158, "ARCHSEL"},
    {0x15c, "ARCHSEL_STATUS"},
    {0x160, "BOOTDIS"},
    {0x164, "INTR"},
    {0x168, "INTE"},
    {0x16c, "INTF"},
    {0x170, "INTS"},
};

constexpr std::uint32_t kSwLockEnd = kSwLock0 + 4 * kPages;

// CRC-32 as INFO_CRC0/1 describe it (zlib's: reflected 0x04c11db7, all-ones seed and final XOR).
std::uint32_t crc32(const std::vector<std::uint8_t> &bytes) {
  std::uint32_t crc = 0xffffffff;
  for (std::uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// ECC rows, two a word; raw rows, one a word.
constexpr std::uint32_t kEccBytes = 2 * kRows;
constexpr std::uint32_t kRawBytes = 4 * kRows;

}  // namespace

const char *Otp::window_name(Window w) {
  switch (w) {
    case Window::Ecc:
      return "OTP_DATA";
    case Window::Raw:
      return "OTP_DATA_RAW";
    case Window::EccGuarded:
      return "OTP_DATA_GUARDED";
    case Window::RawGuarded:
      return "OTP_DATA_RAW_GUARDED";
  }
  return "OTP_DATA";
}

Otp::Otp() {
  for (unsigned i = 0; i < 4; ++i) {
    rows_[kChipid0Row + i] = static_cast<std::uint16_t>(kChipId >> (16 * i));
  }
  for (unsigned i = 0; i < kRandId.size(); ++i) rows_[kRandid0Row + i] = kRandId[i];
  rows_[kRoscCalibRow] = kRoscCalibKhz;
  rows_[kLposcCalibRow] = kLposcCalibHz;
  rows_[kNumGpiosRow] = kNumGpios;
  std::vector<std::uint8_t> info;
  for (unsigned r = 0; r < kInfoCrc0Row; ++r) {
    info.push_back(static_cast<std::uint8_t>(rows_[r]));
    info.push_back(static_cast<std::uint8_t>(rows_[r] >> 8));
  }
  const std::uint32_t crc = crc32(info);
  rows_[kInfoCrc0Row] = static_cast<std::uint16_t>(crc);
  rows_[kInfoCrc1Row] = static_cast<std::uint16_t>(crc >> 16);
}

std::uint32_t Otp::read_data(Window w, std::uint32_t offset) const {
  const bool raw = w == Window::Raw || w == Window::RawGuarded;
  if ((offset & 3) != 0 || offset >= (raw ? kRawBytes : kEccBytes)) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "+0x%04x", static_cast<unsigned>(offset));
    throw UnmodelledAccess{window_name(w), hex, offset, false, 0};
  }
  if (raw) return rows_[offset / 4];
  const unsigned r = offset / 2;
  return static_cast<std::uint32_t>(rows_[r]) | static_cast<std::uint32_t>(rows_[r + 1]) << 16;
}

void Otp::write_data(Window w, std::uint32_t offset, std::uint32_t value) const {
  char hex[16];
  std::snprintf(hex, sizeof hex, "+0x%04x", static_cast<unsigned>(offset));
  throw UnmodelledAccess{window_name(w), hex, offset, true, value};
}

bool Otp::read_reg(std::uint32_t reg, std::uint32_t &value) {
  if (reg < kSwLockEnd) {
    value = sw_lock_[reg / 4];
    return true;
  }
  switch (reg) {
    case kUsr:
      value = usr_;
      return true;
    case kCritical:       // no secure boot, debug on, Arm, glitch detectors off
    case kKeyValid:       // no keys
    case kArchselStatus:  // both cores Arm
    case kIntr:
      value = 0;
      return true;
    case kDebugen:
      value = debugen_;
      return true;
    case kDebugenLock:
      value = debugen_lock_;
      return true;
    case kArchsel:
      value = archsel_;
      return true;
    case kBootdis:
      value = bootdis_;
      return true;
    case kInte:
      value = inte_;
      return true;
    case kIntf:
      value = intf_;
      return true;
    case kInts:
      value = intf_ & inte_;
      return true;
    default:
      return false;
  }
}

bool Otp::write_reg(std::uint32_t reg, const RegWrite &w) {
  if (reg < kSwLockEnd) {
    // Each field's lock state only advances (0 open, 1 read-only, 3 inaccessible).
    std::uint8_t &l = sw_lock_[reg / 4];
    const std::uint32_t v = w.apply(l);
    const unsigned sec = std::max<unsigned>(l & 3u, v & 3u);
    const unsigned nsec = std::max<unsigned>(l >> 2 & 3u, v >> 2 & 3u);
    l = static_cast<std::uint8_t>(sec | nsec << 2);
    return true;
  }
  switch (reg) {
    case kUsr:
      usr_ = w.apply(usr_) & kUsrBits;
      return true;
    case kCritical:
    case kKeyValid:
    case kArchselStatus:
    case kInts:
      return true;  // read-only
    case kDebugen:
      debugen_ = w.apply(debugen_) & kDebugenBits;
      return true;
    case kDebugenLock:
      debugen_lock_ = w.apply(debugen_lock_) & kDebugenBits;
      return true;
    case kArchsel:
      archsel_ = w.apply(archsel_) & kArchselBits;
      return true;
    case kBootdis:
      bootdis_ = (w.apply(bootdis_) & kBootdisNext) | (bootdis_ & kBootdisNow & ~w.value);
      return true;
    case kIntr:
      return true;  // nothing raised to clear
    case kInte:
      inte_ = w.apply(inte_) & kIntBits;
      return true;
    case kIntf:
      intf_ = w.apply(intf_) & kIntBits;
      return true;
    default:
      return false;
  }
}

const char *Otp::reg_name(std::uint32_t reg) const {
  static const std::vector<std::string> locks = [] {
    std::vector<std::string> n;
    for (unsigned p = 0; p < kPages; ++p) n.push_back("SW_LOCK" + std::to_string(p));
    return n;
  }();
  if (reg < kSwLockEnd) return locks[reg / 4].c_str();
  for (const Named &n : kNames) {
    if (n.offset == reg) return n.name;
  }
  return nullptr;
}

}  // namespace sim
