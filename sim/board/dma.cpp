#include "board/dma.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "board/irq.h"
#include "board/run_end.h"

namespace sim {

namespace {

using namespace dma_ctrl;

constexpr std::uint32_t kChannelBits = (1u << Dma::kChannels) - 1;
constexpr std::uint32_t kChainMask = 0xfu << kChainToLsb;
// What a running channel's CTRL may have changed under it: what it does at its completion, and
// its enable, which pauses and resumes it.
constexpr std::uint32_t kChangeableWhileBusy =
    kEnable | kHighPriority | kChainMask | kIrqQuiet | kSniff;

std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(v));
  return buf;
}

std::string channel_name(unsigned ch) {
  return "DMA channel " + std::to_string(ch);
}

unsigned size_code(std::uint32_t ctrl) {
  return (ctrl >> kSizeLsb) & 3u;
}

unsigned size_bytes(std::uint32_t ctrl) {
  return 1u << size_code(ctrl);
}

unsigned treq_of(std::uint32_t ctrl) {
  return (ctrl >> kTreqLsb) & 0x3fu;
}

// One side's addresses: each transfer moves it by step, and within a ring only its low bits
// (mask) change.
struct Walk {
  std::uint64_t base;
  std::int64_t step;
  std::uint64_t mask;  // 0: no ring

  std::uint64_t at(std::uint64_t i) const {
    const std::uint64_t a = base + i * static_cast<std::uint64_t>(step);
    return mask != 0 ? (base & ~mask) | (a & mask) : a;
  }
  // The bytes n transfers of `size` bytes touch, from lo.
  void span(std::uint64_t n, unsigned size, std::uint64_t &lo, std::uint64_t &bytes) const {
    if (mask != 0) {
      // A ring's period divides its size: its first mask + 1 transfers visit every address.
      std::uint64_t low = ~std::uint64_t{0}, high = 0;
      for (std::uint64_t i = 0; i < std::min<std::uint64_t>(n, mask + 1); ++i) {
        low = std::min(low, at(i));
        high = std::max(high, at(i) + size);
      }
      lo = low;
      bytes = high - low;
      return;
    }
    const std::uint64_t reach = (n - 1) * static_cast<std::uint64_t>(step < 0 ? -step : step);
    lo = step < 0 ? base - reach : base;
    bytes = reach + size;
  }
};

// The address step a side's two CTRL bits give (RP2350): none, +size, -size or +2 * size.
std::int64_t step_of(std::uint32_t ctrl, std::uint32_t incr, std::uint32_t rev, unsigned size) {
  const bool i = (ctrl & incr) != 0;
  const bool r = (ctrl & rev) != 0;
  if (i) return r ? -static_cast<std::int64_t>(size) : size;
  return r ? 2 * static_cast<std::int64_t>(size) : 0;
}

Walk read_walk(const Dma::Channel &c) {
  const unsigned ring = (c.ctrl >> kRingSizeLsb) & 0xfu;
  const bool on_read = ring != 0 && (c.ctrl & kRingSel) == 0;
  return Walk{c.read, step_of(c.ctrl, kIncrRead, kIncrReadRev, size_bytes(c.ctrl)),
              on_read ? (std::uint64_t{1} << ring) - 1 : 0};
}

Walk write_walk(const Dma::Channel &c) {
  const unsigned ring = (c.ctrl >> kRingSizeLsb) & 0xfu;
  const bool on_write = ring != 0 && (c.ctrl & kRingSel) != 0;
  return Walk{c.write, step_of(c.ctrl, kIncrWrite, kIncrWriteRev, size_bytes(c.ctrl)),
              on_write ? (std::uint64_t{1} << ring) - 1 : 0};
}

// Which of the four registers each slot of a channel's window is, layout by layout; the last
// slot of each layout is its trigger.
enum class Slot { Read, Write, Count, Ctrl };
constexpr Slot kLayout[4][4] = {
    {Slot::Read, Slot::Write, Slot::Count, Slot::Ctrl},
    {Slot::Ctrl, Slot::Read, Slot::Write, Slot::Count},
    {Slot::Ctrl, Slot::Count, Slot::Read, Slot::Write},
    {Slot::Ctrl, Slot::Write, Slot::Count, Slot::Read},
};

