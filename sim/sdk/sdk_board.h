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

}  // namespace sim::sdk
