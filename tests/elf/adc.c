// The ADC, a block lcdsim does not model: the run stops at its first register access.
#include <stdio.h>

#include "hardware/adc.h"
#include "pico/stdlib.h"

int main(void) {
  stdio_init_all();
  printf("reading the temperature sensor\n");
  uart_default_tx_wait_blocking();
  adc_init();
  adc_set_temp_sensor_enabled(true);
  adc_select_input(4);
  printf("raw %u\n", adc_read());
  return 0;
}
