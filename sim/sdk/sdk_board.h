// How the SDK's free functions reach the board (private to sim/sdk).
#pragma once

#include "board/board.h"

namespace sim::sdk {

// The active board, with the inputs due by now applied, as every SDK call sees it.
inline Board &board() {
  Board &b = Board::active();
  b.settle();
  return b;
}

// The SPI controller whose data register (spi_get_hw(spi)->dr) addr is, or -1.
int spi_of_data_register(const volatile void *addr);

}  // namespace sim::sdk
