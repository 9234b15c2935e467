#include "hardware/dma.h"

#include <string>

#include "sdk_board.h"

using sim::sdk::Call;
namespace ctrl = sim::dma_ctrl;

static_assert(DREQ_SPI0_TX == sim::kDreqSpi0Tx);
static_assert(DREQ_FORCE == sim::kDreqForce);
static_assert(NUM_DMA_CHANNELS == sim::Dma::kChannels);

namespace {

void check_channel(uint channel, const char *call) {
  if (channel >= NUM_DMA_CHANNELS) {
    throw sim::Panic{std::string(call) + ": no DMA channel " + std::to_string(channel) + " (0-15)"};
  }
}

dma_channel_config_t *checked(dma_channel_config_t *c, const char *call) {
  if (c == nullptr) throw sim::Panic{std::string(call) + ": null config"};
  return c;
}

void set_bit(dma_channel_config_t *c, std::uint32_t bit, bool on) {
  c->ctrl = on ? (c->ctrl | bit) : (c->ctrl & ~bit);
}

void set_field(dma_channel_config_t *c, unsigned lsb, std::uint32_t width_mask,
               std::uint32_t value) {
  c->ctrl = (c->ctrl & ~(width_mask << lsb)) | (value << lsb);
}

}  // namespace

void dma_channel_claim(uint channel) {
  Call call;
  call.board().dma().claim(channel);
}

void dma_claim_mask(uint32_t channel_mask) {
  Call call;
  for (unsigned ch = 0; channel_mask != 0; ++ch, channel_mask >>= 1) {
    if (channel_mask & 1u) call.board().dma().claim(ch);
  }
}

void dma_channel_unclaim(uint channel) {
  Call call;
  call.board().dma().unclaim(channel);
}

void dma_unclaim_mask(uint32_t channel_mask) {
  Call call;
  for (unsigned ch = 0; channel_mask != 0; ++ch, channel_mask >>= 1) {
    if (channel_mask & 1u) call.board().dma().unclaim(ch);
  }
}

int dma_claim_unused_channel(bool required) {
  Call call;
  return call.board().dma().claim_unused(required);
}

bool dma_channel_is_claimed(uint channel) {
  Call call;
  check_channel(channel, "dma_channel_is_claimed");
  return call.board().dma().claimed(channel);
}

dma_channel_config_t dma_channel_get_default_config(uint channel) {
  check_channel(channel, "dma_channel_get_default_config");
  dma_channel_config_t c = {0};
  channel_config_set_read_increment(&c, true);
  channel_config_set_write_increment(&c, false);
  channel_config_set_dreq(&c, DREQ_FORCE);
  channel_config_set_chain_to(&c, channel);
  channel_config_set_transfer_data_size(&c, DMA_SIZE_32);
  channel_config_set_irq_quiet(&c, false);
  channel_config_set_enable(&c, true);
  return c;
}

dma_channel_config_t dma_get_channel_config(uint channel) {
  Call call;
  check_channel(channel, "dma_get_channel_config");
  return dma_channel_config_t{call.board().dma().channel(channel).ctrl};
}

uint32_t channel_config_get_ctrl_value(const dma_channel_config_t *config) {
  if (config == nullptr) throw sim::Panic{"channel_config_get_ctrl_value: null config"};
  return config->ctrl;
}

void channel_config_set_read_increment(dma_channel_config_t *c, bool incr) {
  set_bit(checked(c, "channel_config_set_read_increment"), ctrl::kIncrRead, incr);
}

void channel_config_set_write_increment(dma_channel_config_t *c, bool incr) {
  set_bit(checked(c, "channel_config_set_write_increment"), ctrl::kIncrWrite, incr);
}

void channel_config_set_dreq(dma_channel_config_t *c, uint dreq) {
  checked(c, "channel_config_set_dreq");
  if (dreq > DREQ_FORCE) {
    throw sim::Panic{"channel_config_set_dreq: DREQ " + std::to_string(dreq) + " (0-63)"};
  }
  set_field(c, ctrl::kTreqLsb, 0x3f, dreq);
}

void channel_config_set_chain_to(dma_channel_config_t *c, uint chain_to) {
  checked(c, "channel_config_set_chain_to");
  check_channel(chain_to, "channel_config_set_chain_to");
  set_field(c, ctrl::kChainToLsb, 0xf, chain_to);
}

void channel_config_set_transfer_data_size(dma_channel_config_t *c,
                                           dma_channel_transfer_size_t size) {
  checked(c, "channel_config_set_transfer_data_size");
  if (size != DMA_SIZE_8 && size != DMA_SIZE_16 && size != DMA_SIZE_32) {
    throw sim::Panic{"channel_config_set_transfer_data_size: size " +
                     std::to_string(static_cast<int>(size)) + " (DMA_SIZE_8, _16 or _32)"};
  }
  set_field(c, ctrl::kSizeLsb, 3, static_cast<std::uint32_t>(size));
}

