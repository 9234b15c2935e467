// The SDK 2.2.0's hardware_gpio (gpio.c and the inline calls of hardware/gpio.h), on the board's
// IO_BANK0, PADS_BANK0 and SIO register faces, as it is built for the pico2: 30 pins (one SIO
// bank) and core 0. The board build reaches SIO's outputs through the GPIO coprocessor
// (gpioc_*); its instructions act on the same GPIO_OUT and GPIO_OE, written here as the SIO
// registers the SDK uses without it.

#include "hardware/gpio.h"

#include <cstdint>
#include <string>

#include "board/handover.h"
#include "hardware/irq.h"
#include "sdk_board.h"

using sim::IoBank0;
using sim::PadsBank0;
using sim::Sio;
using sim::sdk::Call;

static_assert(GPIO_FUNC_SPI == static_cast<int>(sim::PinFunction::Spi));
static_assert(GPIO_FUNC_UART == static_cast<int>(sim::PinFunction::Uart));
static_assert(GPIO_FUNC_I2C == static_cast<int>(sim::PinFunction::I2c));
static_assert(GPIO_FUNC_PWM == static_cast<int>(sim::PinFunction::Pwm));
static_assert(GPIO_FUNC_SIO == static_cast<int>(sim::PinFunction::Sio));
static_assert(GPIO_FUNC_NULL == static_cast<int>(sim::PinFunction::Null));
static_assert(GPIO_IRQ_LEVEL_LOW == IoBank0::kLevelLow);
static_assert(GPIO_IRQ_LEVEL_HIGH == IoBank0::kLevelHigh);
static_assert(GPIO_IRQ_EDGE_FALL == IoBank0::kEdgeLow);
static_assert(GPIO_IRQ_EDGE_RISE == IoBank0::kEdgeHigh);

