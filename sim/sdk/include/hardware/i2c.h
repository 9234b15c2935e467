// I2C subset of the SDK, implemented over the simulated board (set-up only: no transfers).
#pragma once

#include <stdint.h>

#include "hardware/gpio.h"

typedef struct i2c_inst i2c_inst_t;

i2c_inst_t *sim_i2c_instance(uint index);
#define i2c0 (sim_i2c_instance(0))
#define i2c1 (sim_i2c_instance(1))

// Resets and enables the controller at the rate nearest baudrate from the 150 MHz system clock;
// returns the rate set, in Hz.
uint i2c_init(i2c_inst_t *i2c, uint baudrate);
