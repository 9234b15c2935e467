// PWM of the SDK, over the simulated board's PWM block: each call makes the register accesses the
// SDK 2.2.0's inline function of that name makes (masked writes as an XOR of the bits that
// differ, as hw_write_masked does).
#pragma once

#include "hardware/gpio.h"
#include "pico.h"
#include "hardware/irq.h"

#ifdef __cplusplus
extern "C" {
#endif

#ifndef NUM_PWM_SLICES
#define NUM_PWM_SLICES 12u
#endif
#ifndef NUM_PWM_IRQS
#define NUM_PWM_IRQS 2u
#endif

// The line pwm_set_irq_enabled and its kin use: PWM_IRQ_WRAP_0 on the RP2350.
#define PWM_DEFAULT_IRQ_NUM() PWM_IRQ_WRAP_0
#define PWM_IRQ_WRAP PWM_IRQ_WRAP_0

// Only PWM_DIV_FREE_RUNNING is modelled: a slice set to another mode stops the run with a message.
enum pwm_clkdiv_mode {
  PWM_DIV_FREE_RUNNING = 0,
  PWM_DIV_B_HIGH = 1,
  PWM_DIV_B_RISING = 2,
  PWM_DIV_B_FALLING = 3,
};

enum pwm_chan { PWM_CHAN_A = 0, PWM_CHAN_B = 1 };

// A slice configuration, built from pwm_get_default_config and setters, applied by pwm_init.
typedef struct {
  uint32_t csr;  // CH0_CSR: bit 1 phase correct, bits 2-3 output inversion (A, B), 4-5 mode
  uint32_t div;  // CH0_DIV: clock divider, 8.4 fixed point
  uint32_t top;  // CH0_TOP: wrap value
} pwm_config;

// The SDK's parameter checks stop the run with a message naming the call: a slice outside 0-11,
// a gpio outside 0-29, a divider outside 1.0 up to (not including) 256, an irq_index other than
// 0 or 1. Calls that write one bit per slice without a check (pwm_clear_irq, the forces) ignore
// slices 12-31, as the registers do.

// gpio 0-29: slice (gpio / 2) % 8, channel gpio % 2 (0 = A, 1 = B).
uint pwm_gpio_to_slice_num(uint gpio);
uint pwm_gpio_to_channel(uint gpio);

// Free-running, no phase correction, no inversion, divider 1.0, wrap 0xffff.
pwm_config pwm_get_default_config(void);
void pwm_config_set_phase_correct(pwm_config *c, bool phase_correct);
// Rounded to the nearest sixteenth, as the SDK's default PICO_PWM_CLKDIV_ROUND_NEAREST does
// (so 255.97 and above give 256.0, which DIV cannot hold: pwm_init then stops the run).
void pwm_config_set_clkdiv(pwm_config *c, float div);
// div_int 1-255, div_frac4 0-15 sixteenths.
void pwm_config_set_clkdiv_int_frac4(pwm_config *c, uint32_t div_int, uint8_t div_frac4);
void pwm_config_set_clkdiv_int_frac(pwm_config *c, uint8_t div_int, uint8_t div_frac4);
void pwm_config_set_clkdiv_int(pwm_config *c, uint32_t div_int);
void pwm_config_set_clkdiv_mode(pwm_config *c, enum pwm_clkdiv_mode mode);
void pwm_config_set_output_polarity(pwm_config *c, bool a, bool b);
void pwm_config_set_wrap(pwm_config *c, uint16_t wrap);
// Writes CSR 0, CTR 0, CC 0 (both levels, reported to the board's observers), TOP, DIV, then
// CSR with EN if start.
void pwm_init(uint slice_num, pwm_config *c, bool start);

// Compare levels and the wrap are double-buffered as on the chip: while the slice counts, a write
// takes effect at the counter's next wrap; while it is stopped at once. chan: 0 is A, any other
// value B, as the SDK reads it.
void pwm_set_wrap(uint slice_num, uint16_t wrap);
void pwm_set_chan_level(uint slice_num, uint chan, uint16_t level);
void pwm_set_both_levels(uint slice_num, uint16_t level_a, uint16_t level_b);
// Sets the compare level of the channel that drives gpio; the other channel is left alone.
void pwm_set_gpio_level(uint gpio, uint16_t level);

// The counter now (a read: costs a poll's time). Setting it above the wrap in force is not
// modelled and stops the run with a message.
uint16_t pwm_get_counter(uint slice_num);
void pwm_set_counter(uint slice_num, uint16_t c);

// The divider applies at once, as on the chip: the count under way keeps its start and lasts the
// new length. divider: the fraction cut to sixteenths, as the SDK does.
void pwm_set_clkdiv_int_frac4(uint slice_num, uint8_t div_int, uint8_t div_frac4);
void pwm_set_clkdiv_int_frac(uint slice_num, uint8_t div_int, uint8_t div_frac4);
void pwm_set_clkdiv(uint slice_num, float divider);
void pwm_set_output_polarity(uint slice_num, bool a, bool b);
void pwm_set_clkdiv_mode(uint slice_num, enum pwm_clkdiv_mode mode);
void pwm_set_phase_correct(uint slice_num, bool phase_correct);
// Stopping holds the counter and the outputs; starting counts on from where it stopped.
void pwm_set_enabled(uint slice_num, bool enabled);
// Bit n enables slice n, all at the same moment; slices not in mask stop.
void pwm_set_mask_enabled(uint32_t mask);

// Wrap interrupts: a slice's wrap raises its flag (INTR, read from pwm_get_irq_status_mask's
// INTS); PWM_IRQ_WRAP_n is raised while a flag it enables, or one forced, is up, so a handler
// that returns without pwm_clear_irq is entered again.
void pwm_set_irq_enabled(uint slice_num, bool enabled);
void pwm_set_irq0_enabled(uint slice_num, bool enabled);
void pwm_set_irq1_enabled(uint slice_num, bool enabled);
void pwm_irqn_set_slice_enabled(uint irq_index, uint slice_num, bool enabled);
// slice_mask below 256, as the SDK checks.
void pwm_set_irq_mask_enabled(uint32_t slice_mask, bool enabled);
void pwm_set_irq0_mask_enabled(uint32_t slice_mask, bool enabled);
void pwm_set_irq1_mask_enabled(uint32_t slice_mask, bool enabled);
void pwm_irqn_set_slice_mask_enabled(uint irq_index, uint slice_mask, bool enabled);
void pwm_clear_irq(uint slice_num);
// Reads (each costs a poll's time).
uint32_t pwm_get_irq_status_mask(void);
uint32_t pwm_get_irq0_status_mask(void);
uint32_t pwm_get_irq1_status_mask(void);
uint32_t pwm_irqn_get_status_mask(uint irq_index);
void pwm_force_irq(uint slice_num);
void pwm_force_irq0(uint slice_num);
void pwm_force_irq1(uint slice_num);
void pwm_irqn_force(uint irq_index, uint slice_num);

#ifdef __cplusplus
}
#endif