namespace {

constexpr uint kBank0Gpios = sim::GpioBank::kPins;  // NUM_BANK0_GPIOS on the RP2350A

constexpr std::uint32_t alias(sim::Alias a) {
  return static_cast<std::uint32_t>(a) << sim::RegisterBlock::kAliasShift;
}

// hardware/address_mapped.h's helpers, through a block's atomic aliases.
void hw_set_bits(sim::RegisterBlock &b, std::uint32_t reg, std::uint32_t mask) {
  b.write(reg | alias(sim::Alias::Set), mask);
}
void hw_clear_bits(sim::RegisterBlock &b, std::uint32_t reg, std::uint32_t mask) {
  b.write(reg | alias(sim::Alias::Clr), mask);
}
void hw_xor_bits(sim::RegisterBlock &b, std::uint32_t reg, std::uint32_t mask) {
  b.write(reg | alias(sim::Alias::Xor), mask);
}
void hw_write_masked(sim::RegisterBlock &b, std::uint32_t reg, std::uint32_t values,
                     std::uint32_t mask) {
  hw_xor_bits(b, reg, (b.read(reg) ^ values) & mask);
}

// Reads cost a poll's time: a loop may wait on any of them.
template <class F>
auto read(F &&f) {
  Call call;
  const auto value = f(call.board());
  call.poll_cost();
  return value;
}

void set_dir(sim::Board &b, uint gpio, bool out) {
  const std::uint32_t mask = 1ul << gpio;
  b.sio().write(out ? Sio::kGpioOeSet : Sio::kGpioOeClr, mask);
}

// sio_hw->gpio_set or gpio_clr = mask.
void put(sim::Board &b, uint gpio, bool value) {
  const std::uint32_t mask = 1ul << gpio;
  if (value) {
    b.sio().out_set(mask);
  } else {
    b.sio().out_clr(mask);
  }
}

void set_function(sim::Board &b, uint gpio, gpio_function_t fn) {
  if (!sim::is_pin_function(static_cast<unsigned>(fn))) {
    sim::end_run(sim::Panic{"gpio_set_function: function " +
                            std::to_string(static_cast<unsigned>(fn)) +
                            " is not modelled on this board (GPIO " + std::to_string(gpio) + ")"});
  }
  const std::uint32_t pad = PadsBank0::gpio_offset(gpio);
  // Input enable on, output disable off.
  hw_write_masked(b.pads_bank0(), pad, PadsBank0::kIe, PadsBank0::kIe | PadsBank0::kOd);
  // Every field but the function zeroed: the pin does what the peripheral tells it.
  b.io_bank0().write(IoBank0::ctrl_offset(gpio), static_cast<std::uint32_t>(fn));
  // The peripheral in control, the pad's isolation goes.
  hw_clear_bits(b.pads_bank0(), pad, PadsBank0::kIso);
}

void set_pulls(uint gpio, bool up, bool down, const char *name) {
  sim::Board::check_pin(gpio, name);
  Call call;
  hw_write_masked(call.board().pads_bank0(), PadsBank0::gpio_offset(gpio),
                  (up ? PadsBank0::kPue : 0) | (down ? PadsBank0::kPde : 0),
                  PadsBank0::kPue | PadsBank0::kPde);
  call.write_cost();
}

bool pad_bit(uint gpio, std::uint32_t field, const char *name) {
  sim::Board::check_pin(gpio, name);
  return read([gpio, field](sim::Board &b) {
    return (b.pads_bank0().read(PadsBank0::gpio_offset(gpio)) & field) != 0;
  });
}

bool sio_bit(uint gpio, std::uint32_t reg, const char *name) {
  sim::Board::check_pin(gpio, name);
  return read([gpio, reg](sim::Board &b) { return (b.sio().read(reg) & (1u << gpio)) != 0; });
}

// One override field of the pin's CTRL, as the SDK's hw_write_masked writes it.
void set_override(uint gpio, uint value, unsigned lsb, const char *name) {
  sim::Board::check_pin(gpio, name);
  Call call;
  hw_write_masked(call.board().io_bank0(), IoBank0::ctrl_offset(gpio), value << lsb, 3u << lsb);
}

void acknowledge(sim::Board &b, uint gpio, std::uint32_t event_mask) {
  b.io_bank0().write(IoBank0::kIntr0 + IoBank0::event_reg(gpio),
                     event_mask << IoBank0::event_shift(gpio));
}

// The SDK's gpio_default_irq_handler: each group of eight pins' PROC0_INTS read once, then for
// each pin with events, its edges acknowledged and the callback called.
void dispatch(sim::Board &b, gpio_irq_callback_t callback) {
  for (uint gpio = 0; gpio < kBank0Gpios; gpio += 8) {
    std::uint32_t events8 = b.io_bank0().read(IoBank0::kProc0Ints0 + IoBank0::event_reg(gpio));
    for (uint i = gpio; events8 != 0 && i < gpio + 8; i++) {
      const std::uint32_t events = events8 & 0xfu;
      if (events != 0) {
        acknowledge(b, i, events);
        sim::Handover::call_back([&] { callback(i, events); }, "a GPIO callback");
      }
      events8 >>= 4;
    }
  }
}

}  // namespace

void gpio_init(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_init");
  Call call;
  set_dir(call.board(), gpio, GPIO_IN);
  put(call.board(), gpio, false);
  set_function(call.board(), gpio, GPIO_FUNC_SIO);
  call.write_cost();
}

void gpio_set_dir(uint gpio, bool out) {
  Call call;
  sim::Board::check_pin(gpio, "gpio_set_dir");
  set_dir(call.board(), gpio, out);
  call.write_cost();
}

void gpio_put(uint gpio, bool value) {
  Call call;
  sim::Board::check_pin(gpio, "gpio_put");
  put(call.board(), gpio, value);
  call.write_cost();
}

bool gpio_get(uint gpio) {
  Call call;
  sim::Board::check_pin(gpio, "gpio_get");
  // sio_hw->gpio_in & (1u << gpio), with only that pin's input worked out.
  const bool level = call.board().sio().in(1u << gpio) != 0;
  call.poll_cost();
  return level;
}

