// The SDK's panic. On the board it prints "*** PANIC ***" and the message on the console and
// stops at a breakpoint; here it prints the same and ends the run as the board's panic, with the
// message as its text (lcdsim exits 1 and reports it).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// panic("not supported").
void __attribute__((noreturn)) panic_unsupported(void);
// fmt and what follows as printf takes them. A null fmt prints no message.
void __attribute__((noreturn)) panic(const char *fmt, ...);

#ifdef NDEBUG
#define panic_compact(...) panic(__VA_ARGS__)
#else
#define panic_compact(...) panic("")
#endif

#ifdef __cplusplus
}
#endif
