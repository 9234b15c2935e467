// The SDK 2.2.0's hardware_dma over the DMA block's registers: what its dma.c and the inline
// functions of its hardware/dma.h write and read. The claims are the SDK's own bookkeeping.
#include "hardware/dma.h"

#include <cstdio>
#include <string>

#include "hardware/irq.h"
#include "sdk_board.h"

using sim::sdk::Call;
namespace ctrl = sim::dma_ctrl;
namespace reg = sim::dma_reg;

static_assert(DREQ_SPI0_TX == sim::kDreqSpi0Tx);
static_assert(DREQ_FORCE == sim::kDreqForce);
static_assert(NUM_DMA_CHANNELS == sim::Dma::kChannels);
static_assert(NUM_DMA_IRQS == sim::Dma::kIrqLines);
static_assert(DMA_IRQ_NUM(0) == DMA_IRQ_0 && DMA_IRQ_NUM(3) == DMA_IRQ_3);

namespace {

// The atomic aliases of a register, as hw_set_bits, hw_clear_bits and hw_xor_bits reach them.
constexpr std::uint32_t kXor = 1u << sim::RegisterBlock::kAliasShift;
constexpr std::uint32_t kSet = 2u << sim::RegisterBlock::kAliasShift;
constexpr std::uint32_t kClr = 3u << sim::RegisterBlock::kAliasShift;

void check_channel(uint channel, const char *call) {
  if (channel >= NUM_DMA_CHANNELS) {
    sim::end_run(
        sim::Panic{std::string(call) + ": no DMA channel " + std::to_string(channel) + " (0-15)"});
  }
}

void check_irq(uint irq_index, const char *call) {
  if (irq_index >= NUM_DMA_IRQS) {
    sim::end_run(
        sim::Panic{std::string(call) + ": no DMA_IRQ_" + std::to_string(irq_index) + " (0-3)"});
  }
}

dma_channel_config_t *checked(dma_channel_config_t *c, const char *call) {
  if (c == nullptr) sim::end_run(sim::Panic{std::string(call) + ": null config"});
  return c;
}

void set_bit(dma_channel_config_t *c, std::uint32_t bit, bool on) {
  c->ctrl = on ? (c->ctrl | bit) : (c->ctrl & ~bit);
}

void set_field(dma_channel_config_t *c, unsigned lsb, std::uint32_t width_mask,
               std::uint32_t value) {
  c->ctrl = (c->ctrl & ~(width_mask << lsb)) | (value << lsb);
}

// The address a channel is given for a pointer: an SPI's data register is the chip's, memory is
// the host's.
std::uint64_t bus_address(const volatile void *p) {
  const int spi = sim::sdk::spi_of_data_register(p);
  if (spi >= 0) return sim::Board::spi_data_register_address(static_cast<unsigned>(spi));
  return reinterpret_cast<std::uintptr_t>(p);
}

void claim(sim::Board &b, uint channel, const char *call) {
  check_channel(channel, call);
  // The SDK's own words for it.
  if (b.dma_claimed() >> channel & 1u) {
    sim::end_run(sim::Panic{"DMA channel " + std::to_string(channel) + " is already claimed"});
  }
  b.dma_claimed() |= 1u << channel;
}

void unclaim(sim::Board &b, uint channel, const char *call) {
  check_channel(channel, call);
  b.dma_claimed() &= ~(1u << channel);
}

void set_config(sim::Dma &dma, uint channel, const dma_channel_config_t *config, bool trigger,
                const char *call) {
  if (config == nullptr) sim::end_run(sim::Panic{std::string(call) + ": null config"});
  check_channel(channel, call);
  // Through AL1_CTRL unless it should start the channel.
  dma.write(reg::channel(channel, trigger ? reg::kCtrlTrig : reg::kAl1Ctrl), config->ctrl, call);
}

void set_read_addr(sim::Dma &dma, uint channel, const volatile void *read_addr, bool trigger,
                   const char *call) {
  check_channel(channel, call);
  dma.write_read_addr(channel, reinterpret_cast<std::uintptr_t>(read_addr), trigger, call);
}

void set_write_addr(sim::Dma &dma, uint channel, volatile void *write_addr, bool trigger,
                    const char *call) {
  check_channel(channel, call);
  dma.write_write_addr(channel, bus_address(write_addr), trigger, call);
}

void set_transfer_count(sim::Dma &dma, uint channel, uint32_t count, bool trigger,
                        const char *call) {
  check_channel(channel, call);
  dma.write(reg::channel(channel, trigger ? reg::kAl1TransCountTrig : reg::kTransCount), count,
            call);
}

void start_mask(sim::Dma &dma, uint32_t mask, const char *call) {
  if (mask == 0 || mask >= (1u << NUM_DMA_CHANNELS)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(mask));
    sim::end_run(sim::Panic{std::string(call) + ": channel mask 0x" + buf +
                            " names no channel or one beyond 15"});
  }
  dma.write(reg::kMultiChanTrigger, mask, call);
}

