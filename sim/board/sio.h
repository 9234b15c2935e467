// SIO's GPIO part for bank 0: the pins' input levels (GPIO_IN), the output levels and output
// enables software drives in SIO function (GPIO_OUT, GPIO_OE) and their set, clear and toggle
// registers. Pins 0-29: bits 30 and 31 name no pin, are not kept and read 0. The GPIO_HI
// registers (pins 32-47, QSPI, USB) and the rest of SIO (FIFOs, spinlocks, dividers,
// interpolators, TMDS) are not modelled. SIO sits on the core's own port and has no atomic
// aliases: an access through one is not modelled either.
#pragma once

#include <cstdint>

#include "board/pin_side.h"
#include "board/register_block.h"

namespace sim {

class GpioBank;

class Sio final : public RegisterBlock {
 public:
  static constexpr std::uint32_t kGpioIn = 0x004;
  static constexpr std::uint32_t kGpioOut = 0x010;
  static constexpr std::uint32_t kGpioOutSet = 0x018;
  static constexpr std::uint32_t kGpioOutClr = 0x020;
  static constexpr std::uint32_t kGpioOutXor = 0x028;
  static constexpr std::uint32_t kGpioOe = 0x030;
  static constexpr std::uint32_t kGpioOeSet = 0x038;
  static constexpr std::uint32_t kGpioOeClr = 0x040;
  static constexpr std::uint32_t kGpioOeXor = 0x048;
  static constexpr std::uint32_t kPinBits = (1u << 30) - 1;

  // bank: the pins GPIO_IN reads; side: told of the pins whose outputs or enables change. Both
  // must outlive the block.
  Sio(GpioBank &bank, PinSide &side) : bank_(bank), side_(side) {}

  const char *name() const override { return "SIO"; }

  std::uint32_t out() const { return out_; }
  std::uint32_t oe() const { return oe_; }
  // GPIO_IN's bits in mask (each pin's input, after IO_BANK0's INOVER), worked out for those
  // pins only: what gpio_get reads, at the cost of one pin.
  std::uint32_t in(std::uint32_t mask) const;
  // What writes of mask to GPIO_OUT_SET and GPIO_OUT_CLR do: the face's own path for them, and
  // gpio_put's (the LCD driver's per-byte call), which skips the face's decoding.
  void out_set(std::uint32_t mask) { set_out(out_ | mask); }
  void out_clr(std::uint32_t mask) { set_out(out_ & ~mask); }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  // New output levels or enables; the pins whose bits changed are told to the board.
  void set_out(std::uint32_t v) {
    const std::uint32_t changed = (out_ ^ v) & kPinBits;
    if (changed == 0) return;
    out_ ^= changed;
    side_.pins_changed(changed, false);
  }
  void set_oe(std::uint32_t v) {
    const std::uint32_t changed = (oe_ ^ v) & kPinBits;
    if (changed == 0) return;
    oe_ ^= changed;
    side_.pins_changed(changed, false);
  }

  GpioBank &bank_;
  PinSide &side_;
  std::uint32_t out_ = 0;
  std::uint32_t oe_ = 0;
};

}  // namespace sim
