// The board's side of frames that reach an SPI controller's bus without a blocking write: a DMA
// channel feeding the data register (paced by the transmit DREQ) and frames written to SSPDR.
// The controller times them; the board tells the observers as time passes them. A feed's
// channel reads each element as it enters the FIFO: every time time moves, the frames that
// entered by then are read into the feed's ring, where they wait until they are told.
#include <algorithm>
#include <string>

#include "board/board.h"

namespace sim {

namespace {

constexpr std::size_t kChunk = 4096;  // wire bytes converted at a time

// When frame k of a feed enters the FIFO: as frame k - 8 starts shifting out; the first eight
// at the feed's start, which has passed once the run is kept.
Time entry_of(const SpiRun &f, std::size_t k) {
  return k < Spi::kFifoDepth ? 0 : f.clock.start_of((k - Spi::kFifoDepth) * f.frame_bytes);
}

// The first frame of a feed the bus still needs: not yet told, or (looped back) not received.
std::size_t first_needed(const SpiRun &f, bool loopback) {
  const std::size_t untold = f.told / f.frame_bytes;
  return loopback ? std::min(untold, f.received) : untold;
}

// Where memory holds the wire bytes [from, upto) of a run, one byte a frame and one after
// another, as the bus sends them; null when they must be converted. What the channel read
// already is what goes out: memory stands for it only while the channel still reads the buffer
// (the firmware keeps it till then) and holds the same bytes.
const std::uint8_t *bytes_in_memory(const SpiRun &r, std::size_t from, std::size_t upto) {
  if (!r.fed || r.feed.size != 1 || r.feed.stride != 1 || r.frame_bytes != 1) return nullptr;
  const auto *src = reinterpret_cast<const std::uint8_t *>(r.feed.src);
  if (from >= r.read) return src;
  if (upto <= r.read) return nullptr;  // a few, all read: converted from the ring
  for (std::size_t k = from; k < r.read; ++k) {
    if (r.ring[k % SpiRun::kFedRing] != src[k]) return nullptr;
  }
  return src;
}

}  // namespace

Time Board::spi_feed(unsigned controller, const SpiFeed &f, const char *call) {
  Spi &spi = spi_for(controller, call);
  spi_check_clocking(controller, call);
  if ((spi.dma_control() & spi_reg::kDmaTxe) == 0) {
    end_run(Panic{std::string(call) + ": SPI" + std::to_string(controller) +
                  "'s transmit DMA request is off (SSPDMACR.TXDMAE clear): the channel would wait "
                  "for ever"});
  }
  flush_feeds();
  if (f.count == 0) return now();
  SpiRun feed;
  feed.fed = true;
  feed.feed = f;
  feed.frame_bytes = spi.data_bits() == 16 ? 2 : 1;
  feed.frames = f.count;
  feed.mode = spi.mode();
  feed.bit_ns = spi.bit_ns();
  // Frames still on the bus go first; these follow them without a gap.
  const Time start = std::max(now(), spi.busy_until());
  feed.clock = spi.clock_from(start);
  const Time end = spi.reserve(feed.clock, feed.bytes());
  // Frame j enters the FIFO as frame j - 8 starts shifting out.
  Time done = now();
  if (feed.frames > Spi::kFifoDepth) {
    done = feed.clock.start_of((feed.frames - 1 - Spi::kFifoDepth) * feed.frame_bytes);
  } else if (start > now()) {
    const Time frame_ns = feed.clock.start_of(feed.frame_bytes) - feed.clock.origin;
    const Time ahead = (Spi::kFifoDepth + 1 - feed.frames) * frame_ns;
    done = std::max(now(), start > ahead ? start - ahead : 0);
  }
  spi.add_feed(feed);
  // The first frames enter the FIFO now.
  read_fed_frames();
  // So the last bytes are told when they pass, not at some later step.
  call_at(end, [this] { flush_feeds(); });
  return done;
}

std::size_t Board::spi_feed_abort(unsigned controller) {
  flush_feeds();
  const std::size_t sent = spi_.at(controller).cut_feed();
  // Those left in the FIFO are all read by now: the channel is done with the buffer.
  read_fed_frames();
  return sent;
}

std::size_t Board::spi_feed_taken(unsigned controller) const {
  return spi_.at(controller).feed_taken();
}

void Board::read_fed_frames() {
  Time next = kNever;
  for (unsigned c = 0; c < kSpiControllers; ++c) {
    Spi &spi = spi_[c];
    SpiRun *f = spi.latest_feed();
    if (f == nullptr || f->read == f->frames) continue;
    if (entry_of(*f, f->read) <= now()) {
      const std::size_t upto = spi.feed_taken();
      // The ring keeps every frame from the first the bus still needs up to the last taken.
      if (upto - first_needed(*f, spi.loopback()) > SpiRun::kFedRing) {
        // Bytes that went out since the last step would leave it before they are told: they are
        // told now, as a step tells them (and what was looped back is received). The frames
        // still needed are then those in the FIFO and the shifter.
        flush_feeds();
        tell_feed(c);
        f = spi.latest_feed();
        if (f == nullptr) continue;
      }
      for (std::size_t k = std::max(f->read, first_needed(*f, spi.loopback())); k < upto; ++k) {
        f->ring[k % SpiRun::kFedRing] = f->fetch(k);
      }
      f->read = std::max(f->read, upto);
    }
    if (f->read < f->frames) next = std::min(next, entry_of(*f, f->read));
  }
  feed_read_at_ = next;
}

void Board::flush_queued_feeds() {
  for (unsigned c = 0; c < kSpiControllers; ++c) {
    if (spi_[c].untold()) tell_feed(c);
  }
}

void Board::tell_feed(unsigned controller) {
  spi_[controller].tell_started(
      [this, controller](const SpiRun &r, std::size_t from, std::size_t upto) {
        report_run(controller, r, from, upto);
      });
}

void Board::report_run(unsigned controller, const SpiRun &r, std::size_t from, std::size_t upto) {
  spi_[controller].count_sent(upto - from);
  if (wanted_[static_cast<std::size_t>(Kind::Spi)] == 0) return;
  SpiWrite w;
  w.clock = r.clock;
  w.bit_ns = r.bit_ns;
  w.controller = controller;
  w.mode = r.mode;
  const SpiWires &wires = spi_wires(controller);
  w.sck_pin = wires.sck;
  w.mosi_pin = wires.mosi;
  const std::uint8_t *direct = bytes_in_memory(r, from, upto);
  for (std::size_t done = from; done < upto;) {
    const std::size_t n = std::min(kChunk, upto - done);
    w.first = done;
    w.len = n;
    if (direct != nullptr) {
      w.data = direct + done;
    } else {
      frames_.resize(kChunk);
      for (std::size_t i = 0; i < n; ++i) frames_[i] = r.wire_byte(done + i);
      w.data = frames_.data();
    }
    notify_spi(w);
    done += n;
  }
}

}  // namespace sim