void set_irq_mask_enabled(sim::Dma &dma, uint irq_index, uint32_t mask, bool enabled,
                          const char *call) {
  dma.write(reg::inte(irq_index) | (enabled ? kSet : kClr), mask, call);
}

bool irq_status(Call &call, uint irq_index, uint channel, const char *name) {
  check_channel(channel, name);
  const bool raised = (call.board().dma().read(reg::ints(irq_index), name) >> channel & 1u) != 0;
  // A loop may wait on it: the read costs its time.
  call.poll_cost();
  return raised;
}

void acknowledge(sim::Dma &dma, uint irq_index, uint channel, const char *call) {
  check_channel(channel, call);
  dma.write(reg::ints(irq_index), 1u << channel, call);
}

void abort_channel(Call &call, uint channel, const char *name) {
  check_channel(channel, name);
  sim::Dma &dma = call.board().dma();
  dma.write(reg::kChanAbort, 1u << channel, name);
  // BUSY falls once the transfers in flight have retired.
  while (dma.read(reg::channel(channel, reg::kCtrlTrig), name) & ctrl::kBusy) call.poll_cost();
}

}  // namespace

// ---- claims

void dma_channel_claim(uint channel) {
  Call call;
  claim(call.board(), channel, "dma_channel_claim");
  call.write_cost();
}

void dma_claim_mask(uint32_t channel_mask) {
  Call call;
  for (uint ch = 0; channel_mask != 0; ++ch, channel_mask >>= 1) {
    if (channel_mask & 1u) claim(call.board(), ch, "dma_claim_mask");
  }
  call.write_cost();
}

void dma_channel_unclaim(uint channel) {
  Call call;
  unclaim(call.board(), channel, "dma_channel_unclaim");
  call.write_cost();
}

void dma_unclaim_mask(uint32_t channel_mask) {
  Call call;
  for (uint ch = 0; channel_mask != 0; ++ch, channel_mask >>= 1) {
    if (channel_mask & 1u) unclaim(call.board(), ch, "dma_unclaim_mask");
  }
  call.write_cost();
}

int dma_claim_unused_channel(bool required) {
  Call call;
  std::uint32_t &claimed = call.board().dma_claimed();
  for (uint ch = 0; ch < NUM_DMA_CHANNELS; ++ch) {
    if ((claimed >> ch & 1u) == 0) {
      claimed |= 1u << ch;
      call.write_cost();
      return static_cast<int>(ch);
    }
  }
  if (required) sim::end_run(sim::Panic{"No DMA channels are available"});
  call.write_cost();
  return -1;
}

bool dma_channel_is_claimed(uint channel) {
  Call call;
  check_channel(channel, "dma_channel_is_claimed");
  call.write_cost();
  return (call.board().dma_claimed() >> channel & 1u) != 0;
}

// ---- channel configurations

dma_channel_config_t dma_channel_get_default_config(uint channel) {
  check_channel(channel, "dma_channel_get_default_config");
  dma_channel_config_t c = {0};
  channel_config_set_read_increment(&c, true);
  channel_config_set_write_increment(&c, false);
  channel_config_set_dreq(&c, DREQ_FORCE);
  channel_config_set_chain_to(&c, channel);
  channel_config_set_transfer_data_size(&c, DMA_SIZE_32);
  channel_config_set_ring(&c, false, 0);
  channel_config_set_bswap(&c, false);
  channel_config_set_irq_quiet(&c, false);
  channel_config_set_enable(&c, true);
  channel_config_set_sniff_enable(&c, false);
  channel_config_set_high_priority(&c, false);
  return c;
}

dma_channel_config_t dma_get_channel_config(uint channel) {
  const char *name = "dma_get_channel_config";
  Call call;
  check_channel(channel, name);
  const dma_channel_config_t config{
      call.board().dma().read(reg::channel(channel, reg::kCtrlTrig), name)};
  call.poll_cost();  // BUSY is among its bits: a loop may wait on it
  return config;
}

uint32_t channel_config_get_ctrl_value(const dma_channel_config_t *config) {
  if (config == nullptr) sim::end_run(sim::Panic{"channel_config_get_ctrl_value: null config"});
  return config->ctrl;
}

