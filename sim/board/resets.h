// RESETS (base 0x40020000): the chip's reset controller. RESET holds the blocks whose bit is set
// in reset; RESET_DONE shows the blocks out of reset, and follows RESET at once, so that the
// SDK's unreset_block_wait loops end at their first read. A listener hears every write that
// asserts or releases a block's reset, which is how the board returns a block to its reset
// values and holds it there: a block asserted again while held is reset again, since the board's
// blocks run from power-on whatever RESET says until the firmware first resets them.
#pragma once

#include <cstdint>
#include <functional>

#include "board/register_block.h"

namespace sim {

// Register offsets and the blocks' bits, as the SDK's hardware_regs/resets.h has them.
namespace resets_reg {
inline constexpr std::uint32_t kReset = 0x0;
inline constexpr std::uint32_t kWdsel = 0x4;      // which blocks a watchdog reset resets
inline constexpr std::uint32_t kResetDone = 0x8;  // read-only

inline constexpr std::uint32_t kAdc = 1u << 0;
inline constexpr std::uint32_t kBusctrl = 1u << 1;
inline constexpr std::uint32_t kDma = 1u << 2;
inline constexpr std::uint32_t kHstx = 1u << 3;
inline constexpr std::uint32_t kI2c0 = 1u << 4;
inline constexpr std::uint32_t kI2c1 = 1u << 5;
inline constexpr std::uint32_t kIoBank0 = 1u << 6;
inline constexpr std::uint32_t kIoQspi = 1u << 7;
inline constexpr std::uint32_t kJtag = 1u << 8;
inline constexpr std::uint32_t kPadsBank0 = 1u << 9;
inline constexpr std::uint32_t kPadsQspi = 1u << 10;
inline constexpr std::uint32_t kPio0 = 1u << 11;
inline constexpr std::uint32_t kPio1 = 1u << 12;
inline constexpr std::uint32_t kPio2 = 1u << 13;
inline constexpr std::uint32_t kPllSys = 1u << 14;
inline constexpr std::uint32_t kPllUsb = 1u << 15;
inline constexpr std::uint32_t kPwm = 1u << 16;
inline constexpr std::uint32_t kSha256 = 1u << 17;
inline constexpr std::uint32_t kSpi0 = 1u << 18;
inline constexpr std::uint32_t kSpi1 = 1u << 19;
inline constexpr std::uint32_t kSyscfg = 1u << 20;
inline constexpr std::uint32_t kSysinfo = 1u << 21;
inline constexpr std::uint32_t kTbman = 1u << 22;
inline constexpr std::uint32_t kTimer0 = 1u << 23;
inline constexpr std::uint32_t kTimer1 = 1u << 24;
inline constexpr std::uint32_t kTrng = 1u << 25;
inline constexpr std::uint32_t kUart0 = 1u << 26;
inline constexpr std::uint32_t kUart1 = 1u << 27;
inline constexpr std::uint32_t kUsbctrl = 1u << 28;
// Every block's bit; RESET's value at power-on.
inline constexpr std::uint32_t kAll = 0x1fffffff;
}  // namespace resets_reg

class Resets final : public RegisterBlock {
 public:
  // Told after a write to RESET that set bits (asserted: written as 1, RESET's bit now 1) or
  // cleared bits that were set (released).
  using Listener = std::function<void(std::uint32_t asserted, std::uint32_t released)>;

  const char *name() const override { return "RESETS"; }
  void set_listener(Listener l) { listener_ = std::move(l); }

  // The blocks held in reset now (RESET).
  std::uint32_t held() const { return reset_; }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  std::uint32_t reset_ = resets_reg::kAll;
  std::uint32_t wdsel_ = 0;
  Listener listener_;
};

}  // namespace sim
