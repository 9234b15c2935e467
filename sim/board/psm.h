// PSM (base 0x40018000): the power-on state machine, as the SDK drives it: FRCE_ON, FRCE_OFF,
// WDSEL and DONE. Every domain is powered from the start; DONE shows them all but those forced
// off. Of FRCE_OFF only PROC1 is modelled (multicore_reset_core1 holds core 1 off with it and
// then releases it, which starts core 1): forcing any other domain off is refused. A listener
// hears each change of FRCE_OFF, which is where the emulated core sees core 1 start.
#pragma once

#include <cstdint>
#include <functional>

#include "board/register_block.h"

namespace sim {

// Register offsets and fields, as the SDK's hardware_regs/psm.h has them.
namespace psm_reg {
inline constexpr std::uint32_t kFrceOn = 0x0;
inline constexpr std::uint32_t kFrceOff = 0x4;
inline constexpr std::uint32_t kWdsel = 0x8;
inline constexpr std::uint32_t kDone = 0xc;  // read-only

inline constexpr std::uint32_t kAll = 0x01ffffff;  // every domain's bit
inline constexpr std::uint32_t kProc1 = 1u << 24;
inline constexpr std::uint32_t kXosc = 1u << 3;
inline constexpr std::uint32_t kRosc = 1u << 2;
}  // namespace psm_reg

class Psm final : public RegisterBlock {
 public:
  // Told after FRCE_OFF changed, with its new value.
  using Listener = std::function<void(std::uint32_t forced_off)>;

  const char *name() const override { return "PSM"; }
  void set_listener(Listener l) { listener_ = std::move(l); }
  // Whether core 1 is held off (FRCE_OFF.PROC1).
  bool proc1_held() const { return (frce_off_ & psm_reg::kProc1) != 0; }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  std::uint32_t frce_on_ = 0;
  std::uint32_t frce_off_ = 0;
  std::uint32_t wdsel_ = 0;
  Listener listener_;
};

}  // namespace sim
