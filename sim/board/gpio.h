// The GPIO bank: bank 0's pins as the three blocks that serve them wire them (IO_BANK0's
// function select and overrides, PADS_BANK0's pads, SIO's software outputs and inputs), with
// what drives them from outside, and the rule that turns all that into the level each pad shows.
#pragma once

#include <array>
#include <cstdint>

#include "board/io_bank0.h"
#include "board/pads_bank0.h"
#include "board/pin_side.h"
#include "board/sio.h"

namespace sim {

// What drives a pin from outside the chip: nothing, or a level (a key held shorts it to ground).
enum class Drive { None, Low, High };

// Pin functions, numbered as the RP2350's function select field (the SDK's gpio_function_t).
enum class PinFunction : std::uint8_t { Spi = 1, Uart = 2, I2c = 3, Pwm = 4, Sio = 5, Null = 0x1f };

// true for the values above; anything else is a function this board model does not have.
bool is_pin_function(unsigned value);
const char *pin_function_name(PinFunction f);

// A pin as reports show it, read from the blocks' registers.
struct PinState {
  PinFunction function = PinFunction::Null;  // IO_BANK0 FUNCSEL
  bool output = false;                       // SIO GPIO_OE: true = output
  bool out_level = false;                    // SIO GPIO_OUT: what software drives as an output
  bool pull_up = false;                      // PADS_BANK0 PUE
  bool pull_down = true;  // PADS_BANK0 PDE (the pads come out of reset pulled down)
  Drive drive = Drive::None;
  bool input_enabled = false;  // PADS_BANK0 IE: off (as at reset), the pin reads 0
};

class GpioBank {
 public:
  static constexpr unsigned kPins = 30;  // GPIO 0-29 on the pico2
  static constexpr std::uint32_t kAllPins = (std::uint32_t{1} << kPins) - 1;

  static bool valid(unsigned pin) { return pin < kPins; }
  static constexpr std::uint32_t bit(unsigned pin) { return std::uint32_t{1} << pin; }

  // side must outlive the bank.
  explicit GpioBank(PinSide &side);
  GpioBank(const GpioBank &) = delete;
  GpioBank &operator=(const GpioBank &) = delete;

  IoBank0 &io_bank0() { return io_; }
  const IoBank0 &io_bank0() const { return io_; }
  PadsBank0 &pads_bank0() { return pads_; }
  const PadsBank0 &pads_bank0() const { return pads_; }
  Sio &sio() { return sio_; }
  const Sio &sio() const { return sio_; }
  PinSide &side() const { return side_; }

  // pin must be valid in all of these (the board checks it and panics with the caller's name).
  PinFunction function(unsigned pin) const { return static_cast<PinFunction>(io_.funcsel(pin)); }
  PinState pin(unsigned pin) const {
    const std::uint32_t pad = pads_.pad(pin);
    return PinState{function(pin),
                    (sio_.oe() & bit(pin)) != 0,
                    (sio_.out() & bit(pin)) != 0,
                    (pad & PadsBank0::kPue) != 0,
                    (pad & PadsBank0::kPde) != 0,
                    drive_[pin],
                    (pad & PadsBank0::kIe) != 0};
  }
  Drive drive(unsigned pin) const { return drive_[pin]; }
  void set_drive(unsigned pin, Drive d) {
    drive_[pin] = d;
    driven_ = d != Drive::None ? driven_ | bit(pin) : driven_ & ~bit(pin);
  }

