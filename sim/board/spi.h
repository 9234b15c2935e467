// SPI0 and SPI1: the ARM PL022 synchronous serial port as the RP2350 has it. One model owns the
// controller's registers, its 8-deep transmit and receive FIFOs, the timing of the frames it
// shifts out and what it receives back, behind the chip's register face.
//
// Frames leave back to back at clk_peri / (CPSDVSR * (1 + SCR)) per bit, as a run of wire bytes
// on a ByteClock (exact fractions of a ns, carried from one frame to the next). A frame leaves
// the transmit FIFO as its first bit starts and lands in the receive FIFO as its last bit ends.
// Nothing drives MISO on this board, so the controller receives zeros (the RX pin of the
// default pad set-up is pulled down, and a controller with no pin on its RX input reads it low);
// with LBM set it receives its own frames. The FIFO state is worked out from the runs when read,
// so a controller that nobody reads costs nothing per frame.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/clock.h"
#include "board/irq.h"
#include "board/observer.h"
#include "board/register_block.h"
#include "board/scheduler.h"

namespace sim {

inline constexpr std::uint64_t kPeripheralClockHz = kSysClockHz;  // clk_peri

namespace irq {
inline constexpr unsigned kSpi0 = 31;  // SPI0_IRQ; SPI1_IRQ is the next line
}  // namespace irq

// The PL022's register offsets and fields.
namespace spi_reg {
inline constexpr std::uint32_t kCr0 = 0x00;
inline constexpr std::uint32_t kCr1 = 0x04;
inline constexpr std::uint32_t kDr = 0x08;
inline constexpr std::uint32_t kSr = 0x0c;
inline constexpr std::uint32_t kCpsr = 0x10;
inline constexpr std::uint32_t kImsc = 0x14;
inline constexpr std::uint32_t kRis = 0x18;
inline constexpr std::uint32_t kMis = 0x1c;
inline constexpr std::uint32_t kIcr = 0x20;
inline constexpr std::uint32_t kDmacr = 0x24;
inline constexpr std::uint32_t kPeriphId0 = 0xfe0;  // four peripheral IDs, then four cell IDs
inline constexpr std::uint32_t kPcellId0 = 0xff0;

// SSPCR0
inline constexpr std::uint32_t kCr0Dss = 0x000f;  // bits per frame - 1
inline constexpr std::uint32_t kCr0Frf = 0x0030;  // 0: Motorola SPI
inline constexpr unsigned kCr0SpoLsb = 6;         // clock polarity
inline constexpr std::uint32_t kCr0Spo = 1u << kCr0SpoLsb;
inline constexpr unsigned kCr0SphLsb = 7;  // clock phase
inline constexpr std::uint32_t kCr0Sph = 1u << kCr0SphLsb;
inline constexpr unsigned kCr0ScrLsb = 8;  // postdivider - 1
inline constexpr std::uint32_t kCr0Scr = 0xff00;
inline constexpr std::uint32_t kCr0Bits = 0xffff;
// SSPCR1
inline constexpr std::uint32_t kCr1Lbm = 1u << 0;
inline constexpr std::uint32_t kCr1Sse = 1u << 1;
inline constexpr std::uint32_t kCr1Ms = 1u << 2;
inline constexpr std::uint32_t kCr1Sod = 1u << 3;
inline constexpr std::uint32_t kCr1Bits = 0xf;
// SSPSR
inline constexpr std::uint32_t kSrTfe = 1u << 0;
inline constexpr std::uint32_t kSrTnf = 1u << 1;
inline constexpr std::uint32_t kSrRne = 1u << 2;
inline constexpr std::uint32_t kSrRff = 1u << 3;
inline constexpr std::uint32_t kSrBsy = 1u << 4;
// SSPCPSR: even, its lowest bit reads 0
inline constexpr std::uint32_t kCpsrBits = 0xfe;
// SSPIMSC, SSPRIS and SSPMIS; SSPICR clears the first two
inline constexpr std::uint32_t kIntRor = 1u << 0;
inline constexpr std::uint32_t kIntRt = 1u << 1;
inline constexpr std::uint32_t kIntRx = 1u << 2;
inline constexpr std::uint32_t kIntTx = 1u << 3;
inline constexpr std::uint32_t kIntBits = 0xf;
// SSPDMACR
inline constexpr std::uint32_t kDmaRxe = 1u << 0;
inline constexpr std::uint32_t kDmaTxe = 1u << 1;
}  // namespace spi_reg

// What a DMA channel feeds the data register: `count` frames, frame i the `size`-byte
// little-endian value at src + i * stride, cut to the frame size.
struct SpiFeed {
  std::uintptr_t src = 0;
  std::size_t stride = 0;
  unsigned size = 1;
  std::size_t count = 0;
};

// Frames shifted out back to back from one source: one frame written to the data register, or a
// DMA feed's. Wire byte i starts at clock.start_of(i); a 16-bit frame is two, high byte first.
struct SpiRun {
  // A feed keeps the frames its channel read until they are told and received: at most the FIFO
  // and the shifter's, with room to spare.
  static constexpr std::size_t kFedRing = 16;

