// IO_BANK0: each pin's function select and overrides (GPIOn_CTRL), its signals as the chip
// shows them (GPIOn_STATUS), and the GPIO events of core 0: the raw events (INTR, edges latched,
// levels live), their enables and forces (PROC0_INTE, PROC0_INTF) and the result (PROC0_INTS),
// which drives IO_IRQ_BANK0. Pins 0-29 (the pico2's RP2350A); the second core, the dormant-wake
// events, the summaries and the registers of pins 30-47 are not modelled.
//
// The overrides act as the datasheet has them: OUTOVER and OEOVER on what the selected function
// drives, INOVER on the input the peripherals (SIO's GPIO_IN) read, IRQOVER on the input the
// events are detected on. Levels and edges come from the pad's input, so a pad whose input is
// disabled (PADS_BANK0 IE) reads 0 and latches no edge.
#pragma once

#include <array>
#include <cstdint>

#include "board/register_block.h"

namespace sim {

class GpioBank;

class IoBank0 final : public RegisterBlock {
 public:
  static constexpr unsigned kPins = 30;

  // Register offsets and fields.
  static constexpr std::uint32_t status_offset(unsigned pin) { return 8 * pin; }
  static constexpr std::uint32_t ctrl_offset(unsigned pin) { return 8 * pin + 4; }
  static constexpr std::uint32_t kIntr0 = 0x230;       // INTR0-3: pins 0-7, 8-15, ...
  static constexpr std::uint32_t kProc0Inte0 = 0x248;  // PROC0_INTE0-3
  static constexpr std::uint32_t kProc0Intf0 = 0x260;  // PROC0_INTF0-3
  static constexpr std::uint32_t kProc0Ints0 = 0x278;  // PROC0_INTS0-3
  static constexpr unsigned kEventRegs = 4;
  // The register of pin's four event bits, and their shift within it.
  static constexpr std::uint32_t event_reg(unsigned pin) { return 4 * (pin / 8); }
  static constexpr unsigned event_shift(unsigned pin) { return 4 * (pin % 8); }

  static constexpr std::uint32_t kStatusOutToPad = 1u << 9;
  static constexpr std::uint32_t kStatusOeToPad = 1u << 13;
  static constexpr std::uint32_t kStatusInFromPad = 1u << 17;
  static constexpr std::uint32_t kStatusIrqToProc = 1u << 26;
  static constexpr std::uint32_t kCtrlFuncsel = 0x1f;
  static constexpr unsigned kCtrlOutoverLsb = 12;
  static constexpr unsigned kCtrlOeoverLsb = 14;
  static constexpr unsigned kCtrlInoverLsb = 16;
  static constexpr unsigned kCtrlIrqoverLsb = 28;
  static constexpr std::uint32_t kCtrlBits = 0x3003f01f;
  static constexpr std::uint32_t kCtrlReset = 0x1f;  // no function, no override
  // The four events of a pin, as the SDK's gpio_irq_level numbers them.
  static constexpr std::uint32_t kLevelLow = 1, kLevelHigh = 2, kEdgeLow = 4, kEdgeHigh = 8;
  static constexpr std::uint32_t kEdges = kEdgeLow | kEdgeHigh;

  // bank: the pins this block's signals come from and go to; it must outlive the block.
  explicit IoBank0(GpioBank &bank);

  const char *name() const override { return "IO_BANK0"; }

  // pin 0-29 (not checked).
  std::uint32_t ctrl(unsigned pin) const { return ctrl_[pin]; }
  unsigned funcsel(unsigned pin) const { return ctrl_[pin] & kCtrlFuncsel; }
  // An override field (2 bits) of pin's CTRL.
  unsigned over(unsigned pin, unsigned lsb) const { return (ctrl_[pin] >> lsb) & 3; }

  // Records a change of pin's event input (after IRQOVER) to `level`: latches its edge.
  void latch_edge(unsigned pin, bool level) { edges_[pin] |= level ? kEdgeHigh : kEdgeLow; }
  // The pins with events that can reach the line: some enabled or forced.
  std::uint32_t event_pins() const { return event_pins_; }
  // PROC0_INTS register k (0-3): the events enabled and present, or forced.
  std::uint32_t ints(unsigned k) const;
  // Some PROC0_INTS bit is set: IO_IRQ_BANK0 is asserted.
  bool asserted() const;

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  // INTR register k: the latched edges, and the live levels of the pins whose event bits are in
  // `levels` (all for a read of INTR).
  std::uint32_t intr(unsigned k, std::uint32_t levels) const;
  void update_event_pins();

  GpioBank &bank_;
  std::array<std::uint32_t, kPins> ctrl_;
  std::array<std::uint8_t, kPins> edges_{};  // INTR's edge bits, pin by pin
  std::array<std::uint32_t, kEventRegs> inte_{};
  std::array<std::uint32_t, kEventRegs> intf_{};
  std::uint32_t event_pins_ = 0;
};

}  // namespace sim
