// PLL_SYS (base 0x40050000) and PLL_USB (base 0x40058000): each multiplies the crystal's
// 12 MHz, divided by CS.REFDIV, by FBDIV_INT into its VCO, and divides that by PRIM's POSTDIV1
// and POSTDIV2 into its output. It locks as soon as it is powered (PWR.PD and PWR.VCOPD clear)
// with its reference running and the dividers in range (REFDIV 1-63, FBDIV 16-320); the output
// runs once locked with PWR.POSTDIVPD clear. Bypass and the lock interrupt are not modelled.
#pragma once

#include <cstdint>
#include <functional>

#include "board/register_block.h"
#include "board/xosc.h"

namespace sim {

// Register offsets and fields, as the SDK's hardware_regs/pll.h has them.
namespace pll_reg {
inline constexpr std::uint32_t kCs = 0x00;
inline constexpr std::uint32_t kPwr = 0x04;
inline constexpr std::uint32_t kFbdivInt = 0x08;
inline constexpr std::uint32_t kPrim = 0x0c;
inline constexpr std::uint32_t kIntr = 0x10;
inline constexpr std::uint32_t kInte = 0x14;
inline constexpr std::uint32_t kIntf = 0x18;
inline constexpr std::uint32_t kInts = 0x1c;

inline constexpr std::uint32_t kLock = 1u << 31;    // CS, read-only
inline constexpr std::uint32_t kLockN = 1u << 30;   // CS, write 1 to clear
inline constexpr std::uint32_t kBypass = 1u << 8;   // CS
inline constexpr std::uint32_t kRefdivBits = 0x3f;  // CS
inline constexpr std::uint32_t kCsReset = 0x1;
inline constexpr std::uint32_t kVcopd = 1u << 5;  // PWR
inline constexpr std::uint32_t kPostdivpd = 1u << 3;
inline constexpr std::uint32_t kDsmpd = 1u << 2;
inline constexpr std::uint32_t kPd = 1u << 0;
inline constexpr std::uint32_t kPwrBits = 0x2d;  // also PWR's reset value
inline constexpr std::uint32_t kFbdivBits = 0xfff;
inline constexpr unsigned kPostdiv1Shift = 16;  // PRIM
inline constexpr unsigned kPostdiv2Shift = 12;
inline constexpr std::uint32_t kPrimBits = 0x00077000;  // also PRIM's reset value
}  // namespace pll_reg

class Pll final : public RegisterBlock {
 public:
  // index 0: PLL_SYS, 1: PLL_USB; ref: the crystal oscillator it multiplies.
  Pll(unsigned index, const Xosc &ref) : index_(index), ref_(ref) {}
  Pll(const Pll &) = delete;
  Pll &operator=(const Pll &) = delete;

  const char *name() const override { return index_ == 0 ? "PLL_SYS" : "PLL_USB"; }
  // Told whenever the output may have changed (CLOCKS follows it).
  void set_listener(std::function<void()> l) { listener_ = std::move(l); }

  bool locked() const;
  std::uint64_t vco_hz() const;
  // The output now: VCO / (POSTDIV1 x POSTDIV2) while locked and the post dividers powered.
  std::uint64_t hz() const;
  // RESETS asserted the block's reset: back to its reset values (unlocked, powered down).
  void reset();
  // The reference started or stopped.
  void ref_changed() { changed(); }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  void changed() {
    if (listener_) listener_();
  }

  unsigned index_;
  const Xosc &ref_;
  std::function<void()> listener_;
  std::uint32_t refdiv_ = pll_reg::kCsReset;
  std::uint32_t pwr_ = pll_reg::kPwrBits;
  std::uint32_t fbdiv_ = 0;
  std::uint32_t prim_ = pll_reg::kPrimBits;
};

}  // namespace sim