namespace {

void set_update_type(dma_channel_config_t *c, dma_address_update_type_t type, std::uint32_t incr,
                     std::uint32_t rev, const char *call) {
  checked(c, call);
  if (static_cast<unsigned>(type) > DMA_ADDRESS_UPDATE_DECREMENT) {
    sim::end_run(sim::Panic{std::string(call) + ": address update type " +
                            std::to_string(static_cast<int>(type)) + " (0-3)"});
  }
  // Bit 0 of the type is the increment bit, bit 1 the reverse bit.
  set_bit(c, incr, (type & 1) != 0);
  set_bit(c, rev, (type & 2) != 0);
}

}  // namespace

void channel_config_set_read_address_update_type(dma_channel_config_t *c,
                                                 dma_address_update_type_t update_type) {
  set_update_type(c, update_type, ctrl::kIncrRead, ctrl::kIncrReadRev,
                  "channel_config_set_read_address_update_type");
}

void channel_config_set_write_address_update_type(dma_channel_config_t *c,
                                                  dma_address_update_type_t update_type) {
  set_update_type(c, update_type, ctrl::kIncrWrite, ctrl::kIncrWriteRev,
                  "channel_config_set_write_address_update_type");
}

void channel_config_set_read_increment(dma_channel_config_t *c, bool incr) {
  set_update_type(c, incr ? DMA_ADDRESS_UPDATE_INCREMENT : DMA_ADDRESS_UPDATE_NONE, ctrl::kIncrRead,
                  ctrl::kIncrReadRev, "channel_config_set_read_increment");
}

void channel_config_set_write_increment(dma_channel_config_t *c, bool incr) {
  set_update_type(c, incr ? DMA_ADDRESS_UPDATE_INCREMENT : DMA_ADDRESS_UPDATE_NONE,
                  ctrl::kIncrWrite, ctrl::kIncrWriteRev, "channel_config_set_write_increment");
}

void channel_config_set_dreq(dma_channel_config_t *c, uint dreq) {
  checked(c, "channel_config_set_dreq");
  if (dreq > DREQ_FORCE) {
    sim::end_run(sim::Panic{"channel_config_set_dreq: DREQ " + std::to_string(dreq) + " (0-63)"});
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
    sim::end_run(sim::Panic{"channel_config_set_transfer_data_size: size " +
                            std::to_string(static_cast<int>(size)) + " (DMA_SIZE_8, _16 or _32)"});
  }
  set_field(c, ctrl::kSizeLsb, 3, static_cast<std::uint32_t>(size));
}

void channel_config_set_ring(dma_channel_config_t *c, bool write, uint size_bits) {
  checked(c, "channel_config_set_ring");
  if (size_bits > 15) {
    sim::end_run(sim::Panic{"channel_config_set_ring: a ring of 2^" + std::to_string(size_bits) +
                            " bytes (size_bits 0-15)"});
  }
  set_field(c, ctrl::kRingSizeLsb, 0xf, size_bits);
  set_bit(c, ctrl::kRingSel, write);
}

void channel_config_set_bswap(dma_channel_config_t *c, bool bswap) {
  set_bit(checked(c, "channel_config_set_bswap"), ctrl::kBswap, bswap);
}

void channel_config_set_irq_quiet(dma_channel_config_t *c, bool irq_quiet) {
  set_bit(checked(c, "channel_config_set_irq_quiet"), ctrl::kIrqQuiet, irq_quiet);
}

void channel_config_set_high_priority(dma_channel_config_t *c, bool high_priority) {
  set_bit(checked(c, "channel_config_set_high_priority"), ctrl::kHighPriority, high_priority);
}

void channel_config_set_enable(dma_channel_config_t *c, bool enable) {
  set_bit(checked(c, "channel_config_set_enable"), ctrl::kEnable, enable);
}

void channel_config_set_sniff_enable(dma_channel_config_t *c, bool sniff_enable) {
  set_bit(checked(c, "channel_config_set_sniff_enable"), ctrl::kSniff, sniff_enable);
}

// ---- programming and starting channels

void dma_channel_set_config(uint channel, const dma_channel_config_t *config, bool trigger) {
  Call call;
  set_config(call.board().dma(), channel, config, trigger, "dma_channel_set_config");
  call.write_cost();
}

void dma_channel_set_read_addr(uint channel, const volatile void *read_addr, bool trigger) {
  Call call;
  set_read_addr(call.board().dma(), channel, read_addr, trigger, "dma_channel_set_read_addr");
  call.write_cost();
}

void dma_channel_set_write_addr(uint channel, volatile void *write_addr, bool trigger) {
  Call call;
  set_write_addr(call.board().dma(), channel, write_addr, trigger, "dma_channel_set_write_addr");
  call.write_cost();
}

