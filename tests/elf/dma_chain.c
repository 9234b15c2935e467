// Chained DMA: one channel triggers the next when it completes; then a control channel walks a
// list of blocks, programming a data channel that sends each to UART0 at its pace, until a
// block of length 0 (a null trigger) ends the chain.
#include <stdio.h>
#include <string.h>

#include "hardware/dma.h"
#include "hardware/irq.h"
#include "hardware/uart.h"
#include "pico/stdlib.h"

static volatile uint32_t irqs;
static volatile int last_channel = -1;

static void on_dma(void) {
  for (uint ch = 0; ch < NUM_DMA_CHANNELS; ch++) {
    if (dma_channel_get_irq0_status(ch)) {
      dma_channel_acknowledge_irq0(ch);
      irqs++;
      last_channel = (int)ch;
    }
  }
}

static void copy_in_two(void) {
  static const char first[] = "chained ";
  static const char second[] = "DMA copies";
  static char dst[32];
  int a = dma_claim_unused_channel(true);
  int b = dma_claim_unused_channel(true);

  dma_channel_config ca = dma_channel_get_default_config(a);
  channel_config_set_transfer_data_size(&ca, DMA_SIZE_8);
  channel_config_set_write_increment(&ca, true);
  channel_config_set_chain_to(&ca, b);
  dma_channel_configure(a, &ca, dst, first, strlen(first), false);

  dma_channel_config cb = dma_channel_get_default_config(b);
  channel_config_set_transfer_data_size(&cb, DMA_SIZE_8);
  channel_config_set_write_increment(&cb, true);
  dma_channel_configure(b, &cb, dst + strlen(first), second, sizeof second, false);

  dma_channel_set_irq0_enabled(b, true);
  irq_set_exclusive_handler(DMA_IRQ_0, on_dma);
  irq_set_enabled(DMA_IRQ_0, true);
  dma_channel_start(a);
  while (irqs == 0) tight_loop_contents();
  printf("channels %d then %d: \"%s\"\n", a, b, dst);
  printf("interrupts %lu, from channel %d; a busy %d, b busy %d\n", irqs, last_channel,
         dma_channel_is_busy(a), dma_channel_is_busy(b));
  dma_channel_set_irq0_enabled(b, false);
  dma_channel_unclaim(a);
  dma_channel_unclaim(b);
}

struct block {
  uint32_t len;
  const char *data;
};

static void send_blocks(void) {
  static const struct block blocks[] = {
      {5, "one, "},
      {5, "two, "},
      {7, "three\r\n"},
      {0, NULL},
  };
  int ctrl = dma_claim_unused_channel(true);
  int data = dma_claim_unused_channel(true);

  // Each block's two words go to the data channel's alias 3 (count, then read address with
  // trigger): the write address wraps every 8 bytes.
  dma_channel_config c = dma_channel_get_default_config(ctrl);
  channel_config_set_transfer_data_size(&c, DMA_SIZE_32);
  channel_config_set_read_increment(&c, true);
  channel_config_set_write_increment(&c, true);
  channel_config_set_ring(&c, true, 3);
  dma_channel_configure(ctrl, &c, &dma_hw->ch[data].al3_transfer_count, &blocks[0], 2, false);

  dma_channel_config d = dma_channel_get_default_config(data);
  channel_config_set_transfer_data_size(&d, DMA_SIZE_8);
  channel_config_set_dreq(&d, uart_get_dreq(uart0, true));
  channel_config_set_chain_to(&d, ctrl);
  channel_config_set_irq_quiet(&d, true);  // interrupts only at the null trigger
  dma_channel_configure(data, &d, &uart_get_hw(uart0)->dr, NULL, 0, false);

  uart_default_tx_wait_blocking();
  dma_start_channel_mask(1u << ctrl);
  while (!(dma_hw->intr & (1u << data))) tight_loop_contents();
  dma_hw->intr = 1u << data;
  uart_default_tx_wait_blocking();
  printf("control channel %d, data channel %d: chain ended\n", ctrl, data);
}

int main(void) {
  stdio_init_all();
  copy_in_two();
  send_blocks();
  return 0;
}