  ByteClock clock;
  unsigned frame_bytes = 1;
  std::size_t frames = 0;
  std::uint16_t value = 0;  // a written frame, cut to the frame size
  bool fed = false;         // the frames are DMA's, from `feed`
  SpiFeed feed{};
  // Frames 0 .. read - 1 were read from memory as they entered the FIFO (the board reads them):
  // frame k is ring[k % kFedRing]. Frames from `read` on are still in memory.
  std::size_t read = 0;
  std::array<std::uint16_t, kFedRing> ring{};
  unsigned mode = 0;  // cpol << 1 | cpha
  double bit_ns = 0;
  std::size_t received = 0;  // frames the receive side has taken (or lost to an overrun)
  std::size_t told = 0;      // wire bytes told to the observers

  std::size_t bytes() const { return frames * frame_bytes; }
  Time end() const { return clock.start_of(bytes()); }
  std::uint16_t frame(std::size_t k) const;
  // Frame k of a feed as its memory holds it now.
  std::uint16_t fetch(std::size_t k) const;
  std::uint8_t wire_byte(std::size_t i) const;
  // Frames whose last bit has ended by t, and those whose first bit has started by t.
  std::size_t ended_by(Time t) const;
  std::size_t started_by(Time t) const;
};

class Spi final : public RegisterBlock, public EventSource {
 public:
  static constexpr std::size_t kFifoDepth = 8;

  // The controller comes out of reset with the SDK's runtime, as on the board at main().
  Spi(unsigned index, const Clock &clock, Scheduler &scheduler, Interrupts &irqs);
  Spi(const Spi &) = delete;
  Spi &operator=(const Spi &) = delete;

  const char *name() const override { return index_ == 0 ? "SPI0" : "SPI1"; }
  unsigned index() const { return index_; }
  unsigned irq_line() const { return irq::kSpi0 + index_; }

