// How the SDK's free functions reach the board (private to sim/sdk).
#pragma once

#include <exception>

#include "board/board.h"
#include "board/handover.h"

namespace sim::sdk {

// Sets up what the SDK's runtime keeps for the firmware before main (the default alarm pool,
// sim/sdk/alarm_pool.h), on a board the firmware has not called yet.
void boot(Board &board);

// One SDK call, for its length: the firmware hands over to the board (see board/handover.h),
// then the active board applies the inputs due by now and runs the interrupt handlers due; on
// return, those that became due during the call run (before it returns, as on the board, where
// they would preempt the code after it). Every SDK function starts with one:
//   sim::sdk::Call call;
//   call.board().gpio_put(...);
class Call {
 public:
  Call() : handover_(Handover::current()) {
    if (handover_ != nullptr) handover_->enter();
    board_ = &Board::active();
    // Nearly every call finds nothing due: then nothing more happens on entry.
    if (board_->call_work_now()) enter_work();
  }
  // A handler may end the run (the deadline reached inside it): that passes on. While an
  // exception unwinds the firmware (an end thrown outside a runner, a host allocation failing;
  // a call from a destructor), no handler runs.
  ~Call() noexcept(false) {
    try {
      if (board_->irq_work_now() && std::uncaught_exceptions() == 0) {
        board_->service_irqs();
      }
    } catch (...) {
      if (handover_ != nullptr) handover_->leave();
      throw;
    }
    if (handover_ != nullptr) handover_->leave();
  }
  Call(const Call &) = delete;
  Call &operator=(const Call &) = delete;

  Board &board() const { return *board_; }
  // For calls a loop can wait on (reads, polls), once they have read: the call's cost passes.
  void poll_cost() const { board_->spend(Board::kPollCallNs); }
  // For the other calls (writes, set-up), once they have written: so that time passes in any
  // loop of SDK calls.
  void write_cost() const { board_->spend(Board::kWriteCallNs); }

 private:
  // The SDK's runtime set up on the first call, the events due applied, the interrupts due run.
  void enter_work();

  Handover *handover_;
  Board *board_ = nullptr;
};

// The SPI controller whose data register (spi_get_hw(spi)->dr) addr is, or -1.
int spi_of_data_register(const volatile void *addr);

}  // namespace sim::sdk