uint32_t dma_encode_transfer_count(uint transfer_count) {
  if (transfer_count > sim::dma_count::kCountMask) {
    sim::end_run(sim::Panic{"dma_encode_transfer_count: " + std::to_string(transfer_count) +
                            " transfers (at most 2^28 - 1)"});
  }
  return transfer_count;
}

uint32_t dma_encode_transfer_count_with_self_trigger(uint transfer_count) {
  if (transfer_count > sim::dma_count::kCountMask) {
    sim::end_run(sim::Panic{"dma_encode_transfer_count_with_self_trigger: " +
                            std::to_string(transfer_count) + " transfers (at most 2^28 - 1)"});
  }
  return transfer_count | sim::dma_count::kTriggerSelf << sim::dma_count::kModeLsb;
}

uint32_t dma_encode_endless_transfer_count(void) {
  return 0xffffffffu;
}

void dma_channel_set_transfer_count(uint channel, uint32_t encoded_transfer_count, bool trigger) {
  Call call;
  set_transfer_count(call.board().dma(), channel, encoded_transfer_count, trigger,
                     "dma_channel_set_transfer_count");
  call.write_cost();
}

void dma_channel_set_trans_count(uint channel, uint32_t trans_count, bool trigger) {
  Call call;
  set_transfer_count(call.board().dma(), channel, trans_count, trigger,
                     "dma_channel_set_trans_count");
  call.write_cost();
}

void dma_channel_configure(uint channel, const dma_channel_config_t *config,
                           volatile void *write_addr, const volatile void *read_addr,
                           uint32_t encoded_transfer_count, bool trigger) {
  const char *name = "dma_channel_configure";
  if (config == nullptr) sim::end_run(sim::Panic{"dma_channel_configure: null config"});
  Call call;
  sim::Dma &dma = call.board().dma();
  set_read_addr(dma, channel, read_addr, false, name);
  set_write_addr(dma, channel, write_addr, false, name);
  set_transfer_count(dma, channel, encoded_transfer_count, false, name);
  set_config(dma, channel, config, trigger, name);
  call.write_cost();
}

void dma_channel_transfer_from_buffer_now(uint channel, const volatile void *read_addr,
                                          uint32_t encoded_transfer_count) {
  const char *name = "dma_channel_transfer_from_buffer_now";
  Call call;
  sim::Dma &dma = call.board().dma();
  set_read_addr(dma, channel, read_addr, false, name);
  set_transfer_count(dma, channel, encoded_transfer_count, true, name);
  call.write_cost();
}

void dma_channel_transfer_to_buffer_now(uint channel, volatile void *write_addr,
                                        uint32_t encoded_transfer_count) {
  const char *name = "dma_channel_transfer_to_buffer_now";
  Call call;
  sim::Dma &dma = call.board().dma();
  set_write_addr(dma, channel, write_addr, false, name);
  set_transfer_count(dma, channel, encoded_transfer_count, true, name);
  call.write_cost();
}

void dma_start_channel_mask(uint32_t chan_mask) {
  Call call;
  start_mask(call.board().dma(), chan_mask, "dma_start_channel_mask");
  call.write_cost();
}

void dma_channel_start(uint channel) {
  Call call;
  check_channel(channel, "dma_channel_start");
  start_mask(call.board().dma(), 1u << channel, "dma_channel_start");
  call.write_cost();
}

// ---- state, waits and aborts

bool dma_channel_is_busy(uint channel) {
  const char *name = "dma_channel_is_busy";
  Call call;
  check_channel(channel, name);
  const bool busy =
      (call.board().dma().read(reg::channel(channel, reg::kAl1Ctrl), name) & ctrl::kBusy) != 0;
  // A loop waits on it: the read costs its time.
  call.poll_cost();
  return busy;
}

void dma_channel_wait_for_finish_blocking(uint channel) {
  const char *name = "dma_channel_wait_for_finish_blocking";
  Call call;
  check_channel(channel, name);
  sim::Board &b = call.board();
  sim::Dma &dma = b.dma();
  const sim::Time entered = b.now();
  while (dma.read(reg::channel(channel, reg::kAl1Ctrl), name) & ctrl::kBusy) {
    const sim::Time until = dma.busy_until(channel);
    if (until != sim::kNever) {
      // Straight to the moment BUSY falls, rather than poll by poll.
      b.wait_until(until);
    } else {
      // Paused or endless: only an interrupt handler can end it; poll as the SDK's loop does,
      // dma_channel_is_busy and tight_loop_contents each time.
      b.spend(2 * sim::Board::kPollCallNs);
    }
  }
  if (b.now() == entered) call.write_cost();  // done already: the call's own cost only
}