// The SDK's register names, by offset / 4; empty where the block has none.
const std::vector<std::string> &register_names() {
  static const std::vector<std::string> names = [] {
    using namespace dma_reg;
    std::vector<std::string> n(0x1000 / 4);
    const char *slots[16] = {
        "READ_ADDR", "WRITE_ADDR",      "TRANS_COUNT",     "CTRL_TRIG",
        "AL1_CTRL",  "AL1_READ_ADDR",   "AL1_WRITE_ADDR",  "AL1_TRANS_COUNT_TRIG",
        "AL2_CTRL",  "AL2_TRANS_COUNT", "AL2_READ_ADDR",   "AL2_WRITE_ADDR_TRIG",
        "AL3_CTRL",  "AL3_WRITE_ADDR",  "AL3_TRANS_COUNT", "AL3_READ_ADDR_TRIG"};
    for (unsigned ch = 0; ch < Dma::kChannels; ++ch) {
      const std::string prefix = "CH" + std::to_string(ch) + "_";
      for (unsigned s = 0; s < 16; ++s) n[(channel(ch, 0) >> 2) + s] = prefix + slots[s];
      n[(kDbgCtdreq0 + ch * kChannelStride) >> 2] = prefix + "DBG_CTDREQ";
      n[(kDbgTcr0 + ch * kChannelStride) >> 2] = prefix + "DBG_TCR";
      n[(kSeccfgCh0 >> 2) + ch] = "SECCFG_" + prefix.substr(0, prefix.size() - 1);
    }
    n[kIntr >> 2] = "INTR";
    for (unsigned i = 0; i < Dma::kIrqLines; ++i) {
      n[inte(i) >> 2] = "INTE" + std::to_string(i);
      n[intf(i) >> 2] = "INTF" + std::to_string(i);
      n[ints(i) >> 2] = "INTS" + std::to_string(i);
      n[(kTimer0 >> 2) + i] = "TIMER" + std::to_string(i);
      n[(kSeccfgCh0 >> 2) + Dma::kChannels + i] = "SECCFG_IRQ" + std::to_string(i);
    }
    n[(kSeccfgCh0 >> 2) + Dma::kChannels + Dma::kIrqLines] = "SECCFG_MISC";
    n[kMultiChanTrigger >> 2] = "MULTI_CHAN_TRIGGER";
    n[kSniffCtrl >> 2] = "SNIFF_CTRL";
    n[kSniffData >> 2] = "SNIFF_DATA";
    n[kFifoLevels >> 2] = "FIFO_LEVELS";
    n[kChanAbort >> 2] = "CHAN_ABORT";
    n[kNChannels >> 2] = "N_CHANNELS";
    n[kMpuCtrl >> 2] = "MPU_CTRL";
    for (unsigned r = 0; r < 8; ++r) {
      n[(kMpuCtrl >> 2) + 1 + 2 * r] = "MPU_BAR" + std::to_string(r);
      n[(kMpuCtrl >> 2) + 2 + 2 * r] = "MPU_LAR" + std::to_string(r);
    }
    return n;
  }();
  return names;
}

}  // namespace

Dma::Dma(DmaBus &bus, Scheduler &scheduler)
    : bus_(bus), scheduler_(scheduler), id_(scheduler.add(this)) {}

// ---- the register face

const char *Dma::reg_name(std::uint32_t reg) const {
  const std::string &n = register_names().at(reg >> 2);
  return n.empty() ? nullptr : n.c_str();
}

namespace {

// Names the cause of what an access starts for its length.
class Cause {
 public:
  Cause(const char *&slot, const char *call) : slot_(slot), was_(slot) { slot_ = call; }
  ~Cause() { slot_ = was_; }
  Cause(const Cause &) = delete;
  Cause &operator=(const Cause &) = delete;

 private:
  const char *&slot_;
  const char *was_;
};

}  // namespace

std::uint32_t Dma::read(std::uint32_t offset, const char *call) {
  const Cause cause(call_, call);
  return read(offset);
}

void Dma::write(std::uint32_t offset, std::uint32_t value, const char *call) {
  const Cause cause(call_, call);
  write(offset, value);
}

void Dma::write_read_addr(unsigned ch, std::uint64_t addr, bool trigger, const char *call) {
  const Cause cause(call_, call);
  access_reg_ = dma_reg::channel(ch, trigger ? dma_reg::kAl3ReadAddrTrig : dma_reg::kReadAddr);
  access_write_ = true;
  catch_up();
  write_field(ch, Field::Read, addr, trigger);
}

