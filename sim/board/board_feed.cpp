// The board's side of DMA into an SPI data register: the frames' timing on the bus, and their
// report to the observers as time passes them.
#include <algorithm>
#include <cstring>
#include <string>

#include "board/board.h"

namespace sim {

namespace {

// The transmit FIFO's depth; one more frame sits in the shifter.
constexpr std::size_t kFifoFrames = 8;
constexpr std::size_t kChunk = 4096;  // wire bytes converted at a time

std::uint32_t element(const Board::SpiFeed &f, std::size_t i) {
  std::uint32_t v = 0;
  std::memcpy(&v, reinterpret_cast<const void *>(f.src + i * f.stride), f.size);
  return v;
}

}  // namespace

bool Board::feeding(unsigned controller) const {
  const std::deque<Feed> &q = feeds_[controller];
  return !q.empty() && now() < q.back().end;
}

void Board::check_not_fed(unsigned controller, const char *call) const {
  if (!feeding(controller)) return;
  throw Panic{std::string(call) + ": SPI" + std::to_string(controller) +
              " is still sending frames DMA fed it (not modelled: wait until spi_is_busy is "
              "false)"};
}

Time Board::spi_feed(unsigned controller, const SpiFeed &f, const char *call) {
  Spi &spi = spi_for(controller, call);
  if (!spi.initialised()) {
    throw Panic{std::string(call) + ": SPI" + std::to_string(controller) + " used before spi_init"};
  }
  flush_feeds();
  if (f.count == 0) return now();
  Feed feed;
  feed.src = f;
  feed.frame_bytes = spi.data_bits() == 16 ? 2 : 1;
  feed.frames = f.count;
  feed.mode = spi.mode();
  feed.bit_ns = spi.bit_ns();
  // Frames still on the bus go first; these follow them without a gap.
  const Time start = std::max(now(), spi.busy_until());
  feed.clock = spi.clock_from(start);
  const std::size_t bytes = feed.frames * feed.frame_bytes;
  feed.end = spi.reserve(feed.clock, bytes);
  // Frame j enters the FIFO as frame j - 8 starts shifting out.
  Time done = now();
  if (feed.frames > kFifoFrames) {
    done = feed.clock.start_of((feed.frames - 1 - kFifoFrames) * feed.frame_bytes);
  } else if (start > now()) {
    const Time frame_ns = feed.clock.start_of(feed.frame_bytes) - feed.clock.origin;
    const Time ahead = (kFifoFrames + 1 - feed.frames) * frame_ns;
    done = std::max(now(), start > ahead ? start - ahead : 0);
  }
  feeds_[controller].push_back(feed);
  // So the last bytes are told when they pass, not at some later step.
  call_at(feed.end, [this] { flush_feeds(); });
  return done;
}

std::size_t Board::spi_feed_abort(unsigned controller) {
  flush_feeds();
  std::deque<Feed> &q = feeds_.at(controller);
  if (q.empty()) return 0;
  Feed &f = q.back();
  const std::size_t started_bytes = f.clock.count_before(now() + 1, f.frames * f.frame_bytes);
  const std::size_t started = (started_bytes + f.frame_bytes - 1) / f.frame_bytes;
  f.frames = std::min(f.frames, started + kFifoFrames);
  f.end = spi_[controller].reserve(f.clock, f.frames * f.frame_bytes);
  return f.frames;
}

std::size_t Board::spi_feed_taken(unsigned controller) const {
  const std::deque<Feed> &q = feeds_.at(controller);
  if (q.empty()) return 0;
  const Feed &f = q.back();
  const std::size_t started_bytes = f.clock.count_before(now() + 1, f.frames * f.frame_bytes);
  const std::size_t started = (started_bytes + f.frame_bytes - 1) / f.frame_bytes;
  return std::min(f.frames, started + kFifoFrames);
}

void Board::flush_queued_feeds() {
  for (unsigned c = 0; c < kSpiControllers; ++c) {
    std::deque<Feed> &q = feeds_[c];
    while (!q.empty()) {
      Feed &f = q.front();
      const std::size_t total = f.frames * f.frame_bytes;
      const std::size_t upto = f.clock.count_before(now(), total);
      if (upto > f.reported) report_feed(c, f, upto);
      if (f.reported < total) break;
      q.pop_front();
    }
  }
}

void Board::report_feed(unsigned controller, Feed &f, std::size_t upto) {
  spi_[controller].count_sent(upto - f.reported);
  if (wanted_[static_cast<std::size_t>(Kind::Spi)] == 0) {
    f.reported = upto;
    return;
  }
  SpiWrite w;
  w.clock = f.clock;
  w.bit_ns = f.bit_ns;
  w.controller = controller;
  w.mode = f.mode;
  const SpiWires &wires = spi_wires(controller);
  w.sck_pin = wires.sck;
  w.mosi_pin = wires.mosi;
  const bool direct = f.src.size == 1 && f.src.stride == 1 && f.frame_bytes == 1;
  while (f.reported < upto) {
    const std::size_t n = std::min(kChunk, upto - f.reported);
    w.first = f.reported;
    w.len = n;
    if (direct) {
      w.data = reinterpret_cast<const std::uint8_t *>(f.src.src) + f.reported;
    } else {
      frames_.resize(kChunk);
      for (std::size_t i = 0; i < n; ++i) {
        const std::size_t byte = f.reported + i;
        const std::uint32_t v = element(f.src, byte / f.frame_bytes);
        // Frames leave high byte first.
        frames_[i] = f.frame_bytes == 2 && byte % 2 == 0 ? static_cast<std::uint8_t>(v >> 8)
                                                         : static_cast<std::uint8_t>(v);
      }
      w.data = frames_.data();
    }
    notify_spi(w);
    f.reported += n;
  }
}

}  // namespace sim
