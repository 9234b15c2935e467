#include "hardware/pwm.h"

#include "sdk_board.h"

using sim::sdk::board;

static_assert(sizeof(pwm_config) == sizeof(sim::PwmConfig));

uint pwm_gpio_to_slice_num(uint gpio) {
  sim::Board::check_pin(gpio, "pwm_gpio_to_slice_num");
  return sim::Pwm::slice_of(gpio);
}

uint pwm_gpio_to_channel(uint gpio) {
  sim::Board::check_pin(gpio, "pwm_gpio_to_channel");
  return sim::Pwm::channel_of(gpio);
}

pwm_config pwm_get_default_config(void) {
  const sim::PwmConfig d;
  return pwm_config{d.csr, d.div, d.top};
}

void pwm_config_set_clkdiv(pwm_config *c, float div) {
  if (c == nullptr) throw sim::Panic{"pwm_config_set_clkdiv: null config"};
  c->div = sim::pwm_divider_fixed(div);
}

void pwm_config_set_wrap(pwm_config *c, uint16_t wrap) {
  if (c == nullptr) throw sim::Panic{"pwm_config_set_wrap: null config"};
  c->top = wrap;
}

void pwm_init(uint slice_num, pwm_config *c, bool start) {
  if (c == nullptr) throw sim::Panic{"pwm_init: null config"};
  board().pwm_init(slice_num, sim::PwmConfig{c->csr, c->div, c->top}, start);
}

void pwm_set_gpio_level(uint gpio, uint16_t level) {
  board().pwm_set_gpio_level(gpio, level);
}
