// The SDK calls for the cross check: they do nothing. The cross check proves that the firmware
// compiles and links for the target and measures what the firmware itself takes of flash and
// RAM; the SDK's own code (start-up, USB, drivers) is not part of that figure.

#include "hardware/gpio.h"
#include "hardware/i2c.h"
#include "hardware/pwm.h"
#include "hardware/spi.h"
#include "pico/stdlib.h"

struct spi_inst {
  unsigned index;
};
struct i2c_inst {
  unsigned index;
};

namespace {
spi_inst spi_instances[2] = {{0}, {1}};
i2c_inst i2c_instances[2] = {{0}, {1}};
}  // namespace

spi_inst_t *sim_spi_instance(uint index) {
  return &spi_instances[index & 1];
}
i2c_inst_t *sim_i2c_instance(uint index) {
  return &i2c_instances[index & 1];
}

bool stdio_init_all(void) {
  return true;
}
void sleep_ms(uint32_t) {}
void gpio_init(uint) {}
void gpio_set_dir(uint, bool) {}
void gpio_put(uint, bool) {}
bool gpio_get(uint) {
  return true;
}
void gpio_set_function(uint, gpio_function_t) {}
void gpio_set_pulls(uint, bool, bool) {}
void gpio_pull_up(uint) {}
void gpio_pull_down(uint) {}
uint spi_init(spi_inst_t *, uint baudrate) {
  return baudrate;
}
int spi_write_blocking(spi_inst_t *, const uint8_t *, size_t len) {
  return static_cast<int>(len);
}
uint pwm_gpio_to_slice_num(uint gpio) {
  return (gpio >> 1) & 7;
}
uint pwm_gpio_to_channel(uint gpio) {
  return gpio & 1;
}
pwm_config pwm_get_default_config(void) {
  return pwm_config{0, 1 << 4, 0xffff};
}
void pwm_config_set_clkdiv(pwm_config *c, float div) {
  c->div = static_cast<uint32_t>(div * 16);
}
void pwm_config_set_wrap(pwm_config *c, uint16_t wrap) {
  c->top = wrap;
}
void pwm_init(uint, pwm_config *, bool) {}
void pwm_set_gpio_level(uint, uint16_t) {}
uint i2c_init(i2c_inst_t *, uint baudrate) {
  return baudrate;
}
