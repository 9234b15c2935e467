// SPI subset of the SDK, implemented over the simulated board's PL022 controllers: each call does
// to the controller's registers what the SDK 2.2.0's does (the blocking writes as one step of
// time for the whole span).
#pragma once

#include "hardware/gpio.h"
#include "pico.h"
#include "hardware/regs/dreq.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct spi_inst spi_inst_t;

typedef enum { SPI_CPHA_0 = 0, SPI_CPHA_1 = 1 } spi_cpha_t;
typedef enum { SPI_CPOL_0 = 0, SPI_CPOL_1 = 1 } spi_cpol_t;
typedef enum { SPI_LSB_FIRST = 0, SPI_MSB_FIRST = 1 } spi_order_t;

spi_inst_t *sim_spi_instance(uint index);
#define spi0 (sim_spi_instance(0))
#define spi1 (sim_spi_instance(1))

// The board's default SPI, spi<PICO_DEFAULT_SPI> (spi0 on the pico2), whose pins are
// PICO_DEFAULT_SPI_SCK_PIN, _TX_PIN, _RX_PIN and _CSN_PIN.
#if !defined(PICO_DEFAULT_SPI_INSTANCE) && defined(PICO_DEFAULT_SPI)
#define PICO_DEFAULT_SPI_INSTANCE() (sim_spi_instance(PICO_DEFAULT_SPI))
#endif
#ifdef PICO_DEFAULT_SPI_INSTANCE
#define spi_default PICO_DEFAULT_SPI_INSTANCE()
#endif

// A controller's register block as far as DMA needs it: the data register's address is what a
// channel writes to, &spi_get_hw(spi)->dr. The registers are reached through the calls below,
// not through memory, so reading or writing one does not compile.
typedef struct {
  volatile uint32_t not_modelled_;
} spi_data_register_t;
typedef struct {
  spi_data_register_t dr;
} spi_hw_t;
spi_hw_t *spi_get_hw(spi_inst_t *spi);

// Resets the controller, sets the rate (spi_set_baudrate), 8-bit frames in mode 0 (MSB first),
// turns on both DMA requests and enables it. Returns the rate set.
uint spi_init(spi_inst_t *spi, uint baudrate);
// Disables the controller and holds it in reset (its registers then read 0); spi_init makes it
// usable again.
void spi_deinit(spi_inst_t *spi);
// The SDK's divider search from the 150 MHz clk_peri: the smallest even prescale 2-254 for which
// clk_peri < prescale * 256 * baudrate, then the largest postdivider 1-256 with which
// clk_peri / (prescale * (postdiv - 1)) is not above baudrate; returns clk_peri / (prescale *
// postdiv) rounded down (9,375,000 for 10 MHz; 1,013,513 for 1,013,513, a hair above it). A
// request at or above 75 MHz gets 75 MHz; one the search cannot reach (below 2,307 Hz, where the
// SDK would program a prescale of 0) stops the run with a message. Keeps the frame format; works
// on a controller spi_init has not set up too, which then stays disabled.
uint spi_set_baudrate(spi_inst_t *spi, uint baudrate);
// The rate the registers give, in Hz (0 while the prescale is 0: before any rate is set, in
// reset).
uint spi_get_baudrate(const spi_inst_t *spi);
// 0 for spi0, 1 for spi1.
uint spi_get_index(const spi_inst_t *spi);
// data_bits 4-16, of which 8 and 16 are modelled (others stop the run with a message); order
// must be SPI_MSB_FIRST, the only order the PL022 has. The mode, cpol << 1 | cpha, reaches the
// bus's listeners: the display controller latches data on the rising clock edge (modes 0, 3).
void spi_set_format(spi_inst_t *spi, uint data_bits, spi_cpol_t cpol, spi_cpha_t cpha,
                    spi_order_t order);
// SSPSR as the SDK reads it: room in the transmit FIFO; a received frame waiting; a frame
// shifting or waiting to.
bool spi_is_writable(const spi_inst_t *spi);
bool spi_is_readable(const spi_inst_t *spi);
bool spi_is_busy(const spi_inst_t *spi);
// The DMA request line that paces transfers to (is_tx) or from the controller.
uint spi_get_dreq(spi_inst_t *spi, bool is_tx);
// Sends len bytes from src and returns once the last bit has left the bus, the receive FIFO
// drained and its overrun flag cleared; received bytes are discarded. Returns len.
int spi_write_blocking(spi_inst_t *spi, const uint8_t *src, size_t len);
// Sends len halfwords as 16-bit frames, high byte first, once spi_set_format chose 16 data bits;
// in 8-bit frames only each halfword's low byte goes out. Returns len.
int spi_write16_blocking(spi_inst_t *spi, const uint16_t *src, size_t len);
// Sends len bytes from src and stores the len received into dst, keeping at most eight frames in
// flight, as the SDK does. Nothing drives MISO on this board: the bytes read are 0, or what was
// sent when the controller loops back (SSPCR1.LBM). Returns len.
int spi_write_read_blocking(spi_inst_t *spi, const uint8_t *src, uint8_t *dst, size_t len);
// Reads len bytes into dst, sending repeated_tx_data for each. Returns len.
int spi_read_blocking(spi_inst_t *spi, uint8_t repeated_tx_data, uint8_t *dst, size_t len);
// The same for halfwords (16-bit frames; in 8-bit frames only their low bytes go and come).
int spi_write16_read16_blocking(spi_inst_t *spi, const uint16_t *src, uint16_t *dst, size_t len);
int spi_read16_blocking(spi_inst_t *spi, uint16_t repeated_tx_data, uint16_t *dst, size_t len);

#ifdef __cplusplus
}
#endif
