#include "pico/stdlib.h"

#include "sdk_board.h"

using sim::sdk::board;

bool stdio_init_all(void) {
  board().console().start();
  return true;
}

void sleep_ms(uint32_t ms) {
  board().sleep_ms(ms);
}
