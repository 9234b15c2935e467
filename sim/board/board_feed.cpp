// The board's side of frames that reach an SPI controller's bus without a blocking write: a DMA
// channel feeding the data register (paced by the transmit DREQ) and frames written to SSPDR.
// The controller times them; the board tells the observers as time passes them.
#include <algorithm>
#include <string>

#include "board/board.h"

namespace sim {

namespace {

constexpr std::size_t kChunk = 4096;  // wire bytes converted at a time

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
  // So the last bytes are told when they pass, not at some later step.
  call_at(end, [this] { flush_feeds(); });
  return done;
}

std::size_t Board::spi_feed_abort(unsigned controller) {
  flush_feeds();
  return spi_.at(controller).cut_feed();
}

std::size_t Board::spi_feed_taken(unsigned controller) const {
  return spi_.at(controller).feed_taken();
}

void Board::flush_queued_feeds() {
  for (unsigned c = 0; c < kSpiControllers; ++c) {
    if (!spi_[c].untold()) continue;
    spi_[c].tell_started([this, c](const SpiRun &r, std::size_t from, std::size_t upto) {
      report_run(c, r, from, upto);
    });
  }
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
  const bool direct = r.fed && r.feed.size == 1 && r.feed.stride == 1 && r.frame_bytes == 1;
  for (std::size_t done = from; done < upto;) {
    const std::size_t n = std::min(kChunk, upto - done);
    w.first = done;
    w.len = n;
    if (direct) {
      w.data = reinterpret_cast<const std::uint8_t *>(r.feed.src) + done;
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
