// The drawing workloads on the Cortex-M33 under QEMU (mps2-an505, -icount shift=0): SysTick
// counts virtual time, which icount ties to the instructions executed, and the lines go out
// through semihosting in the host program's format, "NAME instructions N per-pixel P".
#include <stdint.h>

#include "boot.h"
#include "workloads.h"

namespace {

// SysTick, counting down over 24 bits from the core clock.
volatile uint32_t &SYST_CSR = *reinterpret_cast<volatile uint32_t *>(0xE000E010u);
volatile uint32_t &SYST_RVR = *reinterpret_cast<volatile uint32_t *>(0xE000E014u);
volatile uint32_t &SYST_CVR = *reinterpret_cast<volatile uint32_t *>(0xE000E018u);
const uint32_t kSysTickMask = 0xFFFFFFu;

uint32_t ticks_since(uint32_t start) {
  return (start - SYST_CVR) & kSysTickMask;
}

// A loop of exactly 2 * count instructions, to learn how many instructions one tick spans
// (QEMU's AN505 clocks SysTick at its system clock, not at one tick per nanosecond).
__attribute__((noinline)) void spin(uint32_t count) {
  __asm__ volatile(
      "1: subs %0, %0, #1\n"
      "   bne 1b\n"
      : "+r"(count)
      :
      : "cc");
}

void nothing() {}

const uint32_t kRepeats = 16;  // runs per figure: a tick spans tens of instructions

// Ticks for kRepeats runs of run, after a warm-up run.
uint32_t ticks_for(void (*run)()) {
  run();
  const uint32_t start = SYST_CVR;
  for (uint32_t i = 0; i < kRepeats; i++) {
    run();
    __asm__ volatile("" ::: "memory");
  }
  return ticks_since(start);
}

}  // namespace

int main() {
  SYST_RVR = kSysTickMask;
  SYST_CVR = 0;
  SYST_CSR = 0x5;  // enable, core clock, no interrupt

  const uint32_t kSpin = 1000000;
  uint32_t start = SYST_CVR;
  spin(kSpin);
  const uint64_t calibration_ticks = ticks_since(start);
  if (calibration_ticks == 0) {
    m33_put("SysTick does not count\n");
    return 1;
  }
  const uint64_t calibration_instructions = 2ull * kSpin;
  const uint64_t overhead = ticks_for(nothing);

  for (size_t i = 0; i < kBenchWorkloadCount; i++) {
    const BenchWorkload &w = kBenchWorkloads[i];
    w.setup();
    const uint64_t ticks = ticks_for(w.run);
    const uint64_t net = ticks > overhead ? ticks - overhead : 0;
    const uint64_t n = (net * calibration_instructions + calibration_ticks * kRepeats / 2) /
                       (calibration_ticks * kRepeats);
    const uint64_t hundredths = (n * 100 + w.pixels / 2) / w.pixels;
    m33_put(w.name);
    m33_put(" instructions ");
    m33_put_number(n);
    m33_put(" per-pixel ");
    m33_put_number(hundredths / 100);
    m33_put(hundredths % 100 < 10 ? ".0" : ".");
    m33_put_number(hundredths % 100);
    m33_put("\n");
  }
  return 0;
}
