#include "hardware/gpio.h"

#include "board/handover.h"
#include "sdk_board.h"

using sim::sdk::Call;

static_assert(GPIO_FUNC_SPI == static_cast<int>(sim::PinFunction::Spi));
static_assert(GPIO_FUNC_UART == static_cast<int>(sim::PinFunction::Uart));
static_assert(GPIO_FUNC_I2C == static_cast<int>(sim::PinFunction::I2c));
static_assert(GPIO_FUNC_PWM == static_cast<int>(sim::PinFunction::Pwm));
static_assert(GPIO_FUNC_SIO == static_cast<int>(sim::PinFunction::Sio));
static_assert(GPIO_FUNC_NULL == static_cast<int>(sim::PinFunction::Null));

void gpio_init(uint gpio) {
  Call call;
  call.board().gpio_init(gpio);
}

void gpio_set_dir(uint gpio, bool out) {
  Call call;
  call.board().gpio_set_dir(gpio, out);
}

void gpio_put(uint gpio, bool value) {
  Call call;
  call.board().gpio_put(gpio, value);
}

bool gpio_get(uint gpio) {
  Call call;
  const bool level = call.board().gpio_get(gpio);
  call.poll_cost();
  return level;
}

void gpio_set_function(uint gpio, gpio_function_t fn) {
  Call call;
  call.board().gpio_set_function(gpio, static_cast<sim::PinFunction>(fn));
}

void gpio_set_pulls(uint gpio, bool up, bool down) {
  sim::Board::check_pin(gpio, "gpio_set_pulls");
  Call call;
  call.board().gpio_set_pulls(gpio, up, down);
}

void gpio_pull_up(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_pull_up");
  Call call;
  call.board().gpio_set_pulls(gpio, true, false);
}

void gpio_pull_down(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_pull_down");
  Call call;
  call.board().gpio_set_pulls(gpio, false, true);
}

namespace {

// Reads cost a poll's time: a loop may wait on any of them.
template <class F>
auto read(F &&f) {
  Call call;
  const auto value = f(call.board());
  call.poll_cost();
  return value;
}

}  // namespace

void gpio_disable_pulls(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_disable_pulls");
  Call call;
  call.board().gpio_set_pulls(gpio, false, false);
}

bool gpio_is_pulled_up(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_is_pulled_up");
  return read([gpio](const sim::Board &b) { return b.gpio().pin(gpio).pull_up; });
}

bool gpio_is_pulled_down(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_is_pulled_down");
  return read([gpio](const sim::Board &b) { return b.gpio().pin(gpio).pull_down; });
}

uint gpio_get_dir(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_get_dir");
  return read([gpio](const sim::Board &b) {
    return b.gpio().pin(gpio).output ? uint{GPIO_OUT} : uint{GPIO_IN};
  });
}

bool gpio_is_dir_out(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_is_dir_out");
  return read([gpio](const sim::Board &b) { return b.gpio().pin(gpio).output; });
}

gpio_function_t gpio_get_function(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_get_function");
  return read([gpio](const sim::Board &b) {
    return static_cast<gpio_function_t>(b.gpio().pin(gpio).function);
  });
}

void gpio_set_input_enabled(uint gpio, bool enabled) {
  Call call;
  call.board().gpio_set_input_enabled(gpio, enabled);
}

bool gpio_get_out_level(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_get_out_level");
  return read([gpio](const sim::Board &b) { return b.gpio().pin(gpio).out_level; });
}

uint32_t gpio_get_all(void) {
  return read([](const sim::Board &b) { return b.gpio_get_all(); });
}

void gpio_put_all(uint32_t value) {
  Call call;
  call.board().gpio_put_masked(~0u, value);
}

void gpio_put_masked(uint32_t mask, uint32_t value) {
  Call call;
  call.board().gpio_put_masked(mask, value);
}

namespace {

std::uint32_t out_levels(const sim::Board &b) {
  std::uint32_t levels = 0;
  for (unsigned pin = 0; pin < sim::GpioBank::kPins; ++pin) {
    if (b.gpio().pin(pin).out_level) levels |= 1u << pin;
  }
  return levels;
}

}  // namespace

void gpio_set_mask(uint32_t mask) {
  Call call;
  call.board().gpio_put_masked(mask, ~0u);
}

void gpio_clr_mask(uint32_t mask) {
  Call call;
  call.board().gpio_put_masked(mask, 0);
}

void gpio_xor_mask(uint32_t mask) {
  Call call;
  call.board().gpio_put_masked(mask, ~out_levels(call.board()));
}

void gpio_init_mask(uint gpio_mask) {
  Call call;
  for (unsigned pin = 0; pin < sim::GpioBank::kPins; ++pin) {
    if ((gpio_mask & (1u << pin)) != 0) call.board().gpio_init(pin);
  }
}

void gpio_set_dir_out_masked(uint32_t mask) {
  Call call;
  call.board().gpio_set_dir_masked(mask, ~0u);
}

void gpio_set_dir_in_masked(uint32_t mask) {
  Call call;
  call.board().gpio_set_dir_masked(mask, 0);
}

void gpio_set_dir_masked(uint32_t mask, uint32_t value) {
  Call call;
  call.board().gpio_set_dir_masked(mask, value);
}

void gpio_set_irq_enabled(uint gpio, uint32_t event_mask, bool enabled) {
  Call call;
  call.board().gpio_set_irq_enabled(gpio, event_mask, enabled);
}

void gpio_set_irq_callback(gpio_irq_callback_t callback) {
  Call call;
  sim::Board &b = call.board();
  sim::Interrupts &irqs = b.irqs();
  if (irqs.tag(sim::irq::kIoBank0) != nullptr) {
    throw sim::Panic{"gpio_set_irq_callback: IO_IRQ_BANK0 has an exclusive handler already"};
  }
  if (callback == nullptr) {
    irqs.set_handler(sim::irq::kIoBank0, nullptr);
    return;
  }
  // The SDK's handler for the bank: each pin with events, its edges acknowledged, then the call.
  irqs.set_handler(sim::irq::kIoBank0, [&b, callback] {
    for (unsigned pin = 0; pin < sim::GpioBank::kPins; ++pin) {
      const std::uint32_t events = b.gpio_irq_events(pin);
      if (events == 0) continue;
      b.gpio_acknowledge_irq(pin, events);
      const sim::Handover::FirmwareSection firmware(sim::Handover::current());
      callback(pin, events);
    }
  });
  irqs.set_enabled(sim::irq::kIoBank0, true);
}

void gpio_set_irq_enabled_with_callback(uint gpio, uint32_t event_mask, bool enabled,
                                        gpio_irq_callback_t callback) {
  sim::Board::check_pin(gpio, "gpio_set_irq_enabled_with_callback");
  gpio_set_irq_enabled(gpio, event_mask, enabled);
  if (enabled) gpio_set_irq_callback(callback);
}

void gpio_acknowledge_irq(uint gpio, uint32_t event_mask) {
  Call call;
  call.board().gpio_acknowledge_irq(gpio, event_mask);
}

uint32_t gpio_get_irq_event_mask(uint gpio) {
  sim::Board::check_pin(gpio, "gpio_get_irq_event_mask");
  return read([gpio](const sim::Board &b) { return b.gpio_irq_events(gpio); });
}
