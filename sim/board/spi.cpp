#include "board/spi.h"

#include <cstring>

namespace sim {

using namespace spi_reg;

namespace {

// PL022 r1p4 and the PrimeCell ID, as the RP2350's hardware_regs give them.
constexpr std::array<std::uint32_t, 4> kPeriphId = {0x22, 0x10, 0x34, 0x00};
constexpr std::array<std::uint32_t, 4> kPcellId = {0x0d, 0xf0, 0x05, 0xb1};

// TXRIS while the transmit FIFO is half empty or less, RXRIS while the receive FIFO is half full
// or more.
constexpr std::size_t kHalfFifo = Spi::kFifoDepth / 2;

}  // namespace

// ---- runs

std::uint16_t SpiRun::frame(std::size_t k) const {
  if (!fed) return value;
  return k < read ? ring[k % kFedRing] : fetch(k);
}

std::uint16_t SpiRun::fetch(std::size_t k) const {
  std::uint32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const void *>(feed.src + k * feed.stride), feed.size);
  return static_cast<std::uint16_t>(frame_bytes == 2 ? v & 0xffff : v & 0xff);
}

std::uint8_t SpiRun::wire_byte(std::size_t i) const {
  const std::uint16_t v = frame(i / frame_bytes);
  // Frames leave high byte first.
  return static_cast<std::uint8_t>(frame_bytes == 2 && i % 2 == 0 ? v >> 8 : v);
}

std::size_t SpiRun::ended_by(Time t) const {
  // Wire byte i has ended once byte i + 1 would start: count the starts of bytes 1 .. bytes().
  const std::size_t starts = clock.count_before(t + 1, bytes() + 1);
  return (starts == 0 ? 0 : starts - 1) / frame_bytes;
}

std::size_t SpiRun::started_by(Time t) const {
  const std::size_t started = clock.count_before(t + 1, bytes());
  return (started + frame_bytes - 1) / frame_bytes;
}

// ---- the controller

Spi::Spi(unsigned index, const Clock &clock, Scheduler &scheduler, Interrupts &irqs)
    : index_(index), clock_(clock), scheduler_(scheduler), irqs_(irqs), id_(scheduler.add(this)) {}

unsigned Spi::rate_hz() const {
  if (cpsr_ < 2) return 0;
  const std::uint64_t divisor = std::uint64_t{cpsr_} * (1 + ((cr0_ & kCr0Scr) >> kCr0ScrLsb));
  return static_cast<unsigned>(kPeripheralClockHz / divisor);
}

const char *Spi::unclocked_format() const {
  if (cpsr_ < 2) return "SSPCPSR holds a prescale below 2 (it takes an even 2-254)";
  if ((cr0_ & kCr0Frf) != 0) return "TI and Microwire frames are not modelled (Motorola SPI only)";
  if (data_bits() != 8 && data_bits() != 16) {
    return "frames of other than 8 or 16 bits are not modelled";
  }
  return nullptr;
}

void Spi::refresh() {
  mode_ = ((cr0_ & kCr0Spo) != 0 ? 2u : 0u) | ((cr0_ & kCr0Sph) != 0 ? 1u : 0u);
  clocks_frames_ = clocks_out() && unclocked_format() == nullptr;
  if (cpsr_ < 2) {
    bit_ns_ = 0;
    byte_ns_ = byte_frac_ = 0;
    rt_timeout_ns_ = 0;
    return;
  }
  const std::uint64_t postdiv = 1 + ((cr0_ & kCr0Scr) >> kCr0ScrLsb);
  bit_ns_ = static_cast<double>(cpsr_) * postdiv * 1e9 / static_cast<double>(kPeripheralClockHz);
  // 8 bits of (prescale * postdiv) clk_peri cycles, counted in ns * kPeripheralClockHz so the
  // division leaves an exact remainder to carry.
  const std::uint64_t scaled = std::uint64_t{8} * cpsr_ * postdiv * 1'000'000'000;
  byte_ns_ = scaled / kPeripheralClockHz;
  byte_frac_ = scaled % kPeripheralClockHz;
  rt_timeout_ns_ = (4 * scaled + kPeripheralClockHz - 1) / kPeripheralClockHz;
}

void Spi::reset(bool hold) {
  held_ = hold;
  cr0_ = cr1_ = cpsr_ = imsc_ = dmacr_ = 0;
  waiting_.clear();
  runs_.clear();
  untold_ = 0;
  received_any_ = false;
  rx_head_ = rx_count_ = 0;
  ror_ = rt_ = false;
  rt_at_ = kNever;
  line_high_ = false;
  carry_ = 0;
  refresh();
  scheduler_.schedule(id_, kNever);
}

