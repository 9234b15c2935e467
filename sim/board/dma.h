// The DMA block of the RP2350: 16 channels with their four register layouts, transfer count
// modes, chaining, aborts and four interrupt lines, behind its register face. A channel copies
// memory to memory at one transfer per system clock cycle, or feeds an SPI controller's data
// register paced by its transmit DREQ, the SPI clocking the frames out. What the block reaches
// outside itself (the clock, the interrupt lines, memory, the SPIs) it reaches through DmaBus.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "board/clock.h"
#include "board/register_block.h"
#include "board/scheduler.h"

namespace sim {

inline constexpr unsigned kDreqSpi0Tx = 24;    // SPI1's is kDreqSpi0Tx + 2, the RX lines + 1
inline constexpr unsigned kDreqForce = 63;     // TREQ_SEL's permanent request: unpaced
inline constexpr unsigned kTreqTimer0 = 0x3b;  // the four pacing timers, 0x3b-0x3e

// Register offsets within the block (the SDK's hardware_regs dma.h).
namespace dma_reg {
inline constexpr std::uint32_t kChannelStride = 0x40;
// Within a channel's window: four layouts of the same four registers, the last of each layout a
// trigger. Layout n sits at n * 0x10.
inline constexpr std::uint32_t kReadAddr = 0x00;
inline constexpr std::uint32_t kWriteAddr = 0x04;
inline constexpr std::uint32_t kTransCount = 0x08;
inline constexpr std::uint32_t kCtrlTrig = 0x0c;
inline constexpr std::uint32_t kAl1Ctrl = 0x10;
inline constexpr std::uint32_t kAl1ReadAddr = 0x14;
inline constexpr std::uint32_t kAl1WriteAddr = 0x18;
inline constexpr std::uint32_t kAl1TransCountTrig = 0x1c;
inline constexpr std::uint32_t kAl2Ctrl = 0x20;
inline constexpr std::uint32_t kAl2TransCount = 0x24;
inline constexpr std::uint32_t kAl2ReadAddr = 0x28;
inline constexpr std::uint32_t kAl2WriteAddrTrig = 0x2c;
inline constexpr std::uint32_t kAl3Ctrl = 0x30;
inline constexpr std::uint32_t kAl3WriteAddr = 0x34;
inline constexpr std::uint32_t kAl3TransCount = 0x38;
inline constexpr std::uint32_t kAl3ReadAddrTrig = 0x3c;
inline constexpr std::uint32_t kChannelsEnd = 16 * kChannelStride;

inline constexpr std::uint32_t kIntr = 0x400;
// INTEn, INTFn and INTSn of DMA_IRQ_n at these plus n * kIrqStride.
inline constexpr std::uint32_t kInte0 = 0x404;
inline constexpr std::uint32_t kIntf0 = 0x408;
inline constexpr std::uint32_t kInts0 = 0x40c;
inline constexpr std::uint32_t kIrqStride = 0x10;
inline constexpr std::uint32_t kTimer0 = 0x440;  // TIMER0-3, 4 apart
inline constexpr std::uint32_t kMultiChanTrigger = 0x450;
inline constexpr std::uint32_t kSniffCtrl = 0x454;
inline constexpr std::uint32_t kSniffData = 0x458;
inline constexpr std::uint32_t kFifoLevels = 0x460;
inline constexpr std::uint32_t kChanAbort = 0x464;
inline constexpr std::uint32_t kNChannels = 0x468;
inline constexpr std::uint32_t kSeccfgCh0 = 0x480;  // 16 of them, then SECCFG_IRQ0-3, _MISC
inline constexpr std::uint32_t kMpuCtrl = 0x500;
inline constexpr std::uint32_t kDbgCtdreq0 = 0x800;  // per channel, kChannelStride apart
inline constexpr std::uint32_t kDbgTcr0 = 0x804;

constexpr std::uint32_t channel(unsigned ch, std::uint32_t reg) {
  return ch * kChannelStride + reg;
}
constexpr std::uint32_t inte(unsigned irq) {
  return kInte0 + irq * kIrqStride;
}
constexpr std::uint32_t intf(unsigned irq) {
  return kIntf0 + irq * kIrqStride;
}
constexpr std::uint32_t ints(unsigned irq) {
  return kInts0 + irq * kIrqStride;
}
}  // namespace dma_reg

// CTRL's fields, as in the RP2350's CTRL_TRIG register and the SDK's dma_channel_config.
namespace dma_ctrl {
inline constexpr std::uint32_t kEnable = 1u << 0;
inline constexpr std::uint32_t kHighPriority = 1u << 1;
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
inline constexpr std::uint32_t kBusy = 1u << 26;  // read-only
inline constexpr std::uint32_t kWriteError = 1u << 29;
inline constexpr std::uint32_t kReadError = 1u << 30;
inline constexpr std::uint32_t kAhbError = 1u << 31;
// The bits a write sets; BUSY and the error flags are the channel's own.
inline constexpr std::uint32_t kWritable = 0x03ffffff;
}  // namespace dma_ctrl

// TRANS_COUNT: a 28-bit count under a 4-bit mode.
namespace dma_count {
inline constexpr unsigned kModeLsb = 28;
inline constexpr std::uint32_t kCountMask = 0x0fffffff;
inline constexpr unsigned kNormal = 0x0;
inline constexpr unsigned kTriggerSelf = 0x1;  // restarts itself on completion, and chains
inline constexpr unsigned kEndless = 0xf;      // never decrements, completes or chains
}  // namespace dma_count

// What the DMA reaches outside its block; the board implements it.
class DmaBus {
 public:
  virtual ~DmaBus() = default;
  virtual Time now() const = 0;
  // DMA_IRQ_n's line (the SDK's irq number) goes up now.
  virtual void raise_irq(unsigned line) = 0;
  // The host memory behind bus addresses [addr, addr + bytes), or null where there is none.
  virtual void *memory(std::uint64_t addr, std::size_t bytes) = 0;
  // The SPI controller whose data register addr is, or -1.
  virtual int spi_data_register(std::uint64_t addr) const = 0;
  // Hands `count` frames to the controller's transmit FIFO, paced by its DREQ: frame i is the
  // `size`-byte little-endian value at host address src + i * stride. Returns when the last one
  // enters the FIFO. `call` names what started it, for messages.
  virtual Time spi_feed(unsigned controller, std::uintptr_t src, std::size_t stride, unsigned size,
                        std::size_t count, const char *call) = 0;
  // Stops the controller's latest feed now (the frames in its FIFO still go out); returns how
  // many of its frames it took in all.
  virtual std::size_t spi_feed_abort(unsigned controller) = 0;
  // How many frames of the controller's latest feed have entered its FIFO by now.
  virtual std::size_t spi_feed_taken(unsigned controller) const = 0;
};

class Dma final : public RegisterBlock, private EventSource {
 public:
  static constexpr unsigned kChannels = 16;
  static constexpr unsigned kIrqLines = 4;  // DMA_IRQ_0-3
  // Memory to memory: one transfer per cycle of the 150 MHz system clock.
  static constexpr double kCopyNsPerTransfer = 1e9 / 150e6;
  // An endless feed goes to its SPI in parts of this many frames, one after another.
  static constexpr std::size_t kEndlessPart = std::size_t{1} << 20;

