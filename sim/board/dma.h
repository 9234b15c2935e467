// The DMA block: 16 channels with the RP2350's control layout, claims and interrupt flags. A
// channel copies memory to memory at one transfer per system clock cycle, or feeds an SPI
// controller's data register paced by its transmit DREQ, the board clocking the frames out.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "board/observer.h"

namespace sim {

class Board;

inline constexpr unsigned kDreqSpi0Tx = 24;  // SPI1's is kDreqSpi0Tx + 2, the RX lines + 1
inline constexpr unsigned kDreqForce = 63;

// Channel control bits, as in the RP2350's CTRL register and the SDK's dma_channel_config.
namespace dma_ctrl {
inline constexpr std::uint32_t kEnable = 1u << 0;
inline constexpr unsigned kSizeLsb = 2;  // 2 bits: 0 byte, 1 halfword, 2 word
inline constexpr std::uint32_t kIncrRead = 1u << 4;
inline constexpr std::uint32_t kIncrReadRev = 1u << 5;
inline constexpr std::uint32_t kIncrWrite = 1u << 6;
inline constexpr std::uint32_t kIncrWriteRev = 1u << 7;
inline constexpr unsigned kRingSizeLsb = 8;  // 4 bits
inline constexpr std::uint32_t kRingSel = 1u << 12;
inline constexpr unsigned kChainToLsb = 13;  // 4 bits
inline constexpr unsigned kTreqLsb = 17;     // 6 bits
inline constexpr std::uint32_t kIrqQuiet = 1u << 23;
inline constexpr std::uint32_t kBswap = 1u << 24;
inline constexpr std::uint32_t kSniff = 1u << 25;
}  // namespace dma_ctrl

class Dma {
 public:
  static constexpr unsigned kChannels = 16;
  // Memory to memory: one transfer per cycle of the 150 MHz system clock.
  static constexpr double kCopyNsPerTransfer = 1e9 / 150e6;

  struct Channel {
    std::uint32_t ctrl = 0;
    std::uintptr_t read = 0;
    std::uintptr_t write = 0;
    std::uint32_t count = 0;
    bool busy = false;
    Time started = 0;
    Time done = 0;          // when the last transfer is made (busy until then)
    int spi = -1;           // the SPI controller whose data register is written, or -1
    std::uint64_t run = 0;  // bumped by every start and abort, so stale events do nothing
  };

  // The board runs the transfers.
  explicit Dma(Board &board) : board_(board) {}
  Dma(const Dma &) = delete;
  Dma &operator=(const Dma &) = delete;

  const Channel &channel(unsigned ch) const { return ch_.at(ch); }

  // Claims: a channel claimed twice panics, as the SDK does.
  void claim(unsigned ch);
  void unclaim(unsigned ch);
  bool claimed(unsigned ch) const;
  // The lowest free channel, claimed; -1 (or a panic when required) if none is free.
  int claim_unused(bool required);

  // Register writes, each with the SDK's optional trigger. A channel busy at the time panics:
  // reprogramming a running channel is not modelled.
  void set_read(unsigned ch, std::uintptr_t addr, bool trigger, const char *call);
  // spi: the controller whose data register addr is, or -1 for memory.
  void set_write(unsigned ch, std::uintptr_t addr, int spi, bool trigger, const char *call);
  void set_count(unsigned ch, std::uint32_t encoded, bool trigger, const char *call);
  void set_ctrl(unsigned ch, std::uint32_t ctrl, bool trigger, const char *call);
  void start_mask(std::uint32_t mask, const char *call);
  bool busy(unsigned ch) const;
  // The channels started and not yet completed or aborted, one bit each: busy(ch) needs its bit.
  // Every SPI write asks whether a channel feeds its controller, so none started is cheap to see.
  std::uint32_t started() const { return started_; }
  // Advances time until the channel is done.
  void wait(unsigned ch);
  // Stops the channel now. Transfers made so far stand (an SPI's FIFO still drains onto the
  // bus); no completion flag is raised.
  void abort(unsigned ch);

  // Interrupt flags: a channel that completes, unless its control is quiet, raises its bit in the
  // raw flags; DMA_IRQ_n shows those enabled for it.
  void set_irq_enabled(unsigned irq, unsigned ch, bool enabled);
  bool irq_status(unsigned irq, unsigned ch) const;
  void acknowledge(unsigned irq, unsigned ch);
  std::uint32_t raw_flags() const { return intr_; }
  bool irq_asserted(unsigned irq) const { return (intr_ & inte_.at(irq)) != 0; }
  // A completion that raises a flag DMA_IRQ_n has enabled (or enabling a line for a flag already
  // raised) raises that interrupt line on the board, and tells this.
  void on_irq(std::function<void(unsigned irq)> f) { on_irq_ = std::move(f); }

 private:
  Channel &checked(unsigned ch, const char *call);
  void trigger(unsigned ch, const char *call);
  void complete(unsigned ch, std::uint64_t run);
  void copy_memory(Channel &c, std::uint32_t transfers);
  void assert_line(unsigned irq);
  void set_busy(unsigned ch, bool busy);

  Board &board_;
  std::array<Channel, kChannels> ch_{};
  std::uint32_t claimed_ = 0;
  std::uint32_t started_ = 0;  // the channels whose busy is set
  std::uint32_t intr_ = 0;
  std::array<std::uint32_t, 2> inte_{};
  std::function<void(unsigned)> on_irq_;
};

}  // namespace sim
