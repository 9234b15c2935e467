#include "board/dma.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "board/board.h"

namespace sim {

namespace {

std::string name(unsigned ch) {
  return "DMA channel " + std::to_string(ch);
}

unsigned size_bytes(std::uint32_t ctrl) {
  return 1u << ((ctrl >> dma_ctrl::kSizeLsb) & 3u);
}

}  // namespace

Dma::Channel &Dma::checked(unsigned ch, const char *call) {
  if (ch >= kChannels) {
    throw Panic{std::string(call) + ": no DMA channel " + std::to_string(ch) + " (0-15)"};
  }
  return ch_[ch];
}

void Dma::claim(unsigned ch) {
  checked(ch, "dma_channel_claim");
  // The SDK's own words for it.
  if (claimed(ch)) throw Panic{"DMA channel " + std::to_string(ch) + " is already claimed"};
  claimed_ |= 1u << ch;
}

void Dma::unclaim(unsigned ch) {
  checked(ch, "dma_channel_unclaim");
  claimed_ &= ~(1u << ch);
}

bool Dma::claimed(unsigned ch) const {
  return ch < kChannels && (claimed_ >> ch & 1u) != 0;
}

int Dma::claim_unused(bool required) {
  for (unsigned ch = 0; ch < kChannels; ++ch) {
    if (!claimed(ch)) {
      claimed_ |= 1u << ch;
      return static_cast<int>(ch);
    }
  }
  if (required) throw Panic{"No DMA channels are available"};
  return -1;
}

void Dma::set_read(unsigned ch, std::uintptr_t addr, bool trig, const char *call) {
  Channel &c = checked(ch, call);
  if (busy(ch))
    throw Panic{std::string(call) + ": " + name(ch) +
                " is busy (reprogramming a "
                "running channel is not modelled)"};
  c.read = addr;
  if (trig) trigger(ch, call);
}

void Dma::set_write(unsigned ch, std::uintptr_t addr, int spi, bool trig, const char *call) {
  Channel &c = checked(ch, call);
  if (busy(ch))
    throw Panic{std::string(call) + ": " + name(ch) +
                " is busy (reprogramming a "
                "running channel is not modelled)"};
  c.write = addr;
  c.spi = spi;
  if (trig) trigger(ch, call);
}

void Dma::set_count(unsigned ch, std::uint32_t encoded, bool trig, const char *call) {
  Channel &c = checked(ch, call);
  if (busy(ch))
    throw Panic{std::string(call) + ": " + name(ch) +
                " is busy (reprogramming a "
                "running channel is not modelled)"};
  if ((encoded >> 28) != 0) {
    throw Panic{std::string(call) + ": transfer count mode " + std::to_string(encoded >> 28) +
                " (self-triggered or endless) is not modelled"};
  }
  c.count = encoded;
  if (trig) trigger(ch, call);
}

void Dma::set_ctrl(unsigned ch, std::uint32_t ctrl, bool trig, const char *call) {
  Channel &c = checked(ch, call);
  if (busy(ch))
    throw Panic{std::string(call) + ": " + name(ch) +
                " is busy (reprogramming a "
                "running channel is not modelled)"};
  c.ctrl = ctrl;
  if (trig) trigger(ch, call);
}

void Dma::start_mask(std::uint32_t mask, const char *call) {
  if (mask == 0 || mask >= (1u << kChannels)) {
    throw Panic{std::string(call) + ": channel mask 0x" + [mask] {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%x", mask);
      return std::string(buf);
    }() + " names no channel or one beyond 15"};
  }
  for (unsigned ch = 0; ch < kChannels; ++ch) {
    if (mask >> ch & 1u) trigger(ch, call);
  }
}

bool Dma::busy(unsigned ch) const {
  const Channel &c = ch_.at(ch);
  return c.busy && board_.now() < c.done;
}

void Dma::set_busy(unsigned ch, bool busy) {
  ch_[ch].busy = busy;
  if (busy) {
    started_ |= 1u << ch;
  } else {
    started_ &= ~(1u << ch);
  }
}

void Dma::wait(unsigned ch) {
  checked(ch, "dma_channel_wait_for_finish_blocking");
  // A completion may start a chained transfer on this channel again; wait for that too.
  while (busy(ch)) board_.advance(ch_[ch].done - board_.now());
}

void Dma::trigger(unsigned ch, const char *call) {
  Channel &c = ch_[ch];
  using namespace dma_ctrl;
  if ((c.ctrl & kEnable) == 0) return;  // a disabled channel ignores triggers
  if (busy(ch)) {
    throw Panic{std::string(call) + ": " + name(ch) +
                " is busy (triggering a running channel is not modelled)"};
  }
  const auto fail = [&](const std::string &what) {
    throw Panic{std::string(call) + ": " + name(ch) + ": " + what + " is not modelled"};
  };
  if (c.ctrl & (kIncrReadRev | kIncrWriteRev)) fail("decrementing or doubled address steps");
  if (((c.ctrl >> kRingSizeLsb) & 0xf) != 0) fail("an address ring");
  if (c.ctrl & kBswap) fail("byte swapping");
  if (c.ctrl & kSniff) fail("the sniffer");
  const unsigned size = size_bytes(c.ctrl);
  if (size > 4) fail("transfer size 3");
  const unsigned treq = (c.ctrl >> kTreqLsb) & 0x3f;
  const bool incr_read = (c.ctrl & kIncrRead) != 0;
  const bool incr_write = (c.ctrl & kIncrWrite) != 0;
  if (c.read == 0 && c.count != 0)
    throw Panic{std::string(call) + ": " + name(ch) + " reads from a null address"};

  const Time now = board_.now();
  c.started = now;
  c.run += 1;
  if (c.spi >= 0) {
    const unsigned k = static_cast<unsigned>(c.spi);
    const unsigned dreq = kDreqSpi0Tx + 2 * k;
    if (treq == kDreqForce) {
      throw Panic{std::string(call) + ": " + name(ch) + " writes SPI" + std::to_string(k) +
                  "'s data register unpaced (DREQ_FORCE): its FIFO would overflow; pace it with "
                  "spi_get_dreq(spi" +
                  std::to_string(k) + ", true)"};
    }
    if (treq != dreq) fail("pacing SPI" + std::to_string(k) + " by DREQ " + std::to_string(treq));
    if (incr_write)
      fail("a write address stepping past SPI" + std::to_string(k) + "'s data register");
    Board::SpiFeed f;
    f.src = c.read;
    f.stride = incr_read ? size : 0;
    f.size = size;
    f.count = c.count;
    c.done = board_.spi_feed(k, f, call);
  } else {
    if (treq != kDreqForce) fail("memory pacing by DREQ " + std::to_string(treq));
    if (c.write == 0 && c.count != 0)
      throw Panic{std::string(call) + ": " + name(ch) + " writes to a null address"};
    // 20/3 ns per transfer, rounded up to the ns.
    c.done = now + (std::uint64_t{c.count} * 20 + 2) / 3;
  }
  set_busy(ch, true);
  const std::uint64_t run = c.run;
  if (c.done <= now) {
    complete(ch, run);
  } else {
    board_.call_at(c.done, [this, ch, run] { complete(ch, run); });
  }
}

void Dma::copy_memory(Channel &c, std::uint32_t transfers) {
  const unsigned size = size_bytes(c.ctrl);
  const std::size_t rstep = (c.ctrl & dma_ctrl::kIncrRead) ? size : 0;
  const std::size_t wstep = (c.ctrl & dma_ctrl::kIncrWrite) ? size : 0;
  for (std::uint32_t i = 0; i < transfers; ++i) {
    std::memmove(reinterpret_cast<void *>(c.write + i * wstep),
                 reinterpret_cast<const void *>(c.read + i * rstep), size);
  }
  // The registers end where the transfers left them, as on the chip.
  c.read += transfers * rstep;
  c.write += transfers * wstep;
  c.count -= transfers;
}

void Dma::complete(unsigned ch, std::uint64_t run) {
  Channel &c = ch_[ch];
  if (c.run != run || !c.busy) return;
  set_busy(ch, false);
  if (c.spi < 0) {
    copy_memory(c, c.count);
  } else {
    const unsigned size = size_bytes(c.ctrl);
    if (c.ctrl & dma_ctrl::kIncrRead) c.read += std::uintptr_t{c.count} * size;
    c.count = 0;
  }
  const unsigned chain = (c.ctrl >> dma_ctrl::kChainToLsb) & 0xf;
  if ((c.ctrl & dma_ctrl::kIrqQuiet) == 0) {
    intr_ |= 1u << ch;
    for (unsigned irq = 0; irq < 2; ++irq) {
      if (inte_[irq] >> ch & 1u) assert_line(irq);
    }
  }
  if (chain != ch) trigger(chain, "DMA chain");
}

void Dma::abort(unsigned ch) {
  Channel &c = checked(ch, "dma_channel_abort");
  if (!busy(ch)) {
    set_busy(ch, false);
    return;
  }
  c.run += 1;  // the completion event already asked for does nothing now
  set_busy(ch, false);
  if (c.spi >= 0) {
    const std::size_t sent = board_.spi_feed_abort(static_cast<unsigned>(c.spi));
    const unsigned size = size_bytes(c.ctrl);
    if (c.ctrl & dma_ctrl::kIncrRead) c.read += sent * size;
    c.count -= static_cast<std::uint32_t>(sent);
  } else {
    const std::uint64_t made = (board_.now() - c.started) * 3 / 20;
    copy_memory(c, static_cast<std::uint32_t>(std::min<std::uint64_t>(made, c.count)));
  }
}

void Dma::assert_line(unsigned irq) {
  // The line stays asserted until the flag is acknowledged; the board's lines are pulses, so a
  // handler that returns without acknowledging is not entered again.
  board_.raise_irq_at(irq == 0 ? irq::kDma0 : irq::kDma1, board_.now());
  if (on_irq_) on_irq_(irq);
}

void Dma::set_irq_enabled(unsigned irq, unsigned ch, bool enabled) {
  checked(ch, irq == 0 ? "dma_channel_set_irq0_enabled" : "dma_channel_set_irq1_enabled");
  const bool was = irq_asserted(irq);
  if (enabled) {
    inte_.at(irq) |= 1u << ch;
  } else {
    inte_.at(irq) &= ~(1u << ch);
  }
  // A flag already raised asserts the line as soon as it is enabled.
  if (!was && irq_asserted(irq)) assert_line(irq);
}

bool Dma::irq_status(unsigned irq, unsigned ch) const {
  return ch < kChannels && ((intr_ & inte_.at(irq)) >> ch & 1u) != 0;
}

void Dma::acknowledge(unsigned irq, unsigned ch) {
  checked(ch, irq == 0 ? "dma_channel_acknowledge_irq0" : "dma_channel_acknowledge_irq1");
  // Writing the channel's bit of INTSn clears its raw flag, for both lines.
  intr_ &= ~(1u << ch);
}

}  // namespace sim
