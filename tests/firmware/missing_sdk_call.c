// A C program calling, beside the simulated SDK's own calls, one of the SDK's that lcdsim does
// not have, declared as the SDK's header declares it: the firmware check must name that call and
// only it.
#include "pico/stdlib.h"

void gpio_set_input_hysteresis_enabled(uint gpio, bool enabled);

int main(void) {
  stdio_init_all();
  gpio_init(2);
  gpio_set_input_hysteresis_enabled(2, true);
  sleep_ms(1);
  return 0;
}