std::size_t Spi::tx_level() const {
  const Time now = clock_.now();
  std::size_t n = waiting_.size();
  // Runs go out in order: once one has started whole, so have those before it.
  for (auto it = runs_.rbegin(); it != runs_.rend(); ++it) {
    const std::size_t started = it->started_by(now);
    n += it->frames - started;
    if (started == it->frames || n >= kFifoDepth) break;
  }
  // A feed's frames enter as room is made: the FIFO holds at most its depth.
  return std::min(n, kFifoDepth);
}

bool Spi::rx_dreq() {
  catch_up();
  return (dmacr_ & kDmaRxe) != 0 && rx_count_ != 0;
}

Time Spi::next_change() const {
  const Time now = clock_.now();
  for (const SpiRun &r : runs_) {
    if (r.end() <= now) continue;
    return r.clock.start_of((r.ended_by(now) + 1) * r.frame_bytes);
  }
  return kNever;
}

// ---- frames in and out

void Spi::start_frame(std::uint16_t value) {
  SpiRun r;
  r.frame_bytes = frame_bytes();
  r.frames = 1;
  r.value = static_cast<std::uint16_t>(r.frame_bytes == 2 ? value : value & 0xff);
  r.mode = mode();
  r.bit_ns = bit_ns_;
  r.clock = clock_from(std::max(clock_.now(), last_end_));
  reserve(r.clock, r.frame_bytes);
  runs_.push_back(r);
  ++untold_;
  received_any_ = true;
}

void Spi::add_feed(const SpiRun &run) {
  runs_.push_back(run);
  ++untold_;
  received_any_ = true;
  changed();
}

std::size_t Spi::feed_taken() const {
  if (runs_.empty() || !runs_.back().fed) return 0;
  const SpiRun &f = runs_.back();
  return std::min(f.frames, f.started_by(clock_.now()) + kFifoDepth);
}

std::size_t Spi::cut_feed() {
  if (runs_.empty() || !runs_.back().fed) return 0;
  SpiRun &f = runs_.back();
  const bool was_untold = f.told < f.bytes();
  f.frames = std::min(f.frames, f.started_by(clock_.now()) + kFifoDepth);
  reserve(f.clock, f.bytes());
  // Every byte left may have been told already: the run is then complete for the observers.
  if (was_untold && f.told == f.bytes()) --untold_;
  changed();
  return f.frames;
}

void Spi::receive(std::uint16_t value) {
  if (rx_count_ == kFifoDepth) {
    ror_ = true;
    return;
  }
  rx_[(rx_head_ + rx_count_) % kFifoDepth] = value;
  ++rx_count_;
}

std::uint16_t Spi::pop_received() {
  if (rx_count_ == 0) return 0;
  const std::uint16_t v = rx_[rx_head_];
  rx_head_ = (rx_head_ + 1) % kFifoDepth;
  if (--rx_count_ == 0) {
    // Emptied by reads: the timeout is off until the next frame arrives.
    rt_ = false;
    rt_at_ = kNever;
  }
  return v;
}

void Spi::catch_up() {
  const Time now = clock_.now();
  for (SpiRun &r : runs_) {
    if (r.received == r.frames) continue;
    const std::size_t ended = r.ended_by(now);
    if (ended > r.received) {
      // Only the frames that find room matter one by one; the rest are lost to the overrun.
      const std::size_t room = kFifoDepth - rx_count_;
      const std::size_t take = std::min(ended - r.received, room);
      for (std::size_t k = r.received; k < r.received + take; ++k) {
        // Nothing drives MISO: zeros, or the frame itself looped back.
        receive(loopback() ? r.frame(k) : 0);
      }
      if (ended - r.received > take) ror_ = true;
      r.received = ended;
      // New data resets the timeout, which counts 32 bit times from the last frame's end.
      rt_ = false;
      rt_at_ = r.clock.start_of(ended * r.frame_bytes) + rt_timeout_ns_;
    }
    if (r.received < r.frames) break;
  }
  if (rx_count_ != 0 && rt_at_ <= now) {
    // The controller must have been idle: a frame shifting when the count runs out restarts it
    // as it ends instead.
    Time shifting_from = kNever;
    for (const SpiRun &r : runs_) {
      if (r.end() <= now) continue;
      shifting_from = r.clock.start_of(r.ended_by(now) * r.frame_bytes);
      break;
    }
    if (shifting_from > rt_at_) {
      rt_ = true;
      rt_at_ = kNever;
    }
  }
  prune();
}

