// DMA subset of the SDK, implemented over the simulated board: memory-to-memory copies and
// transfers into an SPI controller's data register paced by its transmit DREQ.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#include "hardware/gpio.h"
#include "hardware/regs/dreq.h"

#define NUM_DMA_CHANNELS 16u

typedef enum dma_channel_transfer_size {
  DMA_SIZE_8 = 0,
  DMA_SIZE_16 = 1,
  DMA_SIZE_32 = 2,
} dma_channel_transfer_size_t;

// The channel's control word, laid out as the RP2350's CTRL register.
typedef struct {
  uint32_t ctrl;
} dma_channel_config_t;
typedef dma_channel_config_t dma_channel_config;

// channel: 0-15. A channel out of range, claimed twice, or reprogrammed or triggered while busy
// stops the run with a message; so does a transfer the board cannot model (a ring, byte swap,
// the sniffer, a DREQ other than an SPI's transmit line or DREQ_FORCE, an unpaced write into an
// SPI data register).
void dma_channel_claim(uint channel);
void dma_claim_mask(uint32_t channel_mask);
void dma_channel_unclaim(uint channel);
void dma_unclaim_mask(uint32_t channel_mask);
// The lowest free channel, now claimed; -1 when none is free, or a panic if required.
int dma_claim_unused_channel(bool required);
bool dma_channel_is_claimed(uint channel);

// Read increment on, write increment off, DREQ_FORCE, chained to itself (no chain), 32-bit
// transfers, interrupts not quiet, enabled.
dma_channel_config_t dma_channel_get_default_config(uint channel);
dma_channel_config_t dma_get_channel_config(uint channel);
uint32_t channel_config_get_ctrl_value(const dma_channel_config_t *config);
void channel_config_set_read_increment(dma_channel_config_t *c, bool incr);
void channel_config_set_write_increment(dma_channel_config_t *c, bool incr);
// dreq: DREQ_SPI0_TX, DREQ_SPI1_TX (spi_get_dreq(spi, true)) or DREQ_FORCE.
void channel_config_set_dreq(dma_channel_config_t *c, uint dreq);
// When this channel completes it triggers chain_to; chained to itself, nothing.
void channel_config_set_chain_to(dma_channel_config_t *c, uint chain_to);
void channel_config_set_transfer_data_size(dma_channel_config_t *c,
                                           dma_channel_transfer_size_t size);
// A quiet channel raises no interrupt flag when it completes.
void channel_config_set_irq_quiet(dma_channel_config_t *c, bool irq_quiet);
// A disabled channel ignores triggers.
void channel_config_set_enable(dma_channel_config_t *c, bool enable);

// Each sets one register and, with trigger, starts the channel.
void dma_channel_set_config(uint channel, const dma_channel_config_t *config, bool trigger);
void dma_channel_set_read_addr(uint channel, const volatile void *read_addr, bool trigger);
// write_addr: memory, or an SPI controller's data register, &spi_get_hw(spi)->dr.
void dma_channel_set_write_addr(uint channel, volatile void *write_addr, bool trigger);
// transfer_count below 2^28 (a transfer is one element of the configured size).
uint32_t dma_encode_transfer_count(uint transfer_count);
void dma_channel_set_transfer_count(uint channel, uint32_t encoded_transfer_count, bool trigger);
void dma_channel_set_trans_count(uint channel, uint32_t trans_count, bool trigger);
void dma_channel_configure(uint channel, const dma_channel_config_t *config,
                           volatile void *write_addr, const volatile void *read_addr,
                           uint32_t encoded_transfer_count, bool trigger);
void dma_start_channel_mask(uint32_t chan_mask);
void dma_channel_start(uint channel);

// Busy from its trigger until its last transfer is made: into an SPI, when the last frame enters
// the transmit FIFO, eight frames before the bus is done (spi_is_busy tells that); memory to
// memory, one transfer per 150 MHz system clock cycle, the copy landing when the channel is done.
bool dma_channel_is_busy(uint channel);
// Waits, in simulated time, until the channel is no longer busy.
void dma_channel_wait_for_finish_blocking(uint channel);
// Stops the channel and returns once it is stopped. Frames already in an SPI FIFO still go out;
// no completion flag is raised.
void dma_channel_abort(uint channel);

// A completing channel raises its flag; DMA_IRQ_0 / DMA_IRQ_1 see the flags enabled for them.
void dma_channel_set_irq0_enabled(uint channel, bool enabled);
void dma_channel_set_irq1_enabled(uint channel, bool enabled);
bool dma_channel_get_irq0_status(uint channel);
bool dma_channel_get_irq1_status(uint channel);
// Clears the channel's flag (for both lines, as writing INTSn does on the chip).
void dma_channel_acknowledge_irq0(uint channel);
void dma_channel_acknowledge_irq1(uint channel);