void channel_config_set_irq_quiet(dma_channel_config_t *c, bool irq_quiet) {
  set_bit(checked(c, "channel_config_set_irq_quiet"), ctrl::kIrqQuiet, irq_quiet);
}

void channel_config_set_enable(dma_channel_config_t *c, bool enable) {
  set_bit(checked(c, "channel_config_set_enable"), ctrl::kEnable, enable);
}

void dma_channel_set_config(uint channel, const dma_channel_config_t *config, bool trigger) {
  Call call;
  if (config == nullptr) throw sim::Panic{"dma_channel_set_config: null config"};
  call.board().dma().set_ctrl(channel, config->ctrl, trigger, "dma_channel_set_config");
}

void dma_channel_set_read_addr(uint channel, const volatile void *read_addr, bool trigger) {
  Call call;
  call.board().dma().set_read(channel, reinterpret_cast<std::uintptr_t>(read_addr), trigger,
                              "dma_channel_set_read_addr");
}

void dma_channel_set_write_addr(uint channel, volatile void *write_addr, bool trigger) {
  Call call;
  call.board().dma().set_write(channel, reinterpret_cast<std::uintptr_t>(write_addr),
                               sim::sdk::spi_of_data_register(write_addr), trigger,
                               "dma_channel_set_write_addr");
}

uint32_t dma_encode_transfer_count(uint transfer_count) {
  if (transfer_count > 0x0fffffffu) {
    throw sim::Panic{"dma_encode_transfer_count: " + std::to_string(transfer_count) +
                     " transfers (at most 2^28 - 1)"};
  }
  return transfer_count;
}

void dma_channel_set_transfer_count(uint channel, uint32_t encoded_transfer_count, bool trigger) {
  Call call;
  call.board().dma().set_count(channel, encoded_transfer_count, trigger,
                               "dma_channel_set_transfer_count");
}

void dma_channel_set_trans_count(uint channel, uint32_t trans_count, bool trigger) {
  Call call;
  call.board().dma().set_count(channel, trans_count, trigger, "dma_channel_set_trans_count");
}

void dma_channel_configure(uint channel, const dma_channel_config_t *config,
                           volatile void *write_addr, const volatile void *read_addr,
                           uint32_t encoded_transfer_count, bool trigger) {
  const char *name = "dma_channel_configure";
  if (config == nullptr) throw sim::Panic{"dma_channel_configure: null config"};
  Call call;
  sim::Dma &dma = call.board().dma();
  dma.set_read(channel, reinterpret_cast<std::uintptr_t>(read_addr), false, name);
  dma.set_write(channel, reinterpret_cast<std::uintptr_t>(write_addr),
                sim::sdk::spi_of_data_register(write_addr), false, name);
  dma.set_count(channel, encoded_transfer_count, false, name);
  dma.set_ctrl(channel, config->ctrl, trigger, name);
}

void dma_start_channel_mask(uint32_t chan_mask) {
  Call call;
  call.board().dma().start_mask(chan_mask, "dma_start_channel_mask");
}

void dma_channel_start(uint channel) {
  Call call;
  check_channel(channel, "dma_channel_start");
  call.board().dma().start_mask(1u << channel, "dma_channel_start");
}

bool dma_channel_is_busy(uint channel) {
  Call call;
  check_channel(channel, "dma_channel_is_busy");
  // A loop waits on it: the read costs its time.
  const bool busy = call.board().dma().busy(channel);
  call.poll_cost();
  return busy;
}

void dma_channel_wait_for_finish_blocking(uint channel) {
  Call call;
  call.board().dma().wait(channel);
}

void dma_channel_abort(uint channel) {
  Call call;
  call.board().dma().abort(channel);
}

void dma_channel_set_irq0_enabled(uint channel, bool enabled) {
  Call call;
  call.board().dma().set_irq_enabled(0, channel, enabled);
}

void dma_channel_set_irq1_enabled(uint channel, bool enabled) {
  Call call;
  call.board().dma().set_irq_enabled(1, channel, enabled);
}

bool dma_channel_get_irq0_status(uint channel) {
  Call call;
  check_channel(channel, "dma_channel_get_irq0_status");
  return call.board().dma().irq_status(0, channel);
}

bool dma_channel_get_irq1_status(uint channel) {
  Call call;
  check_channel(channel, "dma_channel_get_irq1_status");
  return call.board().dma().irq_status(1, channel);
}

void dma_channel_acknowledge_irq0(uint channel) {
  Call call;
  call.board().dma().acknowledge(0, channel);
}

void dma_channel_acknowledge_irq1(uint channel) {
  Call call;
  call.board().dma().acknowledge(1, channel);
}
