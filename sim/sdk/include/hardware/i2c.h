// I2C subset of the SDK, implemented over the simulated board (set-up only: no transfers).
#pragma once

#include "hardware/gpio.h"
#include "pico.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct i2c_inst i2c_inst_t;

i2c_inst_t *sim_i2c_instance(uint index);
#define i2c0 (sim_i2c_instance(0))
#define i2c1 (sim_i2c_instance(1))

// The board's default I2C, i2c<PICO_DEFAULT_I2C> (i2c0 on the pico2), on PICO_DEFAULT_I2C_SDA_PIN
// and PICO_DEFAULT_I2C_SCL_PIN.
#if !defined(PICO_DEFAULT_I2C_INSTANCE) && defined(PICO_DEFAULT_I2C)
#define PICO_DEFAULT_I2C_INSTANCE() (sim_i2c_instance(PICO_DEFAULT_I2C))
#endif
#ifdef PICO_DEFAULT_I2C_INSTANCE
#define i2c_default PICO_DEFAULT_I2C_INSTANCE()
#endif

// Resets and enables the controller at the rate nearest baudrate from the 150 MHz system clock;
// returns the rate set, in Hz.
uint i2c_init(i2c_inst_t *i2c, uint baudrate);

#ifdef __cplusplus
}
#endif
