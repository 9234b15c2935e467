#include "hardware/gpio.h"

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