  // What IO_BANK0 hands the pad: the selected function's output and output enable, after
  // OUTOVER and OEOVER. SPI and PWM drive their pins; I2C and UART idle released (open drain, a
  // receiver), as does no function.
  struct Output {
    bool out = false;
    bool oe = false;
  };
  Output output(unsigned pin) const {
    Output o;
    switch (function(pin)) {
      case PinFunction::Sio:
        o = {(sio_.out() & bit(pin)) != 0, (sio_.oe() & bit(pin)) != 0};
        break;
      case PinFunction::Spi:
      case PinFunction::Pwm:
        o = {side_.peripheral_level(pin), true};
        break;
      default:
        break;
    }
    if ((io_.ctrl(pin) & kOverrides) == 0) return o;
    return {override(io_.over(pin, IoBank0::kCtrlOutoverLsb), o.out),
            override(io_.over(pin, IoBank0::kCtrlOeoverLsb), o.oe)};
  }
  // What the pad acts on: what it holds while isolated; otherwise the output (none with output
  // disable set) and the pulls.
  PadControls controls(unsigned pin) const {
    const std::uint32_t pad = pads_.pad(pin);
    if ((pad & PadsBank0::kIso) != 0) return pads_.held(pin);
    const Output o = output(pin);
    return {o.oe && (pad & PadsBank0::kOd) == 0, o.out, (pad & PadsBank0::kPue) != 0,
            (pad & PadsBank0::kPde) != 0};
  }
  // The level the pad shows now: outside drive first (a key overpowers the chip's own driver),
  // then the chip's driver, then the pulls. With both pulls on the pad is a bus keeper and holds
  // the level it settled at; with neither it floats and reads low.
  bool pad_level(unsigned pin) const {
    // The pins software drives (chip select, data/command: every transfer's) go this way.
    if ((plain_ & sio_.oe() & ~driven_ & bit(pin)) != 0) return (sio_.out() & bit(pin)) != 0;
    return any_pad_level(pin);
  }

  // The level the pad last settled at (what the board last told of it).
  bool settled(unsigned pin) const { return (levels_ & bit(pin)) != 0; }
  std::uint32_t settled_levels() const { return levels_; }
  // The pad settles at level; a change that reaches the events' input latches its edge.
  void settle(unsigned pin, bool level) {
    if (level == settled(pin)) return;
    levels_ ^= bit(pin);
    if ((follows_ & bit(pin)) != 0) io_.latch_edge(pin, level != ((inverted_ & bit(pin)) != 0));
  }
  // The pad is taken to be at level with no edge: a PWM output whose edges nobody watched.
  void take(unsigned pin, bool level) {
    levels_ = level ? levels_ | bit(pin) : levels_ & ~bit(pin);
  }

  // What the chip's input path makes of a pad at `level`: INFROMPAD (0 with the input
  // disabled); after INOVER, what the peripherals and GPIO_IN read; after IRQOVER, what the
  // events are detected on.
  bool from_pad(unsigned pin, bool level) const {
    return level && (pads_.input_enables() & bit(pin)) != 0;
  }
  bool peripheral_input(unsigned pin, bool level) const {
    return override(io_.over(pin, IoBank0::kCtrlInoverLsb), from_pad(pin, level));
  }
  bool event_input(unsigned pin, bool level) const {
    return override(io_.over(pin, IoBank0::kCtrlIrqoverLsb), from_pad(pin, level));
  }

  // A write to pin's CTRL or pad register: the board is told before and after, and a change of
  // the events' input it makes (input enable, IRQOVER) latches its edge.
  template <class Write>
  void rewire(unsigned pin, bool function, Write &&write) {
    side_.pins_changing(bit(pin));
    const bool was = event_input(pin, settled(pin));
    write();
    update_paths(pin);
    const bool is = event_input(pin, settled(pin));
    if (was != is) io_.latch_edge(pin, is);
    side_.pins_changed(bit(pin), function);
  }

 private:
  static constexpr std::uint32_t kOverrides = 0xf << IoBank0::kCtrlOutoverLsb;
  // An override field applied to a signal: 0 as it is, 1 inverted, 2 low, 3 high.
  static bool override(unsigned field, bool signal) {
    return field == 0 ? signal : field == 1 ? !signal : field == 3;
  }
  // The masks below for pin, after a write to its CTRL or pad register.
  void update_paths(unsigned pin);
  bool any_pad_level(unsigned pin) const;

  PinSide &side_;
  IoBank0 io_{*this};
  PadsBank0 pads_{*this};
  Sio sio_{*this, side_};
  std::array<Drive, kPins> drive_{};
  std::uint32_t driven_ = 0;  // pins driven from outside
  std::uint32_t levels_ = 0;  // bit n: pin n's settled level
  // Pins in SIO function with no output override, output not disabled and not isolated: while
  // their GPIO_OE is set their pads show GPIO_OUT.
  std::uint32_t plain_ = 0;
  // Pins whose events' input follows the pad (input enabled, IRQOVER none or invert), and
  // those of them inverted.
  std::uint32_t follows_ = 0;
  std::uint32_t inverted_ = 0;
};

}  // namespace sim