  // A channel's state. The addresses and count are as the run left them at its start, its last
  // pause or its end; while it runs, the registers read its progress. Addresses keep the host's
  // width: the host SDK's pointers do not fit the 32-bit registers.
  struct Channel {
    std::uint32_t ctrl = 0;  // the writable bits of CTRL
    std::uint64_t read = 0;
    std::uint64_t write = 0;
    std::uint32_t count = 0;   // the live counter
    std::uint32_t reload = 0;  // TRANS_COUNT as last written: mode and the next run's count
    bool busy = false;
    bool paused = false;  // EN cleared while busy: no transfers, BUSY stays high
    unsigned mode = 0;    // this run's count mode (dma_count)
    int spi = -1;         // the SPI controller whose data register is written, or -1
    Time started = 0;     // when the transfers of this stretch began
    Time done = 0;        // when the last transfer of this stretch is made (endless: this part's)
    // A copy's memory, resolved when its run starts: the host address of bus address base.
    std::uint64_t read_base = 0, write_base = 0;
    std::uint8_t *read_host = nullptr, *write_host = nullptr;
  };

  // The bus and the scheduler must outlive the block.
  Dma(DmaBus &bus, Scheduler &scheduler);
  Dma(const Dma &) = delete;
  Dma &operator=(const Dma &) = delete;

