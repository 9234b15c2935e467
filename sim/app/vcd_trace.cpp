/*
 * Turns pin levels and SPI bytes into the text of a value-change dump. Pin changes go straight to
 * emit(), while a byte is first split into timed edges queued in pending_, which advance()
 * releases as simulated time passes. emit() compares each change with value_, so repeats vanish,
 * and until the first change after from_ it just updates the starting values. Text gathers in
 * buffer_ for write_out(). The trace ends through cut() or finish(), after which events are
 * ignored.
 */
#include "vcd_trace.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "board/wiring.h"

namespace lcdsim {

namespace {

constexpr std::uint8_t kSck = 0;
constexpr std::uint8_t kMosi = 1;
constexpr std::size_t kFirstKey = VcdTrace::kFirstKeyWire;

// The key wires are named after the keys, in the keys' order.
constexpr bool key_wires_name_the_keys() {
  for (std::size_t k = 0; k < sim::wiring::kKeys.size(); ++k) {
    const std::string_view wire = VcdTrace::kWireNames[kFirstKey + k];
    if (wire.substr(0, 4) != "KEY_" || wire.substr(4) != sim::wiring::kKeys[k].name) return false;
  }
  return true;
}
static_assert(key_wires_name_the_keys(), "a key wire is not KEY_ and its key's name");
constexpr std::size_t kBufferLimit = 1 << 16;

// Letters only: '#' and '$' are legal identifiers too but trip simple readers.
char wire_id(std::size_t wire) {
  // The 18 wires take 'a' to 'r'; past 26 the identifiers would no longer be lower-case letters.
  return static_cast<char>('a' + wire);
}

}  // namespace

VcdTrace::VcdTrace(std::ostream &out, const PinLevels &initial, sim::Time until, sim::Time from)
    : out_(&out), until_(until), from_(std::min(from, until)) {
  init(initial);
}

VcdTrace::VcdTrace(const std::string &path, const PinLevels &initial, sim::Time until,
                   sim::Time from, std::function<bool()> stop)
    : file_(std::make_unique<hostio::AtomicFile>(path, hostio::Sync::none, hostio::Target::named,
                                                 stop)),
      stop_(std::move(stop)),
      until_(until),
      from_(std::min(from, until)) {
  // An interrupted open is not an error here: interrupted() reports it separately.
  if (!file_->error().empty() && !file_->interrupted()) error_ = "lcdsim: " + file_->error();
  init(initial);
}

VcdTrace::~VcdTrace() = default;

void VcdTrace::init(const PinLevels &initial) {
  using namespace sim::wiring;
  pin_wire_.fill(-1);
  // Listed in kWireNames' order, since the position here becomes the wire's index; kSck and kMosi
  // rely on it too.
  const unsigned pins[] = {kLcdSck, kLcdMosi, kLcdCs, kLcdDc, kLcdRst, kLcdBl};
  for (std::size_t w = 0; w < std::size(pins); ++w) pin_wire_[pins[w]] = static_cast<int>(w);
  for (std::size_t k = 0; k < kKeys.size(); ++k) {
    pin_wire_[kKeys[k].gpio] = static_cast<int>(kFirstKey + k);
  }
  for (unsigned pin = 0; pin < kPinCount; ++pin) {
    if (pin_wire_[pin] >= 0) value_[static_cast<std::size_t>(pin_wire_[pin])] = initial[pin];
  }
  // With SCK starting at 1, emit() would drop the first rising edge as no change.
  value_[kSck] = false;
  value_[kMosi] = false;

  buffer_ +=
      "$version lcdsim $end\n"
      "$comment SPI mode 0, MSB first; CS low frames a transfer; DC 0 command, 1 data $end\n"
      "$timescale 1 ns $end\n"
      "$scope module lcd_board $end\n";
  for (std::size_t w = 0; w < kWireNames.size(); ++w) {
    buffer_ += "$var wire 1 ";
    buffer_ += wire_id(w);
    buffer_ += ' ';
    buffer_ += kWireNames[w];
    buffer_ += " $end\n";
  }
  buffer_ += "$upscope $end\n$enddefinitions $end\n";
}

void VcdTrace::on_pin_level(sim::Time t, unsigned pin, bool level) {
  // Queued SPI edges up to t must be written before this change, or they would come out under its
  // later time.
  advance(t);
  if (cut_ || finished_ || pin >= kPinCount || pin_wire_[pin] < 0) return;
  emit(Change{t, static_cast<std::uint8_t>(pin_wire_[pin]), level});
}

sim::Interests VcdTrace::interests() const {
  sim::Interests i;
  // Taken from pin_wire_, so init() must have run before the board asks.
  for (unsigned pin = 0; pin < kPinCount; ++pin) {
    if (pin_wire_[pin] >= 0) i.pins |= sim::Interests::pin(pin);
  }
  i.spi = true;
  i.time = true;
  return i;
}

void VcdTrace::on_spi_write(const sim::SpiWrite &write) {
  for (std::size_t i = 0; i < write.len && !cut_ && !finished_; ++i) {
    // A long transfer traced bit by bit takes long: a stop must not wait for its end.
    if (i % kStopCheckBytes == kStopCheckBytes - 1 && stop_ && stop_()) {
      stop_at(write.byte(i).start);
      return;
    }
    add_byte(write.byte(i));
  }
}

void VcdTrace::add_byte(const sim::SpiByte &byte) {
  advance(byte.start);
  if (cut_ || finished_ || byte.controller != sim::wiring::kLcdSpi) return;
  // Anything slower than a bit per second is no bus this board can make; refusing it also keeps
  // the rounding below in range.
  if (!(byte.bit_ns > 0) || byte.bit_ns > 1e9) return;
  const bool clock = byte.sck_pin == static_cast<int>(sim::wiring::kLcdSck);
  const bool data = byte.mosi_pin == static_cast<int>(sim::wiring::kLcdMosi);
  // Each edge is rounded from the byte's start, so errors don't add up: with bit_ns 12.5, bit 1
  // starts at 13 ns and its clock rises at 19 ns (18.75).
  auto at = [&](double bits) {
    return byte.start + static_cast<sim::Time>(std::llround(bits * byte.bit_ns));
  };
  for (int k = 0; k < 8; ++k) {
    if (data) schedule(Change{at(k), kMosi, ((byte.value >> (7 - k)) & 1) != 0});
    if (clock) {
      schedule(Change{at(k + 0.5), kSck, true});
      schedule(Change{at(k + 1.0), kSck, false});
    }
  }
  // Releases what falls at the start itself, such as the first MOSI bit; later edges wait for time
  // to reach them.
  advance(byte.start);
}

void VcdTrace::on_time(sim::Time now) {
  advance(now);
}

void VcdTrace::schedule(const Change &change) {
  // Bytes come in time order, so this is nearly always an append; equal times keep their order.
  if (pending_.empty() || pending_.back().t <= change.t) {
    pending_.push_back(change);
    return;
  }
  auto pos = std::upper_bound(pending_.begin(), pending_.end(), change.t,
                              [](sim::Time t, const Change &c) { return t < c.t; });
  pending_.insert(pos, change);
}

void VcdTrace::advance(sim::Time now) {
  if (cut_ || finished_) return;
  // until_ itself is still traced: with until_ 1000, a change at 1000 is written, and the first
  // call with now at 1001 cuts.
  const sim::Time limit = std::min(now, until_);
  while (!pending_.empty() && pending_.front().t <= limit) {
    emit(pending_.front());
    pending_.pop_front();
  }
  if (now > until_) cut();
  if (buffer_.size() >= kBufferLimit) write_out();
}

void VcdTrace::emit(const Change &change) {
  if (!dumped_) {
    // Changes up to the trace's start are part of the starting values.
    if (change.t <= from_) {
      value_[change.wire] = change.level;
      return;
    }
    write_dumpvars();
  }
  if (value_[change.wire] == change.level) return;
  value_[change.wire] = change.level;
  // A board reporting out of order must still give a valid dump: such a change joins the
  // latest time written.
  write_time(change.t);
  buffer_ += change.level ? '1' : '0';
  buffer_ += wire_id(change.wire);
  buffer_ += '\n';
}

void VcdTrace::write_dumpvars() {
  // Not write_time(): last_t_ starts at 0, so a dump starting at 0 would lose its time line.
  write_time_always(from_);
  buffer_ += "$dumpvars\n";
  for (std::size_t w = 0; w < value_.size(); ++w) {
    buffer_ += value_[w] ? '1' : '0';
    buffer_ += wire_id(w);
    buffer_ += '\n';
  }
  buffer_ += "$end\n";
  dumped_ = true;
}

void VcdTrace::write_time(sim::Time t) {
  // Changes at one time share a single time line, and the times written never go back.
  if (t <= last_t_) return;
  write_time_always(t);
}

void VcdTrace::write_time_always(sim::Time t) {
  char digits[24];
  auto end = std::to_chars(digits, digits + sizeof digits, t).ptr;
  buffer_ += '#';
  buffer_.append(digits, end);
  buffer_ += '\n';
  last_t_ = t;
}

void VcdTrace::cut() {
  // Nothing changed after from_, so the starting values are still owed.
  if (!dumped_) write_dumpvars();
  write_time(until_);
  pending_.clear();
  cut_ = true;
}

// The trace ends here, as at --trace-until: what came before t is written, nothing after it.
void VcdTrace::stop_at(sim::Time t) {
  // until_ is lowered first and from_ clamped to it, so the dump cannot start after its own end.
  until_ = std::min(until_, t);
  from_ = std::min(from_, until_);
  advance(t);
  // advance() cuts only when t is past until_; here they are usually equal.
  if (!cut_) cut();
}

void VcdTrace::finish(sim::Time end) {
  if (finished_) return;
  advance(end);
  if (!cut_) {
    if (!dumped_) {
      // A run ending before from_ still gives a dump: from_ 5000 and end 3000 start it at 3000.
      from_ = std::min(from_, end);
      write_dumpvars();
    }
    write_time(end);
  }
  // Drops edges due after the end, such as the rest of a byte still being clocked out.
  pending_.clear();
  finished_ = true;
  write_out();
  if (!error_.empty() || interrupted()) return;
  if (file_) {
    const std::string error = file_->commit();
    if (!error.empty()) error_ = "lcdsim: " + error;
  } else {
    // Flushed before the test so that a failure held back by the stream's own buffering shows up.
    out_->flush();
    if (!*out_) error_ = "lcdsim: cannot write the trace: the stream failed";
  }
}

void VcdTrace::write_out() {
  if (error_.empty()) {
    if (file_) {
      if (!file_->write(buffer_) && !file_->interrupted()) error_ = "lcdsim: " + file_->error();
    } else {
      out_->write(buffer_.data(), static_cast<std::streamsize>(buffer_.size()));
      if (!*out_) error_ = "lcdsim: cannot write the trace: the stream failed";
    }
  }
  // Cleared even after a failure, so a long run does not pile up text that can't be written; the
  // first error stays.
  buffer_.clear();
}

}  // namespace lcdsim