void gpio_set_function(uint gpio, gpio_function_t fn) {
  sim::Board::check_pin(gpio, "gpio_set_function");
  Call call;
  set_function(call.board(), gpio, fn);
  call.write_cost();
}

void gpio_set_pulls(uint gpio, bool up, bool down) {
  set_pulls(gpio, up, down, "gpio_set_pulls");
}

void gpio_pull_up(uint gpio) {
  set_pulls(gpio, true, false, "gpio_pull_up");
}

void gpio_pull_down(uint gpio) {
  set_pulls(gpio, false, true, "gpio_pull_down");
}

void gpio_disable_pulls(uint gpio) {
  set_pulls(gpio, false, false, "gpio_disable_pulls");
}

bool gpio_is_pulled_up(uint gpio) {
  return pad_bit(gpio, PadsBank0::kPue, "gpio_is_pulled_up");
}

bool gpio_is_pulled_down(uint gpio) {
  return pad_bit(gpio, PadsBank0::kPde, "gpio_is_pulled_down");
}

uint gpio_get_dir(uint gpio) {
  // GPIO_OUT is 1 and GPIO_IN 0, as gpio_is_dir_out's answer.
  return sio_bit(gpio, Sio::kGpioOe, "gpio_get_dir") ? uint{GPIO_OUT} : uint{GPIO_IN};
}

bool gpio_is_dir_out(uint gpio) {
  return sio_bit(gpio, Sio::kGpioOe, "gpio_is_dir_out");
}

gpio_function_t gpio_get_function(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_get_function");
  return read([gpio](sim::Board &b) {
    return static_cast<gpio_function_t>(b.io_bank0().read(IoBank0::ctrl_offset(gpio)) &
                                        IoBank0::kCtrlFuncsel);
  });
}

void gpio_set_input_enabled(uint gpio, bool enabled) {
  sim::Board::check_pin(gpio, "gpio_set_input_enabled");
  Call call;
  if (enabled) {
    hw_set_bits(call.board().pads_bank0(), PadsBank0::gpio_offset(gpio), PadsBank0::kIe);
  } else {
    hw_clear_bits(call.board().pads_bank0(), PadsBank0::gpio_offset(gpio), PadsBank0::kIe);
  }
  call.write_cost();
}

bool gpio_get_out_level(uint gpio) {
  return sio_bit(gpio, Sio::kGpioOut, "gpio_get_out_level");
}

void gpio_set_outover(uint gpio, uint value) {
  set_override(gpio, value, IoBank0::kCtrlOutoverLsb, "gpio_set_outover");
}

void gpio_set_oeover(uint gpio, uint value) {
  set_override(gpio, value, IoBank0::kCtrlOeoverLsb, "gpio_set_oeover");
}

void gpio_set_inover(uint gpio, uint value) {
  set_override(gpio, value, IoBank0::kCtrlInoverLsb, "gpio_set_inover");
}

void gpio_set_irqover(uint gpio, uint value) {
  set_override(gpio, value, IoBank0::kCtrlIrqoverLsb, "gpio_set_irqover");
}

uint32_t gpio_get_all(void) {
  return read([](sim::Board &b) { return b.sio().read(Sio::kGpioIn); });
}

void gpio_put_all(uint32_t value) {
  Call call;
  call.board().sio().write(Sio::kGpioOut, value);
  call.write_cost();
}

void gpio_put_masked(uint32_t mask, uint32_t value) {
  Call call;
  Sio &sio = call.board().sio();
  sio.write(Sio::kGpioOutXor, (sio.read(Sio::kGpioOut) ^ value) & mask);
  call.write_cost();
}

void gpio_set_mask(uint32_t mask) {
  Call call;
  call.board().sio().write(Sio::kGpioOutSet, mask);
  call.write_cost();
}

void gpio_clr_mask(uint32_t mask) {
  Call call;
  call.board().sio().write(Sio::kGpioOutClr, mask);
  call.write_cost();
}