  const char *name() const override { return "DMA"; }

  // The register face, as the core reaches it. The forms with `call` are the host SDK's: the
  // call is named in the messages of what the access starts.
  using RegisterBlock::read;
  using RegisterBlock::write;
  std::uint32_t read(std::uint32_t offset, const char *call);
  void write(std::uint32_t offset, std::uint32_t value, const char *call);
  // READ_ADDR (or, with trigger, AL3_READ_ADDR_TRIG) and WRITE_ADDR (AL2_WRITE_ADDR_TRIG) written
  // with an address of the host's width: the host SDK's pointers.
  void write_read_addr(unsigned ch, std::uint64_t addr, bool trigger, const char *call);
  void write_write_addr(unsigned ch, std::uint64_t addr, bool trigger, const char *call);

  const Channel &channel(unsigned ch) const { return ch_.at(ch); }
  // BUSY as CTRL reads it.
  bool busy(unsigned ch) const;
  // When channel ch's BUSY falls, if nothing changes meanwhile: now or earlier when it is not
  // busy, kNever while it is paused or endless.
  Time busy_until(unsigned ch) const;
  // The channels whose BUSY is set, one bit each: busy(ch) needs its bit. Every SPI write asks
  // whether a channel feeds its controller, so none running is cheap to see.
  std::uint32_t started() const { return busy_mask_; }

  // Told each time a DMA_IRQ_n line (0-3) is raised, after the board's line is.
  void on_irq(std::function<void(unsigned irq)> f) { on_irq_ = std::move(f); }

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  enum class Field { Read, Write, Count, Ctrl };

  void on_event(Time now) override;
  // Runs the completions due by now, as the scheduler would: a register read at the time a
  // channel completes sees it done.
  void catch_up();
  void reschedule();

  void write_field(unsigned ch, Field f, std::uint64_t value, bool trigger);
  void write_ctrl(unsigned ch, std::uint32_t ctrl);
  void trigger(unsigned ch);
  // Starts a stretch of c.count transfers from the channel's addresses now.
  void run(unsigned ch);
  void complete(unsigned ch);
  // Stops the transfers now, the registers showing what was made; BUSY stays as it is.
  void stop(unsigned ch);
  void abort(unsigned ch);
  // Transfers of the current stretch made by now.
  std::uint32_t made(const Channel &c) const;
  void copy(Channel &c, std::uint32_t transfers);
  void raise_flags(std::uint32_t channels);
  using Lines = std::array<std::uint32_t, kIrqLines>;
  Lines all_ints() const;
  void update_lines(const Lines &before, std::uint32_t fresh);
  // INTSn: the flags DMA_IRQ_n shows.
  std::uint32_t status(unsigned irq) const { return (intr_ & inte_[irq]) | intf_[irq]; }
  // What caused the access under way, for messages: the SDK call, or the register written.
  std::string context() const;
  [[noreturn]] void refuse(unsigned ch, const std::string &what) const;
  [[noreturn]] void not_modelled(unsigned ch, const std::string &what) const;

  DmaBus &bus_;
  Scheduler &scheduler_;
  Scheduler::Id id_;
  std::array<Channel, kChannels> ch_{};
  std::uint32_t busy_mask_ = 0;
  std::uint32_t intr_ = 0;
  std::array<std::uint32_t, kIrqLines> inte_{};
  std::array<std::uint32_t, kIrqLines> intf_{};
  std::function<void(unsigned)> on_irq_;
  // What messages name as the cause: the host SDK call making the access, or null for the core's
  // access to access_reg_.
  const char *call_ = nullptr;
  std::uint32_t access_reg_ = 0;
  bool access_write_ = false;
  unsigned depth_ = 0;  // starts chained within one instant
};

}  // namespace sim
