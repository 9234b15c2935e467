#include "board/qmi.h"

#include "board/reg_names.h"

namespace sim {

using namespace qmi_reg;

namespace {

constexpr RegName kNames[] = {
    {0x00, "DIRECT_CSR"}, {0x04, "DIRECT_TX"}, {0x08, "DIRECT_RX"}, {0x0c, "M0_TIMING"},
    {0x10, "M0_RFMT"},    {0x14, "M0_RCMD"},   {0x18, "M0_WFMT"},   {0x1c, "M0_WCMD"},
    {0x20, "M1_TIMING"},  {0x24, "M1_RFMT"},   {0x28, "M1_RCMD"},   {0x2c, "M1_WFMT"},
    {0x30, "M1_WCMD"},    {0x34, "ATRANS0"},   {0x38, "ATRANS1"},   {0x3c, "ATRANS2"},
    {0x40, "ATRANS3"},    {0x44, "ATRANS4"},   {0x48, "ATRANS5"},   {0x4c, "ATRANS6"},
    {0x50, "ATRANS7"},
};

// Each window's TIMING, RFMT, RCMD, WFMT, WCMD: the bits a write keeps, and the reset values
// (read with 03h, write with 02h, serial, one clock divider step of 4).
constexpr std::uint32_t kWindowBits[] = {0xf3fff7ff, 0x1007d3ff, 0xffff, 0x1007d3ff, 0xffff};
constexpr std::uint32_t kWindowReset[] = {0x40000004, 0x1000, 0xa003, 0x1000, 0xa002};
// ATRANSn: BASE (11:0) and SIZE (26:16); at reset windows 0-3 and 4-7 each map 4 MiB pieces
// of the first 16 MiB in order.
constexpr std::uint32_t kAtransBits = 0x07ff0fff;
constexpr std::uint32_t kAtransReset(unsigned n) {
  return 0x04000000u | 0x400u * (n % 4);
}

// The flash chip's commands.
enum Command : std::uint8_t {
  kReadData = 0x03,
  kWriteDisable = 0x04,
  kReadStatus1 = 0x05,
  kWriteEnable = 0x06,
  kReadStatus2 = 0x35,
  kReadUniqueId = 0x4b,
  kEnableReset = 0x66,
  kReset = 0x99,
  kReadJedecId = 0x9f,
  kReleasePowerDown = 0xab,
};
constexpr std::uint8_t kStatus2QuadEnable = 0x02;
constexpr std::uint8_t kDeviceId = 0x15;  // what ABh answers after its three dummy bytes
constexpr std::size_t kUniqueIdDummyBytes = 4;

}  // namespace

void Qmi::reset() {
  csr_ = kCsrReset;
  for (unsigned w = 0; w < 2; ++w) {
    for (unsigned r = 0; r < 5; ++r) window_[5 * w + r] = kWindowReset[r];
  }
  for (unsigned n = 0; n < 8; ++n) window_[10 + n] = kAtransReset(n);
  rx_.clear();
  opcode_ = 0;
  bytes_in_ = 0;
}

bool Qmi::cs0_asserted() const {
  return (csr_ & kCsrAssertCs0n) != 0;
}

void Qmi::set_csr(std::uint32_t csr) {
  const bool was = cs0_asserted();
  csr_ = csr & kCsrWritable;
  if (was != cs0_asserted()) bytes_in_ = 0;  // a command begins or ends
}

bool Qmi::exchange(std::uint8_t in, std::uint8_t &out) {
  out = 0;
  if (bytes_in_ == 0) {
    switch (in) {
      case kReadData:
        if (flash_ == nullptr) return false;
        address_ = 0;
        break;
      case kWriteDisable:
      case kReadStatus1:
      case kWriteEnable:
      case kReadStatus2:
      case kReadUniqueId:
      case kEnableReset:
      case kReset:
      case kReadJedecId:
      case kReleasePowerDown:
        break;
      default:
        return false;
    }
    opcode_ = in;
    bytes_in_ = 1;
    return true;
  }
  const std::size_t i = bytes_in_++;
  switch (opcode_) {
    case kReadJedecId:
      if (i <= kJedecId.size()) out = kJedecId[i - 1];
      break;
    case kReadUniqueId:
      if (i > kUniqueIdDummyBytes && i <= kUniqueIdDummyBytes + kUniqueId.size()) {
        out = kUniqueId[i - kUniqueIdDummyBytes - 1];
      }
      break;
    case kReadStatus1:
      out = 0;  // not busy, writes disabled
      break;
    case kReadStatus2:
      out = kStatus2QuadEnable;
      break;
    case kReleasePowerDown:
      if (i > 3) out = kDeviceId;
      break;
    case kReadData:
      if (i <= 3) {
        address_ = (address_ << 8) | in;
      } else {
        out = flash_[address_ % flash_size_];
        ++address_;
      }
      break;
    default:
      break;  // no data phase: the line stays undriven
  }
  return true;
}

bool Qmi::read_reg(std::uint32_t reg, std::uint32_t &value) {
  switch (reg) {
    case kDirectCsr: {
      const auto level = static_cast<std::uint32_t>(rx_.size());
      value = csr_ | kCsrTxEmpty | level << kCsrRxLevelShift;
      if (level == 0) value |= kCsrRxEmpty;
      if (level == kRxFifo) value |= kCsrRxFull;
      return true;
    }
    case kDirectRx:
      if (rx_.empty()) return false;
      value = rx_.front();
      rx_.pop_front();
      return true;
    case kDirectTx:
      return false;  // write-only
    default:
      if (reg < kM0Timing || reg >= kEnd) return false;
      value = window_[(reg - kM0Timing) / 4];
      return true;
  }
}

bool Qmi::write_reg(std::uint32_t reg, const RegWrite &w) {
  switch (reg) {
    case kDirectCsr:
      set_csr(w.apply(csr_));
      return true;
    case kDirectTx: {
      if (w.alias != Alias::Normal || !direct_mode()) return false;
      if ((w.value & kTxIwidth) != 0) return false;  // dual and quad are not modelled
      if ((csr_ & (kCsrAssertCs1n | kCsrAutoCs1n)) != 0) return false;  // nothing on CS1
      const bool framed = !cs0_asserted();  // AUTO_CS0N: a command of its own
      if (framed && (csr_ & kCsrAutoCs0n) == 0) return false;
      const bool push = (w.value & kTxNopush) == 0;
      if (push && rx_.size() == kRxFifo) return false;  // the chip would stall
      if (framed) bytes_in_ = 0;
      const bool wide = (w.value & kTxDwidth) != 0;
      std::uint32_t got = 0;
      for (int shift = wide ? 8 : 0; shift >= 0; shift -= 8) {
        std::uint8_t out = 0;
        if (!exchange(static_cast<std::uint8_t>(w.value >> shift), out)) return false;
        got = (got << 8) | out;
      }
      if (framed) bytes_in_ = 0;
      if (push) rx_.push_back(static_cast<std::uint16_t>(got));
      return true;
    }
    case kDirectRx:
      return false;  // read-only
    default: {
      if (reg < kM0Timing || reg >= kEnd) return false;
      const std::size_t i = (reg - kM0Timing) / 4;
      const std::uint32_t bits = i < 10 ? kWindowBits[i % 5] : kAtransBits;
      window_[i] = w.apply(window_[i]) & bits;
      return true;
    }
  }
}

const char *Qmi::reg_name(std::uint32_t reg) const {
  return find_reg_name(kNames, reg);
}

}  // namespace sim