  // ---- state as the registers show it now
  bool held_in_reset() const { return held_; }
  // Enabled (SSE) and out of reset: what spi_init leaves.
  bool initialised() const { return !held_ && (cr1_ & spi_reg::kCr1Sse) != 0; }
  bool slave() const { return (cr1_ & spi_reg::kCr1Ms) != 0; }
  bool loopback() const { return (cr1_ & spi_reg::kCr1Lbm) != 0; }
  // clk_peri / (CPSDVSR * (1 + SCR)) rounded down to whole Hz; 0 while CPSDVSR is below 2.
  unsigned rate_hz() const;
  // Bits per frame (DSS + 1) and the clock mode, cpol << 1 | cpha.
  unsigned data_bits() const { return (cr0_ & spi_reg::kCr0Dss) + 1; }
  unsigned mode() const { return mode_; }
  std::uint32_t interrupt_mask() const { return imsc_; }
  std::uint32_t dma_control() const { return dmacr_; }
  // Nanoseconds per bit at the current rate (0 while CPSDVSR is below 2).
  double bit_ns() const { return bit_ns_; }
  // When the last frame handed to the bus ends (0 before any).
  Time busy_until() const { return last_end_; }
  // Bytes on the wire since power-on, over every reset.
  std::uint64_t bytes_written() const { return bytes_written_; }
  // SSPSR.BSY: a frame is shifting or the transmit FIFO holds one.
  bool busy() const { return !waiting_.empty() || clock_.now() < last_end_; }
  // Frames shifting now or still to shift (a DMA feed's included).
  bool in_flight() const { return clock_.now() < last_end_; }
  // Whether those are a DMA feed's.
  bool fed_in_flight() const { return in_flight() && !runs_.empty() && runs_.back().fed; }
  std::size_t tx_level() const;
  // The DMA requests: transmit while there is room, receive while a frame waits.
  bool tx_dreq() const { return (dmacr_ & spi_reg::kDmaTxe) != 0 && tx_level() < kFifoDepth; }
  bool rx_dreq();
  // Why frames cannot be clocked out as the registers are set, or null when they can: the board
  // models Motorola frames of 8 or 16 bits at an even prescale 2-254.
  const char *unclocked_format() const;
  // Enabled, master and in a modelled format: frames written leave at once (every blocking write
  // asks).
  bool clocks_frames() const { return clocks_frames_; }
  // When the FIFOs or the shifter next change by themselves (the next frame's end); kNever when
  // nothing moves.
  Time next_change() const;

  // ---- RESETS: back to the reset values with empty FIFOs; `hold` keeps the block in reset
  // (registers read 0 and ignore writes) until a reset without it releases it. The board sees
  // that no frame is in flight first.
  void reset(bool hold);

  // ---- a blocking write of a whole span, clocked by the board (one step of time for it)
  //
  // The times of bytes sent back to back from `start`: 8 bits of CPSDVSR * (1 + SCR) * 20 / 3 ns
  // each. The fraction left over is carried on from the last byte sent when the run starts where
  // that one ended, so bytes last exactly their bit count's time (480 bytes at 9.375 MHz:
  // 409,600 ns) however they are split into writes; after a gap the run starts on the whole ns.
  ByteClock clock_from(Time start) const {
    return ByteClock{start, byte_ns_, byte_frac_, kPeripheralClockHz,
                     start == last_end_ ? carry_ : 0};
  }
  // Bytes 0 .. n - 1 of `clock` are handed to the bus: it is busy until the last one ends, which
  // this returns. Called again for the same clock with a smaller n, it takes the rest back.
  Time reserve(const ByteClock &clock, std::uint64_t n) {
    const std::uint64_t fraction = n * clock.byte_frac + clock.carry;
    last_end_ = clock.origin + n * clock.byte_ns + fraction / clock.denominator;
    carry_ = fraction % clock.denominator;
    return last_end_;
  }
  // Records that bytes 0 .. n - 1 of `clock` (from clock_from) went out; returns when the last
  // one ends (clock.start_of(n)).
  Time sent(const ByteClock &clock, std::uint64_t n) {
    // One division gives both the end and the fraction carried past it.
    const std::uint64_t fraction = n * clock.byte_frac + clock.carry;
    const Time end = clock.origin + n * clock.byte_ns + fraction / clock.denominator;
    if (n == 0) return end;
    last_end_ = end;
    carry_ = fraction % clock.denominator;
    bytes_written_ += n;
    return end;
  }
  // The write is over: the FIFOs as the SDK's loop leaves them, the receive FIFO drained and the
  // overrun flag cleared. What the write received is not in the FIFO meanwhile.
  void blocking_done() {
    if (received_any_) drain_received();
  }

  // ---- a DMA feed: frames paced by the transmit DREQ, timed by the board
  void add_feed(const SpiRun &run);
  // How many frames of the latest feed have entered the FIFO by now (0 when there is none).
  std::size_t feed_taken() const;
  // The latest feed while its run is kept, or null: the board reads its frames into its ring.
  SpiRun *latest_feed() { return !runs_.empty() && runs_.back().fed ? &runs_.back() : nullptr; }
  // The feed still entering the FIFO stops: the frames started and the eight in the FIFO still go
  // out. Returns how many of its frames are sent in all (0 when there is no feed).
  std::size_t cut_feed();