void Dma::write_write_addr(unsigned ch, std::uint64_t addr, bool trigger, const char *call) {
  const Cause cause(call_, call);
  access_reg_ = dma_reg::channel(ch, trigger ? dma_reg::kAl2WriteAddrTrig : dma_reg::kWriteAddr);
  access_write_ = true;
  catch_up();
  write_field(ch, Field::Write, addr, trigger);
}

bool Dma::read_reg(std::uint32_t reg, std::uint32_t &value) {
  using namespace dma_reg;
  access_reg_ = reg;
  access_write_ = false;
  catch_up();
  if (reg < kChannelsEnd) {
    const unsigned ch = reg / kChannelStride;
    const unsigned slot = (reg % kChannelStride) / 4;
    const Channel &c = ch_[ch];
    switch (kLayout[slot / 4][slot % 4]) {
      case Slot::Read:
        value = static_cast<std::uint32_t>(read_walk(c).at(made(c)));
        break;
      case Slot::Write:
        value = c.spi >= 0 ? static_cast<std::uint32_t>(c.write)
                           : static_cast<std::uint32_t>(write_walk(c).at(made(c)));
        break;
      case Slot::Count: {
        const std::uint32_t left = c.mode == dma_count::kEndless ? c.count : c.count - made(c);
        value = (c.reload & ~dma_count::kCountMask) | left;
        break;
      }
      case Slot::Ctrl:
        value = c.ctrl | (c.busy ? kBusy : 0);
        break;
    }
    return true;
  }
  for (unsigned irq = 0; irq < kIrqLines; ++irq) {
    if (reg == inte(irq)) {
      value = inte_[irq];
      return true;
    }
    if (reg == intf(irq)) {
      value = intf_[irq];
      return true;
    }
    if (reg == ints(irq)) {
      value = status(irq);
      return true;
    }
  }
  if (reg >= kDbgCtdreq0 && reg < kDbgCtdreq0 + kChannels * kChannelStride &&
      reg % kChannelStride == kDbgTcr0 % kChannelStride) {
    value = ch_[(reg - kDbgCtdreq0) / kChannelStride].reload;
    return true;
  }
  switch (reg) {
    case kIntr:
      value = intr_;
      return true;
    case kMultiChanTrigger:  // self-clearing
    case kChanAbort:         // an abort is over as soon as it is asked for
      value = 0;
      return true;
    case kNChannels:
      value = kChannels;
      return true;
    default:
      return false;
  }
}

bool Dma::write_reg(std::uint32_t reg, const RegWrite &w) {
  using namespace dma_reg;
  access_reg_ = reg;
  access_write_ = true;
  catch_up();
  if (reg < kChannelsEnd) {
    const unsigned ch = reg / kChannelStride;
    const unsigned slot = (reg % kChannelStride) / 4;
    const Channel &c = ch_[ch];
    const Slot s = kLayout[slot / 4][slot % 4];
    const Field f = static_cast<Field>(static_cast<int>(s));
    std::uint32_t old = 0;
    switch (s) {
      case Slot::Read:
        old = static_cast<std::uint32_t>(c.read);
        break;
      case Slot::Write:
        old = static_cast<std::uint32_t>(c.write);
        break;
      case Slot::Count:
        old = c.reload;
        break;
      case Slot::Ctrl:
        old = c.ctrl;
        break;
    }
    write_field(ch, f, w.apply(old), slot % 4 == 3);
    return true;
  }
  const Lines before = all_ints();
  for (unsigned irq = 0; irq < kIrqLines; ++irq) {
    if (reg == inte(irq)) {
      inte_[irq] = w.apply(inte_[irq]) & kChannelBits;
      update_lines(before, 0);
      return true;
    }
    if (reg == intf(irq)) {
      intf_[irq] = w.apply(intf_[irq]) & kChannelBits;
      update_lines(before, 0);
      return true;
    }
    if (reg == ints(irq)) {
      // Clears the raw flags written as 1, whichever line is acknowledged.
      intr_ &= ~w.ones();
      return true;
    }
  }
  if (reg >= kDbgCtdreq0 && reg < kDbgCtdreq0 + kChannels * kChannelStride &&
      reg % kChannelStride == kDbgTcr0 % kChannelStride) {
    return true;  // read-only
  }
  switch (reg) {
    case kIntr:
      intr_ &= ~w.ones();
      return true;
    case kMultiChanTrigger:
      for (unsigned ch = 0; ch < kChannels; ++ch) {
        if (w.ones() >> ch & 1u) trigger(ch);
      }
      return true;
    case kChanAbort:
      for (unsigned ch = 0; ch < kChannels; ++ch) {
        if (w.ones() >> ch & 1u) abort(ch);
      }
      return true;
    case kNChannels:
      return true;  // read-only
    default:
      return false;
  }
}