void dma_channel_abort(uint channel) {
  Call call;
  abort_channel(call, channel, "dma_channel_abort");
  call.write_cost();
}

void dma_channel_cleanup(uint channel) {
  const char *name = "dma_channel_cleanup";
  Call call;
  check_channel(channel, name);
  sim::Dma &dma = call.board().dma();
  // No chain and no enable, so that nothing triggers it again: hw_write_masked through the XOR
  // alias.
  const std::uint32_t al1_ctrl = reg::channel(channel, reg::kAl1Ctrl);
  const std::uint32_t mask = (0xfu << ctrl::kChainToLsb) | ctrl::kEnable;
  const std::uint32_t values = channel << ctrl::kChainToLsb;
  dma.write(al1_ctrl | kXor, (dma.read(al1_ctrl, name) ^ values) & mask, name);
  // Interrupts off first: an abort may raise a stray flag.
  for (uint irq = 0; irq < NUM_DMA_IRQS; ++irq) {
    set_irq_mask_enabled(dma, irq, 1u << channel, false, name);
  }
  abort_channel(call, channel, name);
  dma.write(reg::kIntr, 1u << channel, name);
  call.write_cost();
}

// ---- interrupts

void dma_channel_set_irq0_enabled(uint channel, bool enabled) {
  const char *name = "dma_channel_set_irq0_enabled";
  Call call;
  check_channel(channel, name);
  set_irq_mask_enabled(call.board().dma(), 0, 1u << channel, enabled, name);
  call.write_cost();
}

void dma_set_irq0_channel_mask_enabled(uint32_t channel_mask, bool enabled) {
  Call call;
  set_irq_mask_enabled(call.board().dma(), 0, channel_mask, enabled,
                       "dma_set_irq0_channel_mask_enabled");
  call.write_cost();
}

void dma_channel_set_irq1_enabled(uint channel, bool enabled) {
  const char *name = "dma_channel_set_irq1_enabled";
  Call call;
  check_channel(channel, name);
  set_irq_mask_enabled(call.board().dma(), 1, 1u << channel, enabled, name);
  call.write_cost();
}

void dma_set_irq1_channel_mask_enabled(uint32_t channel_mask, bool enabled) {
  Call call;
  set_irq_mask_enabled(call.board().dma(), 1, channel_mask, enabled,
                       "dma_set_irq1_channel_mask_enabled");
  call.write_cost();
}

void dma_irqn_set_channel_enabled(uint irq_index, uint channel, bool enabled) {
  const char *name = "dma_irqn_set_channel_enabled";
  Call call;
  check_irq(irq_index, name);
  check_channel(channel, name);
  set_irq_mask_enabled(call.board().dma(), irq_index, 1u << channel, enabled, name);
  call.write_cost();
}

void dma_irqn_set_channel_mask_enabled(uint irq_index, uint32_t channel_mask, bool enabled) {
  const char *name = "dma_irqn_set_channel_mask_enabled";
  Call call;
  check_irq(irq_index, name);
  set_irq_mask_enabled(call.board().dma(), irq_index, channel_mask, enabled, name);
  call.write_cost();
}

bool dma_channel_get_irq0_status(uint channel) {
  Call call;
  return irq_status(call, 0, channel, "dma_channel_get_irq0_status");
}

bool dma_channel_get_irq1_status(uint channel) {
  Call call;
  return irq_status(call, 1, channel, "dma_channel_get_irq1_status");
}

bool dma_irqn_get_channel_status(uint irq_index, uint channel) {
  const char *name = "dma_irqn_get_channel_status";
  Call call;
  check_irq(irq_index, name);
  return irq_status(call, irq_index, channel, name);
}

void dma_channel_acknowledge_irq0(uint channel) {
  Call call;
  acknowledge(call.board().dma(), 0, channel, "dma_channel_acknowledge_irq0");
  call.write_cost();
}

void dma_channel_acknowledge_irq1(uint channel) {
  Call call;
  acknowledge(call.board().dma(), 1, channel, "dma_channel_acknowledge_irq1");
  call.write_cost();
}

void dma_irqn_acknowledge_channel(uint irq_index, uint channel) {
  const char *name = "dma_irqn_acknowledge_channel";
  Call call;
  check_irq(irq_index, name);
  acknowledge(call.board().dma(), irq_index, channel, name);
  call.write_cost();
}

int dma_get_irq_num(uint irq_index) {
  check_irq(irq_index, "dma_get_irq_num");
  return static_cast<int>(DMA_IRQ_NUM(irq_index));
}