  // ---- the observers' side: bytes handed to the bus are told as time passes their starts
  bool untold() const { return untold_ != 0; }
  // Calls tell(run, from, upto) for the wire bytes [from, upto) of each run that started before
  // now and are not told yet, in order.
  template <class F>
  void tell_started(F &&tell);
  void count_sent(std::uint64_t n) { bytes_written_ += n; }

  void on_event(Time now) override;

 protected:
  bool read_reg(std::uint32_t reg, std::uint32_t &value) override;
  bool write_reg(std::uint32_t reg, const RegWrite &w) override;
  const char *reg_name(std::uint32_t reg) const override;

 private:
  unsigned frame_bytes() const { return data_bits() > 8 ? 2 : 1; }
  bool clocks_out() const { return initialised() && !slave(); }
  std::uint32_t status();
  std::uint32_t raw_interrupts();
  // After CR0, CR1 or CPSR changed: the frames' timing and what is derived from the format.
  void refresh();
  bool write_cr1(std::uint32_t value);
  bool write_dr(std::uint32_t value);
  void start_frame(std::uint16_t value);
  std::uint16_t pop_received();
  // Takes the frames whose last bit ended by now into the receive FIFO (or loses them to an
  // overrun), then drops the runs nobody needs any more.
  void catch_up();
  void receive(std::uint16_t value);
  void drain_received();
  void prune();
  // After a change: the interrupt line and the next event.
  void changed();

  unsigned index_;
  const Clock &clock_;
  Scheduler &scheduler_;
  Interrupts &irqs_;
  Scheduler::Id id_;

  bool held_ = false;
  std::uint32_t cr0_ = 0;
  std::uint32_t cr1_ = 0;
  std::uint32_t cpsr_ = 0;
  std::uint32_t imsc_ = 0;
  std::uint32_t dmacr_ = 0;
  unsigned mode_ = 0;
  bool clocks_frames_ = false;

  // Transmit: frames written while the controller does not clock them out wait here; the others
  // are runs on the bus until received and told.
  std::vector<std::uint16_t> waiting_;
  std::vector<SpiRun> runs_;
  std::size_t untold_ = 0;     // runs with bytes not told yet
  bool received_any_ = false;  // runs were added since the receive side was last drained

  // Receive FIFO, a ring, and its flags.
  std::array<std::uint16_t, kFifoDepth> rx_{};
  std::size_t rx_head_ = 0;
  std::size_t rx_count_ = 0;
  bool ror_ = false;
  bool rt_ = false;
  Time rt_at_ = kNever;     // when the receive timeout fires, once armed by a frame
  bool line_high_ = false;  // SSPINTR as last seen
  Time rt_timeout_ns_ = 0;  // 32 bit times

  std::uint64_t bytes_written_ = 0;
  double bit_ns_ = 0;
  std::uint64_t byte_ns_ = 0;    // a byte's length: whole ns
  std::uint64_t byte_frac_ = 0;  // and the rest, in 1/kPeripheralClockHz ns
  Time last_end_ = 0;
  std::uint64_t carry_ = 0;  // sub-ns part of the last byte's true end, in 1/kPeripheralClockHz ns
};

template <class F>
void Spi::tell_started(F &&tell) {
  const Time now = clock_.now();
  for (SpiRun &r : runs_) {
    if (r.told == r.bytes()) continue;
    const std::size_t upto = r.clock.count_before(now, r.bytes());
    if (upto > r.told) {
      tell(static_cast<const SpiRun &>(r), r.told, upto);
      r.told = upto;
      if (upto == r.bytes()) --untold_;
    }
    if (r.told < r.bytes()) break;
  }
  catch_up();
}

// Which controller and signal a GPIO carries in SPI function. The RP2350 repeats the pattern
// every 16 pins: 0-7 SPI0, 8-15 SPI1, in groups of RX, CSn, SCK, TX.
enum class SpiRole { Rx, Csn, Sck, Tx };
struct SpiPin {
  unsigned controller;
  SpiRole role;
};
SpiPin spi_pin(unsigned gpio);

}  // namespace sim