// ---- messages

std::string Dma::context() const {
  if (call_ != nullptr) return call_;
  const char *reg = reg_name(access_reg_);
  return std::string("DMA ") + (reg != nullptr ? reg : hex(access_reg_)) +
         (access_write_ ? " write" : " read");
}

void Dma::refuse(unsigned ch, const std::string &what) const {
  end_run(Panic{context() + ": " + channel_name(ch) + " " + what});
}

void Dma::not_modelled(unsigned ch, const std::string &what) const {
  end_run(Panic{context() + ": " + channel_name(ch) + ": " + what + " is not modelled"});
}

// ---- channels

bool Dma::busy(unsigned ch) const {
  const Channel &c = ch_.at(ch);
  return c.busy && (c.paused || c.mode == dma_count::kEndless || bus_.now() < c.done);
}

Time Dma::busy_until(unsigned ch) const {
  const Channel &c = ch_.at(ch);
  if (!c.busy) return 0;
  if (c.paused || c.mode == dma_count::kEndless) return kNever;
  return c.done;
}

void Dma::write_field(unsigned ch, Field f, std::uint64_t value, bool trig) {
  Channel &c = ch_[ch];
  const auto check_idle = [&] {
    if (c.busy) refuse(ch, "is busy (reprogramming a running channel is not modelled)");
  };
  switch (f) {
    case Field::Read:
      check_idle();
      c.read = value;
      break;
    case Field::Write:
      check_idle();
      c.write = value;
      break;
    case Field::Count:
      // Only the reload value: a running channel's counter goes on.
      c.reload = static_cast<std::uint32_t>(value);
      break;
    case Field::Ctrl:
      write_ctrl(ch, static_cast<std::uint32_t>(value));
      break;
  }
  if (!trig) return;
  if (value != 0) {
    trigger(ch);
  } else if (c.ctrl & kIrqQuiet) {
    // A null trigger starts nothing; it marks the end of a quiet channel's chain of blocks.
    raise_flags(1u << ch);
  }
}

void Dma::write_ctrl(unsigned ch, std::uint32_t ctrl) {
  Channel &c = ch_[ch];
  ctrl &= kWritable;
  if (!c.busy) {
    c.ctrl = ctrl;
    return;
  }
  if ((c.ctrl ^ ctrl) & ~kChangeableWhileBusy) {
    refuse(ch, "is busy (reprogramming a running channel is not modelled)");
  }
  const bool was_enabled = (c.ctrl & kEnable) != 0;
  const bool enabled = (ctrl & kEnable) != 0;
  if (was_enabled && !enabled && !c.paused) {
    // Paused: BUSY stays high and the transfers wait for EN.
    stop(ch);
    c.paused = true;
    c.ctrl = ctrl;
    reschedule();
  } else if (!was_enabled && enabled && c.paused) {
    c.ctrl = ctrl;
    c.paused = false;
    run(ch);
  } else {
    c.ctrl = ctrl;
  }
}

void Dma::trigger(unsigned ch) {
  Channel &c = ch_[ch];
  // A disabled channel ignores triggers, and so does a running one.
  if ((c.ctrl & kEnable) == 0 || c.busy) return;
  const unsigned mode = c.reload >> dma_count::kModeLsb;
  if (mode != dma_count::kNormal && mode != dma_count::kTriggerSelf &&
      mode != dma_count::kEndless) {
    not_modelled(ch, "transfer count mode " + std::to_string(mode) + " (reserved)");
  }
  c.mode = mode;
  c.count = c.reload & dma_count::kCountMask;
  run(ch);
}

