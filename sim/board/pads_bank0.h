// PADS_BANK0: each pin's pad controls (GPIOn: slew, Schmitt trigger, pulls, drive strength,
// input enable, output disable, isolation) and VOLTAGE_SELECT. Pins 0-29; the pads of pins
// 30-47, SWCLK and SWD are not modelled.
//
// The RP2350's pads come out of reset isolated (ISO set) with their input disabled (IE clear):
// while isolated a pad keeps the output enable, output level and pulls it had when isolation
// began (at reset: no output, pulled down) whatever the registers say, and the SDK's
// gpio_set_function lifts it. The input from the pad is not isolated. Drive strength, slew and
// the Schmitt trigger are kept and read back; they change no level.
#pragma once

#include <array>
#include <cstdint>

#include "board/register_block.h"

namespace sim {

class GpioBank;

// What a pad is told to do by the chip: drive (and the level) or not, and its pulls.
struct PadControls {
  bool oe = false;
  bool out = false;
  bool pull_up = false;
  bool pull_down = true;
};

class PadsBank0 final : public RegisterBlock {
 public:
  static constexpr unsigned kPins = 30;

  static constexpr std::uint32_t kVoltageSelect = 0x000;
  static constexpr std::uint32_t gpio_offset(unsigned pin) { return 4 + 4 * pin; }
  static constexpr std::uint32_t kSlewFast = 1u << 0;
  static constexpr std::uint32_t kSchmitt = 1u << 1;
  static constexpr std::uint32_t kPde = 1u << 2;
  static constexpr std::uint32_t kPue = 1u << 3;
  static constexpr std::uint32_t kDrive = 3u << 4;
  static constexpr std::uint32_t kIe = 1u << 6;
  static constexpr std::uint32_t kOd = 1u << 7;
  static constexpr std::uint32_t kIso = 1u << 8;
  static constexpr std::uint32_t kGpioBits = 0x1ff;
  static constexpr std::uint32_t kGpioReset = 0x116;  // isolated, 4 mA, pulled down, Schmitt

  explicit PadsBank0(GpioBank &bank);

  const char *name() const override { return "PADS_BANK0"; }

  // pin 0-29 (not checked).
  std::uint32_t pad(unsigned pin) const { return pads_[pin]; }
  bool isolated(unsigned pin) const { return (pads_[pin] & kIso) != 0; }
  // What an isolated pad holds.
  const PadControls &held(unsigned pin) const { return held_[pin]; }
  // Bit n: pin n's input enabled.
  std::uint32_t input_enables() const { return ie_; }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  GpioBank &bank_;
  std::uint32_t voltage_select_ = 0;
  std::array<std::uint32_t, kPins> pads_;
  std::array<PadControls, kPins> held_{};  // reset: no output, pulled down
  std::uint32_t ie_ = 0;
};

}  // namespace sim
