#include "sdk_board.h"

namespace sim::sdk {

void Call::enter_work() {
  try {
    if (board_->sdk_state() == nullptr) boot(*board_);
    board_->settle();
    if (board_->irq_work_now()) board_->service_irqs();
  } catch (...) {
    if (handover_ != nullptr) handover_->leave();
    throw;
  }
}

}  // namespace sim::sdk
