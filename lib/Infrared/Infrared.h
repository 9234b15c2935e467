// Key input set-up.
#pragma once

#include <stdint.h>

// The pin last passed to SET_Infrared_PIN.
extern int Infrared_PIN;

// Makes PIN (a GPIO, 0-29) a plain input with its pull-up on: it reads 1 until a held key pulls
// it to ground.
void SET_Infrared_PIN(uint8_t PIN);
