// The SDK's microsecond timer: TIMER0 of the simulated board, whose count follows the board's
// clock. Reads go through its registers as the SDK's do and cost a poll's time (40 ns); waits
// move time and let interrupts due meanwhile run.
#pragma once

#include "pico.h"

#ifdef __cplusplus
extern "C" {
#endif

// The timer's count: microseconds since boot (the low 32 bits, or all 64).
uint32_t time_us_32(void);
uint64_t time_us_64(void);
// Whether time t has been reached (time_us_64() >= t).
bool time_reached(absolute_time_t t);
// Waits that keep the core busy; on the board interrupts still run meanwhile, as here. The
// _until form ends when TIMER0 reads t, the others after their time.
void busy_wait_us_32(uint32_t delay_us);
void busy_wait_us(uint64_t delay_us);
void busy_wait_ms(uint32_t delay_ms);
void busy_wait_until(absolute_time_t t);

#ifdef __cplusplus
}
#endif
