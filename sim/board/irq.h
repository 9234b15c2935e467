// The interrupt lines of one core: a handler, an enable and a pending bit per line, lines raised
// for a later time by the models, the core's interrupt mask (PRIMASK) and whether a handler is
// running. The board runs the handlers (Board::service_irqs); this only keeps the state.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>

#include "board/clock.h"

namespace sim {

// The RP2350's interrupt numbers, as the SDK's irq_num_t has them (those the models raise).
namespace irq {
inline constexpr unsigned kTimer0Alarm0 = 0;  // TIMER0_IRQ_0; TIMERi's alarm n is line 4i + n
inline constexpr unsigned kPwmWrap0 = 8;      // PWM_IRQ_WRAP_0; PWM_IRQ_WRAP_1 follows
inline constexpr unsigned kDma0 = 10;         // DMA_IRQ_0
inline constexpr unsigned kDma1 = 11;         // DMA_IRQ_1
inline constexpr unsigned kIoBank0 = 21;      // IO_IRQ_BANK0: the GPIO events
inline constexpr unsigned kLines = 52;        // NUM_IRQS
}  // namespace irq

class Interrupts {
 public:
  using Handler = std::function<void()>;

  static bool valid(unsigned line) { return line < irq::kLines; }

  // line must be valid (the board checks it and panics with the caller's name first).
  // tag: what the handler stands for (the firmware's function), for the SDK to compare and give
  // back; null for none.
  void set_handler(unsigned line, Handler h, const void *tag = nullptr) {
    handlers_[line] = std::move(h);
    tags_[line] = tag;
  }
  const Handler &handler(unsigned line) const { return handlers_[line]; }
  const void *tag(unsigned line) const { return tags_[line]; }
  void set_enabled(unsigned line, bool on) {
    enabled_ = on ? enabled_ | bit(line) : enabled_ & ~bit(line);
  }
  bool enabled(unsigned line) const { return (enabled_ & bit(line)) != 0; }

  // Pending from now on (a pulse: the handler runs once for any number of raises before it).
  void pend(unsigned line) {
    newly_pended_ |= bit(line) & ~pending_;
    pending_ |= bit(line);
  }
  void clear(unsigned line) { pending_ &= ~bit(line); }
  bool pending(unsigned line) const { return (pending_ & bit(line)) != 0; }
  // Pending from time t on.
  void pend_at(unsigned line, Time t) { raised_.emplace(t, line); }
  // When the next line raised for later becomes pending; kNever if none.
  Time next_raise() const { return raised_.empty() ? kNever : raised_.begin()->first; }
  // Makes the lines raised for times up to now pending.
  void take_due(Time now) {
    while (!raised_.empty() && raised_.begin()->first <= now) {
      pend(raised_.begin()->second);
      raised_.erase(raised_.begin());
    }
  }
  // Some line is pending, enabled or not (what wakes a wait for interrupt).
  bool any_pending() const { return pending_ != 0; }
  // The line whose handler runs next: the lowest-numbered pending and enabled one (one
  // priority level for all, as the NVIC orders equal priorities). Its pending bit is cleared.
  std::optional<unsigned> take_next() {
    const std::uint64_t ready = pending_ & enabled_;
    if (ready == 0) return std::nullopt;
    unsigned line = 0;
    while ((ready & bit(line)) == 0) ++line;
    clear(line);
    return line;
  }
  bool deliverable() const { return (pending_ & enabled_) != 0; }
  // Line n is bit n: what an emulated core's NVIC reads in one go.
  std::uint64_t enabled_mask() const { return enabled_; }
  std::uint64_t pending_mask() const { return pending_; }
  // The lines that went from not pending to pending since the last call (what the Cortex-M33's
  // SCR.SEVONPEND turns into an event).
  std::uint64_t take_newly_pended() {
    const std::uint64_t n = newly_pended_;
    newly_pended_ = 0;
    return n;
  }

  // PRIMASK: set, no handler runs; lines stay pending.
  bool masked = false;
  // A handler is running: others wait until it returns (one priority level).
  bool in_handler = false;

 private:
  static constexpr std::uint64_t bit(unsigned line) { return std::uint64_t{1} << line; }

  Handler handlers_[irq::kLines];
  const void *tags_[irq::kLines] = {};
  std::uint64_t enabled_ = 0;
  std::uint64_t pending_ = 0;
  std::uint64_t newly_pended_ = 0;
  std::multimap<Time, unsigned> raised_;
};

}  // namespace sim
