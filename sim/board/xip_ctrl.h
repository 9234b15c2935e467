// XIP_CTRL: the flash cache's control and status, and its maintenance operations. The emulated
// core reads flash straight from memory: there is no cache to hit, miss, clean or pin. CTRL keeps
// what is written; STAT reads the stream FIFO empty; the hit and access counters read what they
// have counted, nothing. The streaming engine (STREAM_*) is not modelled: starting it (a non-zero
// STREAM_CTR) or reading its FIFO is unmodelled.
//
// The maintenance operations are byte writes into the 0x18000000-0x1bffffff window
// (hardware_xip_cache's xip_cache_maintain; hardware_flash cleans the whole cache before each
// erase or program): the low three bits of the address choose the operation. Without a cache
// each one is done at once.
#pragma once

#include <cstdint>

#include "board/register_block.h"

namespace sim {

namespace xip_ctrl_reg {
inline constexpr std::uint32_t kCtrl = 0x00;
inline constexpr std::uint32_t kStat = 0x08;
inline constexpr std::uint32_t kCtrHit = 0x0c;
inline constexpr std::uint32_t kCtrAcc = 0x10;
inline constexpr std::uint32_t kStreamAddr = 0x14;
inline constexpr std::uint32_t kStreamCtr = 0x18;
inline constexpr std::uint32_t kStreamFifo = 0x1c;

inline constexpr std::uint32_t kCtrlBits = 0xffb;
// EN_SECURE, EN_NONSECURE and NO_UNTRANSLATED_NONSEC set.
inline constexpr std::uint32_t kCtrlReset = 0x83;
inline constexpr std::uint32_t kStatFifoEmpty = 1u << 1;
inline constexpr std::uint32_t kStreamAddrBits = 0xfffffffc;
inline constexpr std::uint32_t kStreamCtrBits = 0x3fffff;

// The maintenance window, and its operations (the address's low three bits).
inline constexpr std::uint32_t kMaintenanceBase = 0x18000000;
inline constexpr std::uint32_t kMaintenanceEnd = 0x1c000000;
enum class CacheOp : std::uint8_t {
  InvalidateBySetWay = 0,
  CleanBySetWay = 1,
  InvalidateByAddress = 2,
  CleanByAddress = 3,
  PinAtAddress = 7,
};
}  // namespace xip_ctrl_reg

class XipCtrl final : public RegisterBlock {
 public:
  const char *name() const override { return "XIP_CTRL"; }

  // A write into the maintenance window at addr (kMaintenanceBase to kMaintenanceEnd, exclusive).
  // False for an address outside it or one naming no operation (low bits 4-6).
  bool maintain(std::uint32_t addr);
  // Maintenance operations done so far.
  std::uint64_t maintenance_ops() const { return maintenance_ops_; }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  std::uint32_t ctrl_ = xip_ctrl_reg::kCtrlReset;
  std::uint32_t stream_addr_ = 0;
  std::uint64_t maintenance_ops_ = 0;
};

}  // namespace sim