void Spi::prune() {
  std::size_t done = 0;
  while (done < runs_.size() && runs_[done].received == runs_[done].frames &&
         runs_[done].told == runs_[done].bytes()) {
    ++done;
  }
  if (done != 0) runs_.erase(runs_.begin(), runs_.begin() + static_cast<std::ptrdiff_t>(done));
}

void Spi::drain_received() {
  for (SpiRun &r : runs_) r.received = r.ended_by(clock_.now());
  prune();
  received_any_ = !runs_.empty();
  rx_head_ = rx_count_ = 0;
  ror_ = rt_ = false;
  rt_at_ = kNever;
  changed();
}

// ---- interrupts and events

std::uint32_t Spi::status() {
  const std::size_t tx = tx_level();
  std::uint32_t sr = 0;
  if (tx == 0) sr |= kSrTfe;
  if (tx < kFifoDepth) sr |= kSrTnf;
  if (rx_count_ != 0) sr |= kSrRne;
  if (rx_count_ == kFifoDepth) sr |= kSrRff;
  if (busy()) sr |= kSrBsy;
  return sr;
}

std::uint32_t Spi::raw_interrupts() {
  std::uint32_t ris = 0;
  if (tx_level() <= kHalfFifo) ris |= kIntTx;
  if (rx_count_ >= kHalfFifo) ris |= kIntRx;
  if (rt_) ris |= kIntRt;
  if (ror_) ris |= kIntRor;
  return ris;
}

void Spi::changed() {
  if (held_) return;
  if (imsc_ == 0 && !line_high_) {
    scheduler_.schedule(id_, kNever);
    return;
  }
  // The line is a pulse to the board's interrupts: raised as SSPINTR rises.
  const std::uint32_t ris = raw_interrupts();
  const bool high = (ris & imsc_) != 0;
  if (high && !line_high_) irqs_.pend(irq_line());
  line_high_ = high;
  // The frames' ends are needed as they happen only while an unmasked interrupt can still rise
  // by them (a raised one falls only by an access, except the timeout, which the next frame
  // ends); otherwise they are worked out when read.
  const std::uint32_t watched = imsc_ & (~ris | kIntRt);
  Time next = kNever;
  if (watched != 0) {
    next = next_change();
    // A timeout already due waits for the frame shifting now to end (next_change).
    if ((watched & kIntRt) != 0 && rx_count_ != 0 && !rt_ && rt_at_ > clock_.now()) {
      next = std::min(next, rt_at_);
    }
  }
  scheduler_.schedule(id_, next);
}

void Spi::on_event(Time) {
  catch_up();
  changed();
}

// ---- the register face

bool Spi::read_reg(std::uint32_t reg, std::uint32_t &value) {
  if (reg >= kPeriphId0 && reg < kPeriphId0 + 16) {
    value = held_ ? 0 : kPeriphId[(reg - kPeriphId0) / 4];
    return true;
  }
  if (reg >= kPcellId0 && reg < kPcellId0 + 16) {
    value = held_ ? 0 : kPcellId[(reg - kPcellId0) / 4];
    return true;
  }
  if (reg > kDmacr || reg == kIcr) return false;  // SSPICR is write-only
  if (held_) {
    value = 0;
    return true;
  }
  catch_up();
  switch (reg) {
    case kCr0:
      value = cr0_;
      break;
    case kCr1:
      value = cr1_;
      break;
    case kDr:
      value = pop_received();
      break;
    case kSr:
      value = status();
      break;
    case kCpsr:
      value = cpsr_;
      break;
    case kImsc:
      value = imsc_;
      break;
    case kRis:
      value = raw_interrupts();
      break;
    case kMis:
      value = raw_interrupts() & imsc_;
      break;
    default:  // kDmacr
      value = dmacr_;
      break;
  }
  changed();
  return true;
}