void gpio_xor_mask(uint32_t mask) {
  Call call;
  call.board().sio().write(Sio::kGpioOutXor, mask);
  call.write_cost();
}

void gpio_init_mask(uint gpio_mask) {
  Call call;
  for (uint i = 0; i < kBank0Gpios; i++) {
    if (gpio_mask & 1) {
      set_dir(call.board(), i, GPIO_IN);
      put(call.board(), i, false);
      set_function(call.board(), i, GPIO_FUNC_SIO);
    }
    gpio_mask >>= 1;
  }
  call.write_cost();
}

void gpio_set_dir_out_masked(uint32_t mask) {
  Call call;
  call.board().sio().write(Sio::kGpioOeSet, mask);
  call.write_cost();
}

void gpio_set_dir_in_masked(uint32_t mask) {
  Call call;
  call.board().sio().write(Sio::kGpioOeClr, mask);
  call.write_cost();
}

void gpio_set_dir_masked(uint32_t mask, uint32_t value) {
  Call call;
  Sio &sio = call.board().sio();
  sio.write(Sio::kGpioOeXor, (sio.read(Sio::kGpioOe) ^ value) & mask);
  call.write_cost();
}

void gpio_set_irq_enabled(uint gpio, uint32_t event_mask, bool enabled) {
  sim::Board::check_pin(gpio, "gpio_set_irq_enabled");
  Call call;
  sim::Board &b = call.board();
  // Clear stale events which might cause immediate spurious handler entry.
  acknowledge(b, gpio, event_mask);
  const std::uint32_t reg = IoBank0::kProc0Inte0 + IoBank0::event_reg(gpio);
  const std::uint32_t events = event_mask << IoBank0::event_shift(gpio);
  if (enabled) {
    hw_set_bits(b.io_bank0(), reg, events);
  } else {
    hw_clear_bits(b.io_bank0(), reg, events);
  }
  call.write_cost();
}

void gpio_set_irq_callback(gpio_irq_callback_t callback) {
  Call call;
  sim::Board &b = call.board();
  sim::Interrupts &irqs = b.irqs();
  // The SDK's handler is the bank's shared handler (no tag); an exclusive one has its function.
  const bool added = irqs.handler(sim::irq::kIoBank0) && irqs.tag(sim::irq::kIoBank0) == nullptr;
  call.write_cost();
  if (!added && callback == nullptr) return;
  if (!added && irqs.tag(sim::irq::kIoBank0) != nullptr) {
    sim::end_run(
        sim::Panic{"gpio_set_irq_callback: IO_IRQ_BANK0 has an exclusive handler already"});
  }
  if (callback == nullptr) {
    irqs.set_handler(sim::irq::kIoBank0, nullptr);
    return;
  }
  // Added once; a later callback takes the place of the first. The line stays as it was.
  irqs.set_handler(sim::irq::kIoBank0, [&b, callback] { dispatch(b, callback); });
}

void gpio_set_irq_enabled_with_callback(uint gpio, uint32_t event_mask, bool enabled,
                                        gpio_irq_callback_t callback) {
  sim::Board::check_pin(gpio, "gpio_set_irq_enabled_with_callback");
  // First the callback, then the events.
  gpio_set_irq_callback(callback);
  gpio_set_irq_enabled(gpio, event_mask, enabled);
  if (enabled) irq_set_enabled(IO_IRQ_BANK0, true);
}

void gpio_acknowledge_irq(uint gpio, uint32_t event_mask) {
  sim::Board::check_pin(gpio, "gpio_acknowledge_irq");
  Call call;
  acknowledge(call.board(), gpio, event_mask);
  call.write_cost();
}

uint32_t gpio_get_irq_event_mask(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_get_irq_event_mask");
  return read([gpio](sim::Board &b) {
    const std::uint32_t status = b.io_bank0().read(IoBank0::kProc0Ints0 + IoBank0::event_reg(gpio));
    return (status >> IoBank0::event_shift(gpio)) & 0xfu;
  });
}