void Dma::run(unsigned ch) {
  Channel &c = ch_[ch];
  const std::uint32_t ctrl = c.ctrl;
  if (size_code(ctrl) == 3) not_modelled(ch, "transfer size 3");
  const unsigned size = size_bytes(ctrl);
  const unsigned treq = treq_of(ctrl);
  if (treq >= kTreqTimer0 && treq < kDreqForce) {
    not_modelled(ch, "pacing by DMA timer " + std::to_string(treq - kTreqTimer0));
  }
  const Walk rw = read_walk(c);
  const Walk ww = write_walk(c);
  const bool endless = c.mode == dma_count::kEndless;
  const Time now = bus_.now();
  const int spi = bus_.spi_data_register(c.write);
  if (spi >= 0) {
    const unsigned k = static_cast<unsigned>(spi);
    const std::string name = "SPI" + std::to_string(k);
    if (treq == kDreqForce) {
      refuse(ch, "writes " + name +
                     "'s data register unpaced (DREQ_FORCE): its FIFO would overflow; pace it "
                     "with spi_get_dreq(spi" +
                     std::to_string(k) + ", true)");
    }
    if (treq != kDreqSpi0Tx + 2 * k) {
      not_modelled(ch, "pacing " + name + " by DREQ " + std::to_string(treq));
    }
    if (ww.step != 0)
      not_modelled(ch, "a write address stepping past " + name + "'s data register");
    if (rw.step < 0) not_modelled(ch, "a decrementing read address into " + name);
    if (rw.mask != 0 && rw.step != 0) not_modelled(ch, "an address ring feeding " + name);
    if (ctrl & kBswap) not_modelled(ch, "byte swapping into " + name);
    if (endless && rw.step != 0) {
      not_modelled(ch, "an endless transfer into " + name + " from a read address that runs on");
    }
    for (unsigned other = 0; other < kChannels; ++other) {
      if (other != ch && ch_[other].busy && ch_[other].spi == spi) {
        not_modelled(ch, "feeding " + name + " while " + channel_name(other) + " feeds it");
      }
    }
    const std::size_t frames = endless ? kEndlessPart : c.count;
    void *src = nullptr;
    if (frames != 0) {
      std::uint64_t lo = 0, bytes = 0;
      rw.span(frames, size, lo, bytes);
      src = bus_.memory(lo, bytes);
      if (src == nullptr) {
        refuse(ch, c.read == 0 ? "reads from a null address"
                               : "reads from " + hex(c.read) + ", where there is no memory");
      }
    }
    c.done = bus_.spi_feed(k, reinterpret_cast<std::uintptr_t>(src),
                           static_cast<std::size_t>(rw.step), size, frames, context().c_str());
    c.spi = spi;
  } else {
    if (treq != kDreqForce) not_modelled(ch, "memory pacing by DREQ " + std::to_string(treq));
    if (endless) not_modelled(ch, "an endless memory copy");
    if (c.count != 0) {
      std::uint64_t lo = 0, bytes = 0;
      rw.span(c.count, size, lo, bytes);
      c.read_base = lo;
      c.read_host = static_cast<std::uint8_t *>(bus_.memory(lo, bytes));
      if (c.read_host == nullptr) {
        refuse(ch, c.read == 0 ? "reads from a null address"
                               : "reads from " + hex(c.read) + ", where there is no memory");
      }
      ww.span(c.count, size, lo, bytes);
      c.write_base = lo;
      c.write_host = static_cast<std::uint8_t *>(bus_.memory(lo, bytes));
      if (c.write_host == nullptr) {
        refuse(ch, c.write == 0 ? "writes to a null address"
                                : "writes to " + hex(c.write) + ", where there is no memory");
      }
    }
    // 20/3 ns per transfer, rounded up to the ns.
    c.done = now + (std::uint64_t{c.count} * 20 + 2) / 3;
    c.spi = -1;
  }
  c.started = now;
  c.busy = true;
  busy_mask_ |= 1u << ch;
  if (!endless && c.done <= now) {
    complete(ch);
  } else {
    reschedule();
  }
}

std::uint32_t Dma::made(const Channel &c) const {
  if (!c.busy || c.paused) return 0;
  if (c.spi >= 0) {
    const std::size_t taken = bus_.spi_feed_taken(static_cast<unsigned>(c.spi));
    return static_cast<std::uint32_t>(std::min<std::size_t>(taken, c.count));
  }
  const Time now = bus_.now();
  if (now >= c.done) return c.count;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>((now - c.started) * 3 / 20, c.count));
}

void Dma::copy(Channel &c, std::uint32_t transfers) {
  const unsigned size = size_bytes(c.ctrl);
  const Walk rw = read_walk(c);
  const Walk ww = write_walk(c);
  const bool swap = (c.ctrl & kBswap) != 0;
  for (std::uint32_t i = 0; i < transfers; ++i) {
    std::uint8_t v[4];
    std::memcpy(v, c.read_host + (rw.at(i) - c.read_base), size);
    if (swap) std::reverse(v, v + size);
    std::memcpy(c.write_host + (ww.at(i) - c.write_base), v, size);
  }
  // The registers end where the transfers left them, as on the chip.
  c.read = rw.at(transfers);
  c.write = ww.at(transfers);
  c.count -= transfers;
}

