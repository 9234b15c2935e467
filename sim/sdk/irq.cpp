#include "hardware/irq.h"

#include <string>

#include "board/handover.h"
#include "hardware/sync.h"
#include "pico/platform.h"
#include "sdk_board.h"

using sim::sdk::Call;

static_assert(DMA_IRQ_0 == sim::irq::kDma0);
static_assert(DMA_IRQ_1 == sim::irq::kDma1);
static_assert(IO_IRQ_BANK0 == sim::irq::kIoBank0);
static_assert(TIMER0_IRQ_0 == sim::irq::kTimer0Alarm0);
static_assert(NUM_IRQS == sim::irq::kLines);

namespace {

void check_line(unsigned num, const char *call) {
  if (!sim::Interrupts::valid(num)) {
    sim::end_run(
        sim::Panic{std::string(call) + ": no interrupt " + std::to_string(num) + " (0-51)"});
  }
}

// The lines the SDK's runtime owns here: an exclusive handler there would take them away.
void check_free(const sim::Board &b, unsigned num, const char *call) {
  if (b.irqs().handler(num) && b.irqs().tag(num) == nullptr) {
    sim::end_run(sim::Panic{std::string(call) + ": interrupt " + std::to_string(num) +
                            " is used by the SDK (the alarm pool or the GPIO callback)"});
  }
}

}  // namespace

void irq_set_exclusive_handler(uint num, irq_handler_t handler) {
  check_line(num, "irq_set_exclusive_handler");
  Call call;
  sim::Interrupts &irqs = call.board().irqs();
  check_free(call.board(), num, "irq_set_exclusive_handler");
  const void *tag = reinterpret_cast<const void *>(handler);
  if (irqs.tag(num) != nullptr && irqs.tag(num) != tag) {
    sim::end_run(sim::Panic{"irq_set_exclusive_handler: interrupt " + std::to_string(num) +
                            " already has a handler"});
  }
  call.write_cost();
  if (handler == nullptr) return;
  irqs.set_handler(
      num, [handler] { sim::Handover::call_back(handler, "an interrupt handler"); }, tag);
}

irq_handler_t irq_get_exclusive_handler(uint num) {
  check_line(num, "irq_get_exclusive_handler");
  Call call;
  call.write_cost();
  return reinterpret_cast<irq_handler_t>(const_cast<void *>(call.board().irqs().tag(num)));
}

void irq_remove_handler(uint num, irq_handler_t handler) {
  check_line(num, "irq_remove_handler");
  Call call;
  sim::Interrupts &irqs = call.board().irqs();
  if (handler != nullptr && irqs.tag(num) == reinterpret_cast<const void *>(handler)) {
    irqs.set_handler(num, nullptr, nullptr);
  }
  call.write_cost();
}

void irq_set_enabled(uint num, bool enabled) {
  check_line(num, "irq_set_enabled");
  Call call;
  call.board().irqs().set_enabled(num, enabled);
  call.write_cost();
}

bool irq_is_enabled(uint num) {
  check_line(num, "irq_is_enabled");
  Call call;
  call.write_cost();
  return call.board().irqs().enabled(num);
}

void irq_set_pending(uint num) {
  check_line(num, "irq_set_pending");
  Call call;
  call.board().raise_irq_at(num, call.board().now());
  call.write_cost();
}

void irq_clear(uint num) {
  check_line(num, "irq_clear");
  Call call;
  call.board().irqs().clear(num);
  call.write_cost();
}

uint32_t save_and_disable_interrupts(void) {
  Call call;
  const uint32_t status = call.board().mask_interrupts();
  call.write_cost();
  return status;
}

void restore_interrupts(uint32_t status) {
  Call call;
  call.board().restore_interrupts(status);
  call.write_cost();
}

void restore_interrupts_from_disabled(uint32_t status) {
  restore_interrupts(status);
}

void __wfi(void) {
  Call call;
  call.board().wait_for_interrupt("__wfi");
}

void __wfe(void) {
  Call call;
  call.board().wait_for_interrupt("__wfe", sim::kNever, true);
}

void __sev(void) {
  Call call;
  call.board().send_event();
  call.write_cost();
}

void __dmb(void) {}
void __dsb(void) {}
void __isb(void) {}

void tight_loop_contents(void) {
  Call call;
  call.poll_cost();
}