bool Spi::write_reg(std::uint32_t reg, const RegWrite &w) {
  const bool ids =
      (reg >= kPeriphId0 && reg < kPeriphId0 + 16) || (reg >= kPcellId0 && reg < kPcellId0 + 16);
  if (ids) return true;  // read-only
  if (reg > kDmacr) return false;
  // A FIFO has no value to set, clear or flip bits of.
  if (reg == kDr && w.alias != Alias::Normal) return false;
  if (held_) return true;
  catch_up();
  bool served = true;
  switch (reg) {
    case kCr0: {
      const std::uint32_t v = w.apply(cr0_) & kCr0Bits;
      // Reprogramming the frames while they shift is not modelled.
      if (v != cr0_ && in_flight()) return false;
      // A divider written starts the next frame on a whole ns.
      if ((w.touched() & kCr0Scr) != 0 && !in_flight()) carry_ = 0;
      cr0_ = v;
      refresh();
      break;
    }
    case kCr1:
      served = write_cr1(w.apply(cr1_) & kCr1Bits);
      break;
    case kDr:
      served = write_dr(w.value);
      break;
    case kCpsr: {
      const std::uint32_t v = w.apply(cpsr_) & kCpsrBits;
      if (v != cpsr_ && in_flight()) return false;
      if (!in_flight()) carry_ = 0;
      cpsr_ = v;
      refresh();
      break;
    }
    case kImsc:
      imsc_ = w.apply(imsc_) & kIntBits;
      break;
    case kIcr: {
      const std::uint32_t clear = w.ones();
      if ((clear & kIntRor) != 0) ror_ = false;
      if ((clear & kIntRt) != 0) {
        rt_ = false;
        rt_at_ = kNever;
      }
      break;
    }
    case kDmacr:
      dmacr_ = w.apply(dmacr_) & (kDmaRxe | kDmaTxe);
      break;
    default:  // SSPSR, SSPRIS, SSPMIS: read-only
      break;
  }
  changed();
  return served;
}

bool Spi::write_cr1(std::uint32_t v) {
  // MS can change only while the controller is disabled: a write that keeps it enabled keeps MS.
  if ((cr1_ & kCr1Sse) != 0 && (v & kCr1Sse) != 0) v = (v & ~kCr1Ms) | (cr1_ & kCr1Ms);
  const std::uint32_t changes = v ^ cr1_;
  // Disabling, or switching loopback or role, while frames shift is not modelled.
  if ((changes & (kCr1Sse | kCr1Lbm | kCr1Ms)) != 0 && in_flight()) return false;
  const bool was_clocking = clocks_out();
  const std::uint32_t old = cr1_;
  cr1_ = v;
  if (!was_clocking && clocks_out() && !waiting_.empty()) {
    if (unclocked_format() != nullptr) {
      cr1_ = old;
      return false;
    }
    // Frames written while disabled leave now, back to back.
    for (std::uint16_t f : waiting_) start_frame(f);
    waiting_.clear();
  }
  refresh();
  return true;
}

bool Spi::write_dr(std::uint32_t value) {
  const std::uint16_t v = static_cast<std::uint16_t>(value & 0xffff);
  if (!clocks_out()) {
    // Disabled, or a slave with no master on this board: the frame waits in the FIFO.
    if (waiting_.size() < kFifoDepth) waiting_.push_back(v);
    return true;
  }
  if (unclocked_format() != nullptr) return false;
  // A write to a full FIFO is lost.
  if (tx_level() < kFifoDepth) start_frame(v);
  return true;
}

const char *Spi::reg_name(std::uint32_t reg) const {
  static constexpr std::array<const char *, 10> kNames = {"SSPCR0",  "SSPCR1",  "SSPDR",  "SSPSR",
                                                          "SSPCPSR", "SSPIMSC", "SSPRIS", "SSPMIS",
                                                          "SSPICR",  "SSPDMACR"};
  static constexpr std::array<const char *, 4> kPeriph = {"SSPPERIPHID0", "SSPPERIPHID1",
                                                          "SSPPERIPHID2", "SSPPERIPHID3"};
  static constexpr std::array<const char *, 4> kPcell = {"SSPPCELLID0", "SSPPCELLID1",
                                                         "SSPPCELLID2", "SSPPCELLID3"};
  if (reg <= kDmacr) return kNames[reg / 4];
  if (reg >= kPeriphId0 && reg < kPeriphId0 + 16) return kPeriph[(reg - kPeriphId0) / 4];
  if (reg >= kPcellId0 && reg < kPcellId0 + 16) return kPcell[(reg - kPcellId0) / 4];
  return nullptr;
}

SpiPin spi_pin(unsigned gpio) {
  return SpiPin{(gpio / 8) % 2, static_cast<SpiRole>(gpio % 4)};
}

}  // namespace sim
