// TICKS (base 0x40108000): the tick generators, one per destination (PROC0 and PROC1: the cores'
// SysTick reference, TIMER0, TIMER1, WATCHDOG, RISCV: the RISC-V platform timer). Each divides
// clk_ref by CYCLES while CTRL.ENABLE is set; RUNNING shows ENABLE, COUNT the clk_ref cycles left
// to the next tick (0 while stopped). The count of a generator's ticks is kept across changes of
// CYCLES and of clk_ref, so that a destination reads how many ticks it has had by any time.
//
// The timers count microseconds (board/timer.h): a timer's generator may run only with one tick a
// microsecond (CYCLES = clk_ref in MHz, as the SDK's start_all_ticks sets it); enabling it at any
// other rate is refused. A listener hears each generator that started, stopped or changed rate.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "board/clock.h"
#include "board/clocks.h"
#include "board/register_block.h"

namespace sim {

// The generators, in register order (the SDK's tick_gen_num_t).
enum class TickGen : unsigned { Proc0, Proc1, Timer0, Timer1, Watchdog, Riscv };
inline constexpr unsigned kTickGens = 6;

// Register offsets and fields, as the SDK's hardware_regs/ticks.h has them.
namespace ticks_reg {
// Generator g's CTRL, CYCLES and COUNT are at kStride * g and the next two words.
inline constexpr std::uint32_t kStride = 0x0c;
inline constexpr std::uint32_t kCtrl = 0x0, kCycles = 0x4, kCount = 0x8;
inline constexpr std::uint32_t kEnable = 1u << 0;
inline constexpr std::uint32_t kRunning = 1u << 1;  // read-only
inline constexpr std::uint32_t kCyclesBits = 0x1ff;

constexpr std::uint32_t ctrl(TickGen g) {
  return kStride * static_cast<unsigned>(g) + kCtrl;
}
constexpr std::uint32_t cycles(TickGen g) {
  return kStride * static_cast<unsigned>(g) + kCycles;
}
constexpr std::uint32_t count(TickGen g) {
  return kStride * static_cast<unsigned>(g) + kCount;
}
}  // namespace ticks_reg

class Ticks final : public RegisterBlock {
 public:
  using Listener = std::function<void(TickGen)>;

  Ticks(const Clock &clock, const Clocks &clocks) : clock_(clock), clocks_(clocks) {}
  Ticks(const Ticks &) = delete;
  Ticks &operator=(const Ticks &) = delete;

  const char *name() const override { return "TICKS"; }
  void set_listener(Listener l) { listener_ = std::move(l); }

  // Whether g makes ticks now: enabled, with CYCLES and clk_ref not 0.
  bool ticking(TickGen g) const { return gens_[index(g)].ref_hz != 0; }
  // Whether g makes exactly one tick a microsecond.
  bool one_per_us(TickGen g) const;
  // Ticks g has made from power-on up to and including t (t not before the last change).
  std::uint64_t ticks_at(TickGen g, Time t) const;
  // The first time at which g has made k ticks; kNever if it never will at its present rate.
  Time time_of_tick(TickGen g, std::uint64_t k) const;

  // clk_ref changed: every running generator goes on at its new rate from now.
  void clk_ref_changed();

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  struct Gen {
    bool enabled = false;
    std::uint32_t cycles = 0;
    // Since `from` (the last change), ticks at ref_hz / cycles (ref_hz 0: none), after `base`.
    Time from = 0;
    std::uint64_t base = 0;
    std::uint64_t ref_hz = 0;
    std::uint32_t rate_cycles = 0;
  };
  static constexpr unsigned index(TickGen g) { return static_cast<unsigned>(g); }
  // clk_ref cycles from g's last change to t.
  std::uint64_t ref_cycles(const Gen &g, Time t) const;
  // Carries g's count over to now and takes its present settings.
  void rebase(unsigned i);

  const Clock &clock_;
  const Clocks &clocks_;
  Listener listener_;
  std::array<Gen, kTickGens> gens_{};
};

}  // namespace sim
