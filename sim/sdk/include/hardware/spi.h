// SPI subset of the SDK, implemented over the simulated board.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hardware/gpio.h"

typedef struct spi_inst spi_inst_t;

spi_inst_t *sim_spi_instance(uint index);
#define spi0 (sim_spi_instance(0))
#define spi1 (sim_spi_instance(1))

// Resets the controller, sets 8-bit frames in mode 0 (MSB first) and the rate. The rate is the
// highest the divider can reach that is not above baudrate (from the 150 MHz peripheral clock);
// returns that rate in Hz (9,375,000 for a 10 MHz request).
uint spi_init(spi_inst_t *spi, uint baudrate);
// Sends len bytes from src and returns once the last bit has left the bus; received bytes are
// discarded. Returns len.
int spi_write_blocking(spi_inst_t *spi, const uint8_t *src, size_t len);
