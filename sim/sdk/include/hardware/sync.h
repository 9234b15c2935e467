// The SDK's interrupt masking and core events, over the simulated board's one core.
#pragma once

#include "pico.h"

#ifdef __cplusplus
extern "C" {
#endif

// Masks interrupts (PRIMASK) and returns the previous mask: 1 when they were masked already.
uint32_t save_and_disable_interrupts(void);
// Puts the mask back as save_and_disable_interrupts found it; interrupts that came meanwhile run
// now, before the call returns.
void restore_interrupts(uint32_t status);
void restore_interrupts_from_disabled(uint32_t status);
// Waits for an interrupt: time moves on to the next one that becomes pending (masked or not),
// whose handler then runs unless interrupts are masked. A wait nothing can end (no alarm,
// interrupt or input to come, no end of the run) stops the run with a message.
void __wfi(void);
// Waits for an event: as __wfi, but returns at once if __sev was called since the last one.
void __wfe(void);
// Sets the core's event flag, so that the next __wfe returns at once.
void __sev(void);
// Memory barriers: a single simulated core with no cache sees every write at once.
void __dmb(void);
void __dsb(void);
void __isb(void);

#ifdef __cplusplus
}
#endif
