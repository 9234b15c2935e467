#include "hardware/pwm.h"

#include <string>

#include "sdk_board.h"

using sim::sdk::Call;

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
  Call call;
  call.board().pwm_init(slice_num, sim::PwmConfig{c->csr, c->div, c->top}, start);
}

void pwm_set_gpio_level(uint gpio, uint16_t level) {
  Call call;
  call.board().pwm_set_gpio_level(gpio, level);
}

void pwm_set_chan_level(uint slice_num, uint chan, uint16_t level) {
  Call call;
  call.board().pwm_set_chan_level(slice_num, chan, level);
}

void pwm_set_both_levels(uint slice_num, uint16_t level_a, uint16_t level_b) {
  Call call;
  call.board().pwm_set_both_levels(slice_num, level_a, level_b);
}

void pwm_set_wrap(uint slice_num, uint16_t wrap) {
  Call call;
  call.board().pwm_set_wrap(slice_num, wrap);
}

void pwm_set_clkdiv(uint slice_num, float divider) {
  if (!(divider >= 1.f && divider < 256.f)) {
    throw sim::Panic{"pwm_set_clkdiv: divider " + std::to_string(divider) +
                     " (1.0 up to, not including, 256)"};
  }
  const auto i = static_cast<uint8_t>(divider);
  const auto f = static_cast<uint8_t>((divider - i) * 16);
  Call call;
  call.board().pwm_set_clkdiv(slice_num, i, f);
}

void pwm_set_clkdiv_int_frac4(uint slice_num, uint8_t div_int, uint8_t div_frac4) {
  Call call;
  call.board().pwm_set_clkdiv(slice_num, div_int, div_frac4);
}

void pwm_set_clkdiv_int_frac(uint slice_num, uint8_t div_int, uint8_t div_frac4) {
  Call call;
  call.board().pwm_set_clkdiv(slice_num, div_int, div_frac4);
}

void pwm_set_enabled(uint slice_num, bool enabled) {
  Call call;
  call.board().pwm_set_enabled(slice_num, enabled);
}
