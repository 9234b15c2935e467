/*
 * Computes tick counts from elapsed time instead of stepping them. Each generator keeps a base
 * count, the time it was taken and the rate since then; ticks_at and time_of_tick are the two
 * directions of that one formula. A register write or a change of clk_ref goes through rebase,
 * which closes the old stretch and opens a new one, and then the listener is told.
 */
#include "board/ticks.h"

namespace sim {

namespace {

constexpr std::uint64_t kNsPerS = 1'000'000'000;

const char *const kNames[kTickGens][3] = {
    {"PROC0_CTRL", "PROC0_CYCLES", "PROC0_COUNT"},
    {"PROC1_CTRL", "PROC1_CYCLES", "PROC1_COUNT"},
    {"TIMER0_CTRL", "TIMER0_CYCLES", "TIMER0_COUNT"},
    {"TIMER1_CTRL", "TIMER1_CYCLES", "TIMER1_COUNT"},
    {"WATCHDOG_CTRL", "WATCHDOG_CYCLES", "WATCHDOG_COUNT"},
    {"RISCV_CTRL", "RISCV_CYCLES", "RISCV_COUNT"},
};

// The first ns at which n cycles of hz have passed.
Time time_of_cycles(std::uint64_t n, std::uint64_t hz) {
  // Whole seconds are split off to keep the product small, and the rest rounds up: one cycle at 12
  // MHz takes 83.33 ns, so the result is 84. ref_cycles rounds down, so it counts that cycle at 84
  // and not at 83.
  return n / hz * kNsPerS + (n % hz * kNsPerS + hz - 1) / hz;
}

}  // namespace

bool Ticks::one_per_us(TickGen g) const {
  const Gen &s = gens_[index(g)];
  // Without the test for 0, a generator that was never set up would pass as 0 == 0.
  return s.ref_hz != 0 && s.ref_hz == std::uint64_t{s.rate_cycles} * 1'000'000;
}

std::uint64_t Ticks::ref_cycles(const Gen &g, Time t) const {
  const Time dt = t > g.from ? t - g.from : 0;
  // Split at whole seconds, so that nothing overflows for any time and rate.
  return dt / kNsPerS * g.ref_hz + dt % kNsPerS * g.ref_hz / kNsPerS;
}

std::uint64_t Ticks::ticks_at(TickGen gen, Time t) const {
  const Gen &g = gens_[index(gen)];
  if (g.ref_hz == 0) return g.base;
  return g.base + ref_cycles(g, t) / g.rate_cycles;
}

Time Ticks::time_of_tick(TickGen gen, std::uint64_t k) const {
  const Gen &g = gens_[index(gen)];
  // Ticks already made are answered first, so a stopped generator still gives a time for them;
  // that time is the last change, not the moment the tick came.
  if (k <= g.base) return g.from;
  if (g.ref_hz == 0) return kNever;
  const std::uint64_t ticks = k - g.base;
  if (ticks > kNever / g.rate_cycles) return kNever;
  const Time dt = time_of_cycles(ticks * g.rate_cycles, g.ref_hz);
  return dt > kNever - g.from ? kNever : g.from + dt;
}

void Ticks::rebase(unsigned i) {
  Gen &g = gens_[i];
  const Time now = clock_.now();
  // The count is taken under the old from, ref_hz and rate_cycles before these are replaced. The
  // caller may already have stored new enabled and cycles, which ticks_at does not read. A tick in
  // progress is dropped: the next one comes a full CYCLES after now.
  g.base = ticks_at(static_cast<TickGen>(i), now);
  g.from = now;
  const std::uint64_t ref = clocks_.clk_ref_hz();
  g.ref_hz = g.enabled && g.cycles != 0 ? ref : 0;
  g.rate_cycles = g.cycles;
}

void Ticks::clk_ref_changed() {
  for (unsigned i = 0; i < kTickGens; ++i) {
    if (!gens_[i].enabled) continue;
    rebase(i);
    if (listener_) listener_(static_cast<TickGen>(i));
  }
}

bool Ticks::read_reg(std::uint32_t reg, std::uint32_t &value) {
  using namespace ticks_reg;
  if (reg >= kStride * kTickGens) return false;
  const unsigned i = reg / kStride;
  const Gen &g = gens_[i];
  switch (reg % kStride) {
    case kCtrl:
      value = g.enabled ? kEnable | kRunning : 0;
      return true;
    case kCycles:
      value = g.cycles;
      return true;
    default:
      if (g.ref_hz == 0) {
        value = 0;
      } else {
        // Runs from CYCLES down to 1: with CYCLES 12 it reads 12 on a tick and 7 five cycles
        // later.
        value =
            g.rate_cycles - static_cast<std::uint32_t>(ref_cycles(g, clock_.now()) % g.rate_cycles);
      }
      return true;
  }
}

bool Ticks::write_reg(std::uint32_t reg, const RegWrite &w) {
  using namespace ticks_reg;
  if (reg >= kStride * kTickGens) return false;
  const unsigned i = reg / kStride;
  Gen &g = gens_[i];
  bool enabled = g.enabled;
  std::uint32_t cycles = g.cycles;
  switch (reg % kStride) {
    case kCtrl:
      enabled = (w.apply(g.enabled ? kEnable : 0) & kEnable) != 0;
      break;
    case kCycles:
      cycles = w.apply(g.cycles) & kCyclesBits;
      break;
    default:
      return true;  // COUNT is read-only: the write is ignored
  }
  const auto gen = static_cast<TickGen>(i);
  // The timers count microseconds: their generators run at that rate or not at all.
  if ((gen == TickGen::Timer0 || gen == TickGen::Timer1) && enabled &&
      std::uint64_t{cycles} * 1'000'000 != clocks_.clk_ref_hz()) {
    // Refused before anything is stored, so the generator goes on as it was. With clk_ref at 12
    // MHz only CYCLES 12 passes.
    return false;
  }
  // Writing the same settings again must not reach rebase, which would restart the tick in
  // progress.
  if (enabled == g.enabled && cycles == g.cycles) return true;
  const std::uint64_t ref_hz = g.ref_hz;
  const std::uint32_t rate = g.rate_cycles;
  g.enabled = enabled;
  g.cycles = cycles;
  rebase(i);
  // Told only when the ticks change: CYCLES set while stopped is not.
  const bool moved = g.ref_hz != ref_hz || (g.ref_hz != 0 && g.rate_cycles != rate);
  if (moved && listener_) listener_(gen);
  return true;
}

const char *Ticks::reg_name(std::uint32_t reg) const {
  using namespace ticks_reg;
  if (reg >= kStride * kTickGens) return nullptr;
  return kNames[reg / kStride][(reg % kStride) / 4];
}

}  // namespace sim
