// The drawing workloads on the Cortex-M33 under QEMU (mps2-an505, -icount shift=0): SysTick
// counts virtual time, which icount ties to the instructions executed, and the lines go out
// through semihosting in the host program's format, "NAME instructions N per-pixel P".
#include <stdint.h>
#include <string.h>

#include "workloads.h"

namespace {

// SysTick, counting down over 24 bits from the core clock.
volatile uint32_t &SYST_CSR = *reinterpret_cast<volatile uint32_t *>(0xE000E010u);
volatile uint32_t &SYST_RVR = *reinterpret_cast<volatile uint32_t *>(0xE000E014u);
volatile uint32_t &SYST_CVR = *reinterpret_cast<volatile uint32_t *>(0xE000E018u);
const uint32_t kSysTickMask = 0xFFFFFFu;

const uint32_t SYS_WRITE0 = 0x04;
const uint32_t SYS_EXIT = 0x18;
const uint32_t ADP_Stopped_ApplicationExit = 0x20026;
const uint32_t ADP_Stopped_RunTimeErrorUnknown = 0x20023;

uint32_t semihost(uint32_t op, uint32_t arg) {
  register uint32_t r0 __asm__("r0") = op;
  register uint32_t r1 __asm__("r1") = arg;
  __asm__ volatile("bkpt 0xab" : "+r"(r0) : "r"(r1) : "memory");
  return r0;
}

[[noreturn]] void finish(bool ok) {
  semihost(SYS_EXIT, ok ? ADP_Stopped_ApplicationExit : ADP_Stopped_RunTimeErrorUnknown);
  for (;;) {
  }
}

void put(const char *text) {
  semihost(SYS_WRITE0, reinterpret_cast<uintptr_t>(text));
}

void put_number(uint64_t value) {
  char digits[24];
  char *p = digits + sizeof digits;
  *--p = '\0';
  do {
    *--p = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  put(p);
}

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
    put("SysTick does not count\n");
    finish(false);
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
    put(w.name);
    put(" instructions ");
    put_number(n);
    put(" per-pixel ");
    put_number(hundredths / 100);
    put(hundredths % 100 < 10 ? ".0" : ".");
    put_number(hundredths % 100);
    put("\n");
  }
  finish(true);
}

// Start-up: QEMU has loaded the image, so only .bss needs clearing.
extern "C" {
extern uint32_t __bss_start[], __bss_end[], __stack_top[];

[[noreturn]] void reset_handler() {
  memset(__bss_start, 0, static_cast<size_t>(__bss_end - __bss_start) * sizeof(uint32_t));
  finish(main() == 0);
}

[[noreturn]] void fault_handler() {
  put("fault\n");
  finish(false);
}

__attribute__((section(".vectors"), used)) void *const vectors[16] = {
    __stack_top,
    reinterpret_cast<void *>(reset_handler),
    reinterpret_cast<void *>(fault_handler),  // NMI
    reinterpret_cast<void *>(fault_handler),  // HardFault
    reinterpret_cast<void *>(fault_handler),  // MemManage
    reinterpret_cast<void *>(fault_handler),  // BusFault
    reinterpret_cast<void *>(fault_handler),  // UsageFault
    reinterpret_cast<void *>(fault_handler),  // SecureFault
};
}