void Dma::stop(unsigned ch) {
  Channel &c = ch_[ch];
  if (!c.busy || c.paused) return;
  if (c.spi >= 0) {
    const std::size_t sent = bus_.spi_feed_abort(static_cast<unsigned>(c.spi));
    c.read = read_walk(c).at(sent);
    if (c.mode != dma_count::kEndless) c.count -= static_cast<std::uint32_t>(sent);
  } else {
    copy(c, made(c));
  }
}

void Dma::complete(unsigned ch) {
  Channel &c = ch_[ch];
  if (c.spi < 0) {
    copy(c, c.count);
  } else {
    c.read = read_walk(c).at(c.count);
    c.count = 0;
  }
  c.busy = false;
  busy_mask_ &= ~(1u << ch);
  if ((c.ctrl & kIrqQuiet) == 0) raise_flags(1u << ch);
  // Channels that start each other with nothing to transfer would do so for ever at one instant.
  struct Depth {
    unsigned &n;
    explicit Depth(unsigned &d) : n(d) { ++n; }
    ~Depth() { --n; }
  } depth(depth_);
  if (depth_ > 4 * kChannels) {
    not_modelled(ch, "channels starting each other for ever without a transfer");
  }
  const Cause cause(call_, "DMA chain");
  const unsigned chain = (c.ctrl >> kChainToLsb) & 0xfu;
  if (chain != ch) trigger(chain);
  if (c.mode == dma_count::kTriggerSelf) trigger(ch);
  reschedule();
}

void Dma::abort(unsigned ch) {
  Channel &c = ch_[ch];
  if (c.busy) {
    stop(ch);
    c.busy = false;
    c.paused = false;
    busy_mask_ &= ~(1u << ch);
    reschedule();
  }
  // The counter is cleared; no completion flag is raised and nothing is chained.
  c.count = 0;
}

// ---- time

void Dma::catch_up() {
  const Time now = bus_.now();
  if (scheduler_.scheduled(id_) <= now) on_event(now);
}

void Dma::reschedule() {
  Time next = kNever;
  for (const Channel &c : ch_) {
    if (c.busy && !c.paused) next = std::min(next, c.done);
  }
  scheduler_.schedule(id_, next);
}

void Dma::on_event(Time now) {
  for (;;) {
    unsigned due = kChannels;
    for (unsigned ch = 0; ch < kChannels; ++ch) {
      const Channel &c = ch_[ch];
      if (c.busy && !c.paused && c.done <= now && (due == kChannels || c.done < ch_[due].done)) {
        due = ch;
      }
    }
    if (due == kChannels) break;
    Channel &c = ch_[due];
    if (c.mode == dma_count::kEndless) {
      // The last frame of this part is in the FIFO: the next part follows it.
      c.started = now;
      c.done =
          bus_.spi_feed(static_cast<unsigned>(c.spi),
                        reinterpret_cast<std::uintptr_t>(bus_.memory(c.read, size_bytes(c.ctrl))),
                        0, size_bytes(c.ctrl), kEndlessPart, "DMA endless transfer");
      if (c.done <= now) c.done = now + 1;
    } else {
      complete(due);
    }
  }
  reschedule();
}

// ---- interrupts

Dma::Lines Dma::all_ints() const {
  Lines l{};
  for (unsigned irq = 0; irq < kIrqLines; ++irq) l[irq] = status(irq);
  return l;
}

void Dma::raise_flags(std::uint32_t channels) {
  const Lines before = all_ints();
  intr_ |= channels;
  update_lines(before, channels);
}

void Dma::update_lines(const Lines &before, std::uint32_t fresh) {
  // The board's lines are pulses: a line is raised for each flag newly raised that it shows (a
  // channel completing again counts), and when it starts to show flags raised before.
  for (unsigned irq = 0; irq < kIrqLines; ++irq) {
    const std::uint32_t now = status(irq);
    if (((now & ~before[irq]) | (fresh & now)) == 0) continue;
    bus_.raise_irq(irq::kDma0 + irq);
    if (on_irq_) on_irq_(irq);
  }
}

}  // namespace sim
