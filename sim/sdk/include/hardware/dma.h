// DMA subset of the SDK, implemented over the simulated board's DMA block through its registers,
// as the SDK 2.2.0's hardware_dma writes them: memory-to-memory copies and transfers into an SPI
// controller's data register paced by its transmit DREQ.
#pragma once

#include "hardware/gpio.h"
#include "pico.h"
#include "hardware/regs/dreq.h"

#ifdef __cplusplus
extern "C" {
#endif

#define NUM_DMA_CHANNELS 16u
#define NUM_DMA_IRQS 4u
#define DMA_IRQ_NUM(irq_index) (10 + (irq_index))  // DMA_IRQ_0 + irq_index

typedef enum dma_channel_transfer_size {
  DMA_SIZE_8 = 0,
  DMA_SIZE_16 = 1,
  DMA_SIZE_32 = 2,
} dma_channel_transfer_size_t;

// How an address moves after each transfer (the RP2350's two bits per side).
typedef enum dma_address_update_type {
  DMA_ADDRESS_UPDATE_NONE = 0,
  DMA_ADDRESS_UPDATE_INCREMENT = 1,
  DMA_ADDRESS_UPDATE_INCREMENT_BY_TWO = 2,  // twice the transfer size
  DMA_ADDRESS_UPDATE_DECREMENT = 3,
} dma_address_update_type_t;

// The channel's control word, laid out as the RP2350's CTRL register.
typedef struct {
  uint32_t ctrl;
} dma_channel_config_t;
typedef dma_channel_config_t dma_channel_config;

// channel: 0-15. A channel out of range or claimed twice stops the run with a message; so does a
// transfer the board cannot model (a transfer into an SPI data register unpaced, paced by
// another DREQ, with byte swap, a read ring or a decrementing read; memory paced by a DREQ or a
// DMA timer; an endless memory copy), and reprogramming the addresses or the transfer shape of a
// busy channel (its enable pauses and resumes it; its chain, quiet flag and priority may change).
void dma_channel_claim(uint channel);
void dma_claim_mask(uint32_t channel_mask);
void dma_channel_unclaim(uint channel);
void dma_unclaim_mask(uint32_t channel_mask);
// The lowest free channel, now claimed; -1 when none is free, or a panic if required.
int dma_claim_unused_channel(bool required);
bool dma_channel_is_claimed(uint channel);

// Read increment on, write increment off, DREQ_FORCE, chained to itself (no chain), 32-bit
// transfers, no ring, no byte swap, interrupts not quiet, enabled, not sniffed, normal priority.
dma_channel_config_t dma_channel_get_default_config(uint channel);
// The channel's CTRL as it reads now (BUSY included).
dma_channel_config_t dma_get_channel_config(uint channel);
uint32_t channel_config_get_ctrl_value(const dma_channel_config_t *config);
void channel_config_set_read_address_update_type(dma_channel_config_t *c,
                                                 dma_address_update_type_t update_type);
void channel_config_set_write_address_update_type(dma_channel_config_t *c,
                                                  dma_address_update_type_t update_type);
void channel_config_set_read_increment(dma_channel_config_t *c, bool incr);
void channel_config_set_write_increment(dma_channel_config_t *c, bool incr);
// dreq: DREQ_SPI0_TX, DREQ_SPI1_TX (spi_get_dreq(spi, true)) or DREQ_FORCE are modelled.
void channel_config_set_dreq(dma_channel_config_t *c, uint dreq);
// When this channel completes it triggers chain_to; chained to itself, nothing.
void channel_config_set_chain_to(dma_channel_config_t *c, uint chain_to);
void channel_config_set_transfer_data_size(dma_channel_config_t *c,
                                           dma_channel_transfer_size_t size);
// The read (write false) or write addresses wrap on a 2^size_bits-byte boundary; 0: no ring.
// size_bits 0-15.
void channel_config_set_ring(dma_channel_config_t *c, bool write, uint size_bits);
// Each halfword's or word's bytes in reverse order.
void channel_config_set_bswap(dma_channel_config_t *c, bool bswap);
// A quiet channel raises no interrupt flag when it completes, only on a null trigger.
void channel_config_set_irq_quiet(dma_channel_config_t *c, bool irq_quiet);
// No effect on the simulated board's timing: every channel runs at its full rate.
void channel_config_set_high_priority(dma_channel_config_t *c, bool high_priority);
// A disabled channel ignores triggers; disabling a busy one pauses it.
void channel_config_set_enable(dma_channel_config_t *c, bool enable);
// The sniffer is not modelled (its registers end the run); the bit alone changes nothing.
void channel_config_set_sniff_enable(dma_channel_config_t *c, bool sniff_enable);

// Each sets one register and, with trigger, starts the channel. Triggering a busy or disabled
// channel does nothing, and so does a trigger with a value of 0 (a null trigger), which raises a
// quiet channel's interrupt flag.
void dma_channel_set_config(uint channel, const dma_channel_config_t *config, bool trigger);
void dma_channel_set_read_addr(uint channel, const volatile void *read_addr, bool trigger);
// write_addr: memory, or an SPI controller's data register, &spi_get_hw(spi)->dr.
void dma_channel_set_write_addr(uint channel, volatile void *write_addr, bool trigger);
// transfer_count below 2^28 (a transfer is one element of the configured size).
uint32_t dma_encode_transfer_count(uint transfer_count);
// A count whose channel triggers itself again each time it completes (as well as its chain).
uint32_t dma_encode_transfer_count_with_self_trigger(uint transfer_count);
// A channel that transfers until aborted, never completing, chaining or raising its flag.
uint32_t dma_encode_endless_transfer_count(void);
// The count the channel's next trigger starts with; a busy channel's own goes on.
void dma_channel_set_transfer_count(uint channel, uint32_t encoded_transfer_count, bool trigger);
void dma_channel_set_trans_count(uint channel, uint32_t trans_count, bool trigger);
void dma_channel_configure(uint channel, const dma_channel_config_t *config,
                           volatile void *write_addr, const volatile void *read_addr,
                           uint32_t encoded_transfer_count, bool trigger);
void dma_channel_transfer_from_buffer_now(uint channel, const volatile void *read_addr,
                                          uint32_t encoded_transfer_count);
void dma_channel_transfer_to_buffer_now(uint channel, volatile void *write_addr,
                                        uint32_t encoded_transfer_count);
void dma_start_channel_mask(uint32_t chan_mask);
void dma_channel_start(uint channel);

// Busy from its trigger until its last transfer is made: into an SPI, when the last frame enters
// the transmit FIFO, eight frames before the bus is done (spi_is_busy tells that); memory to
// memory, one transfer per 150 MHz system clock cycle, the copy landing when the channel is done.
bool dma_channel_is_busy(uint channel);
// Waits, in simulated time, until the channel is no longer busy.
void dma_channel_wait_for_finish_blocking(uint channel);
// Stops the channel and returns once it is stopped; its transfer count reads 0. Frames already
// in an SPI FIFO still go out; no completion flag is raised and nothing is chained.
void dma_channel_abort(uint channel);
// Disables the channel and its chain, its interrupts on every line, aborts it and clears its
// flag.
void dma_channel_cleanup(uint channel);

// A completing channel raises its flag; DMA_IRQ_n shows the flags enabled for it (INTEn) and
// those forced (INTFn). irq_index 0-3.
void dma_channel_set_irq0_enabled(uint channel, bool enabled);
void dma_set_irq0_channel_mask_enabled(uint32_t channel_mask, bool enabled);
void dma_channel_set_irq1_enabled(uint channel, bool enabled);
void dma_set_irq1_channel_mask_enabled(uint32_t channel_mask, bool enabled);
void dma_irqn_set_channel_enabled(uint irq_index, uint channel, bool enabled);
void dma_irqn_set_channel_mask_enabled(uint irq_index, uint32_t channel_mask, bool enabled);
bool dma_channel_get_irq0_status(uint channel);
bool dma_channel_get_irq1_status(uint channel);
bool dma_irqn_get_channel_status(uint irq_index, uint channel);
// Clears the channel's flag (for every line, as writing INTSn does on the chip).
void dma_channel_acknowledge_irq0(uint channel);
void dma_channel_acknowledge_irq1(uint channel);
void dma_irqn_acknowledge_channel(uint irq_index, uint channel);
// DMA_IRQ_<irq_index>.
int dma_get_irq_num(uint irq_index);

#ifdef __cplusplus
}
#endif
