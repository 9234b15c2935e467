// GPIO subset of the SDK, implemented over the simulated board's IO_BANK0, PADS_BANK0 and SIO
// registers as the SDK 2.2.0 drives them.
#pragma once

#include "pico.h"

#ifdef __cplusplus
extern "C" {
#endif

// Pin functions, numbered as the RP2350's function select field.
typedef enum gpio_function {
  GPIO_FUNC_SPI = 1,
  GPIO_FUNC_UART = 2,
  GPIO_FUNC_I2C = 3,
  GPIO_FUNC_PWM = 4,
  GPIO_FUNC_SIO = 5,
  GPIO_FUNC_NULL = 0x1f,
} gpio_function_t;

#define GPIO_OUT 1
#define GPIO_IN 0

// gpio: 0-29 on the pico2 board. A pin outside that range stops the run with a message.

// Makes the pin a plain software-controlled input with output level low (function SIO).
void gpio_init(uint gpio);
// out true: output, false: input.
void gpio_set_dir(uint gpio, bool out);
// Drives the output level; takes effect at once (no read-back).
void gpio_put(uint gpio, bool value);
// Reads the pad: true while the pin is high.
bool gpio_get(uint gpio);
// Hands the pin to a peripheral (or back to software with GPIO_FUNC_SIO), clears its overrides,
// turns its pad's input on and lifts the pad's isolation: the RP2350's pads come out of reset
// isolated (holding their reset pull-down) with their input off.
void gpio_set_function(uint gpio, gpio_function_t fn);
// Sets both pad pulls at once.
void gpio_set_pulls(uint gpio, bool up, bool down);
// Pull-up on, pull-down off.
void gpio_pull_up(uint gpio);
// Pull-down on, pull-up off.
void gpio_pull_down(uint gpio);
// No pulls at all.
void gpio_disable_pulls(uint gpio);
bool gpio_is_pulled_up(uint gpio);
bool gpio_is_pulled_down(uint gpio);
// GPIO_OUT or GPIO_IN.
uint gpio_get_dir(uint gpio);
bool gpio_is_dir_out(uint gpio);
gpio_function_t gpio_get_function(uint gpio);
// Off: the pin reads 0 whatever its pad shows.
void gpio_set_input_enabled(uint gpio, bool enabled);
// The level software drives (what gpio_put last wrote), whatever the pin's direction.
bool gpio_get_out_level(uint gpio);

// The pin's overrides (its GPIOn_CTRL fields), as the chip applies them: OUTOVER on the level
// the selected function drives, OEOVER on its output enable, INOVER on the input the
// peripherals and gpio_get read, IRQOVER on the input its events see. value is one of these
// (cut to the field's two bits, as the SDK's masked write does); gpio_set_function and
// gpio_init put all four back to normal.
enum gpio_override {
  GPIO_OVERRIDE_NORMAL = 0,  // the signal as it is
  GPIO_OVERRIDE_INVERT = 1,  // inverted
  GPIO_OVERRIDE_LOW = 2,     // low: output low, output disabled, input low
  GPIO_OVERRIDE_HIGH = 3,    // high: output high, output enabled, input high
};
void gpio_set_outover(uint gpio, uint value);
void gpio_set_oeover(uint gpio, uint value);
void gpio_set_inover(uint gpio, uint value);
void gpio_set_irqover(uint gpio, uint value);

// The masked calls act on the pins whose bits are set; bits 30 and 31 name no pin and are ignored.
// Reads all pins at once: bit n is pin n (as gpio_get, costing one poll).
uint32_t gpio_get_all(void);
void gpio_put_all(uint32_t value);
// The pins in mask take value's bits.
void gpio_put_masked(uint32_t mask, uint32_t value);
void gpio_set_mask(uint32_t mask);
void gpio_clr_mask(uint32_t mask);
void gpio_xor_mask(uint32_t mask);
// gpio_init for each pin in mask.
void gpio_init_mask(uint gpio_mask);
void gpio_set_dir_out_masked(uint32_t mask);
void gpio_set_dir_in_masked(uint32_t mask);
// The pins in mask take value's bits as directions (1: output).
void gpio_set_dir_masked(uint32_t mask, uint32_t value);

// GPIO interrupts (IO_IRQ_BANK0, one callback for all pins, as on one core of the board).
enum gpio_irq_level {
  GPIO_IRQ_LEVEL_LOW = 0x1u,
  GPIO_IRQ_LEVEL_HIGH = 0x2u,
  GPIO_IRQ_EDGE_FALL = 0x4u,
  GPIO_IRQ_EDGE_RISE = 0x8u,
};

// Called from the interrupt with the pin and its events (edges acknowledged before the call).
typedef void (*gpio_irq_callback_t)(uint gpio, uint32_t event_mask);

// Enables or disables events on the pin; stale edges of those events are acknowledged first. A
// level event keeps calling the callback as long as the level lasts (disable it in the callback).
// event_mask is shifted to the pin's place as given: bits above 0xf are the next pins' events.
void gpio_set_irq_enabled(uint gpio, uint32_t event_mask, bool enabled);
// The callback for every pin (a later one takes its place, NULL removes it). IO_IRQ_BANK0 is
// left as it is: gpio_set_irq_enabled_with_callback or irq_set_enabled enables it.
void gpio_set_irq_callback(gpio_irq_callback_t callback);
// Sets the callback, then enables or disables the events; enabling also enables IO_IRQ_BANK0.
void gpio_set_irq_enabled_with_callback(uint gpio, uint32_t event_mask, bool enabled,
                                        gpio_irq_callback_t callback);
void gpio_acknowledge_irq(uint gpio, uint32_t event_mask);
// The pin's pending events that are enabled, or forced (PROC0_INTF).
uint32_t gpio_get_irq_event_mask(uint gpio);

#ifdef __cplusplus
}
#endif
