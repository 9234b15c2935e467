#include "panel/panel.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "panel/commands.h"

namespace sim {
namespace {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...) {
  char buffer[512];
  va_list args;
  va_start(args, fmt);
  std::vsnprintf(buffer, sizeof buffer, fmt, args);
  va_end(args);
  return buffer;
}

std::string describe_command(std::uint8_t code) {
  const CommandInfo *info = find_command(code);
  return info ? format("0x%02X (%s)", code, info->description) : format("0x%02X", code);
}

std::string describe_window(const AddressWindow &w) {
  return format("columns %u-%u, rows %u-%u", unsigned{w.col_start}, unsigned{w.col_end},
                unsigned{w.row_start}, unsigned{w.row_end});
}

double to_ms(Time t) {
  return static_cast<double>(t) / 1e6;
}

// A 16-bit value sent high byte first: a pixel, or an address parameter.
inline std::uint16_t be16(const std::uint8_t *p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

// Eight pixels' bytes into eight cells, dst[0] the first pixel's, either way along. Through a
// local copy, so that the compiler, knowing the stores cannot change the bytes, does the eight
// as one vector.
void store8_up(std::uint16_t *dst, const std::uint8_t *src) {
  std::uint8_t b[16];
  std::memcpy(b, src, sizeof b);
  std::uint16_t v[8];
  for (int k = 0; k < 8; ++k) v[k] = be16(b + 2 * k);
  std::memcpy(dst, v, sizeof v);
}
void store8_down(std::uint16_t *dst, const std::uint8_t *src) {
  std::uint8_t b[16];
  std::memcpy(b, src, sizeof b);
  std::uint16_t v[8];
  for (int k = 0; k < 8; ++k) v[7 - k] = be16(b + 2 * k);
  std::memcpy(dst - 7, v, sizeof v);
}

// n pixels' bytes into successive cells from dst on, upwards (step 1) or downwards (step -1).
// Eight at a time; a run not a multiple of eight ends with its last eight stored again, the
// overlap getting the same values. Inlined: the per-line bookkeeping around it is as much work.
[[gnu::always_inline]] inline void store_run(std::uint16_t *dst, std::ptrdiff_t step,
                                             const std::uint8_t *src, std::size_t n) {
  if (n < 8) {
    for (; n > 0; --n, src += 2, dst += step) *dst = be16(src);
  } else if (step > 0) {
    for (std::size_t i = 0; i < n - 8; i += 8) store8_up(dst + i, src + 2 * i);
    store8_up(dst + (n - 8), src + 2 * (n - 8));
  } else {
    for (std::size_t i = 0; i < n - 8; i += 8) store8_down(dst - i, src + 2 * i);
    store8_down(dst - (n - 8), src + 2 * (n - 8));
  }
}

}  // namespace

Panel::Memory::Memory(std::uint16_t fill)
    : cells_(std::size_t{kMemoryColumns} * kMemoryRows, fill) {}

void Panel::Memory::lay_out(bool by_columns) {
  if (by_columns == by_columns_) return;
  std::vector<std::uint16_t> moved(cells_.size());
  // Row-major index row * kMemoryColumns + col; column-major col * kMemoryRows + row.
  const std::uint16_t *from = cells_.data();
  std::uint16_t *to = moved.data();
  if (by_columns) {
    for (std::size_t row = 0; row < kMemoryRows; ++row, from += kMemoryColumns) {
      for (std::size_t col = 0; col < kMemoryColumns; ++col)
        to[col * kMemoryRows + row] = from[col];
    }
  } else {
    for (std::size_t row = 0; row < kMemoryRows; ++row, to += kMemoryColumns) {
      for (std::size_t col = 0; col < kMemoryColumns; ++col)
        to[col] = from[col * kMemoryRows + row];
    }
  }
  cells_.swap(moved);
  by_columns_ = by_columns;
}

void Panel::Memory::read_row(unsigned row, std::uint16_t flip, std::uint16_t *out) const {
  const auto flipped = [flip](std::uint16_t c) { return static_cast<std::uint16_t>(c ^ flip); };
  const std::uint16_t *from = cells_.data();
  if (!by_columns_) {
    // Along the row, eight cells a round through a local copy (so they go as one vector).
    from += std::size_t{row} * kMemoryColumns;
    static_assert(kGlassWidth % 8 == 0, "whole rounds");
    for (unsigned x = 0; x < kGlassWidth; x += 8) {
      std::uint16_t v[8];
      std::memcpy(v, from + x, sizeof v);
      for (std::uint16_t &c : v) c = flipped(c);
      std::memcpy(out + x, v, sizeof v);
    }
    return;
  }
  // Across the columns, one cell from each, four a round.
  from += row;
  for (unsigned x = 0; x < kGlassWidth; x += 4) {
    const std::uint16_t *column = from + std::size_t{x} * kMemoryRows;
    out[x] = flipped(column[0]);
    out[x + 1] = flipped(column[kMemoryRows]);
    out[x + 2] = flipped(column[2 * kMemoryRows]);
    out[x + 3] = flipped(column[3 * kMemoryRows]);
  }
}

Panel::Panel(const PanelConfig &config)
    : memory_(config.fill),
      pins_(config.pins),
      cs_(config.cs_level),
      dc_(config.dc_level),
      rst_(config.rst_level),
      max_warnings_(config.max_warnings) {}

namespace {

PanelConfig filled(std::uint16_t fill) {
  PanelConfig config;
  config.fill = fill;
  return config;
}

}  // namespace

Panel::Panel(std::uint16_t fill) : Panel(filled(fill)) {}

void Panel::on_full_frame(std::function<void(const Panel &)> callback) {
  on_full_frame_ = std::move(callback);
}

std::uint16_t Panel::memory(unsigned col, unsigned row) const {
  if (col >= kMemoryColumns || row >= kMemoryRows) {
    throw std::out_of_range(format("panel memory has no column %u, row %u", col, row));
  }
  return memory_.at(col, row);
}

std::uint16_t Panel::glass(unsigned x, unsigned y) const {
  if (x >= kGlassWidth || y >= kGlassHeight) {
    throw std::out_of_range(format("the glass has no pixel (%u, %u)", x, y));
  }
  if (state_.sleeping || !state_.display_on) return 0x0000;
  const std::uint16_t c = memory_.at(x, y);
  // This glass shows true colours only with inversion on.
  return state_.inverted ? c : static_cast<std::uint16_t>(~c);
}

void Panel::glass_row(unsigned y, std::uint16_t *out) const {
  if (y >= kGlassHeight) throw std::out_of_range(format("the glass has no row %u", y));
  if (state_.sleeping || !state_.display_on) {
    std::fill_n(out, kGlassWidth, std::uint16_t{0});
    return;
  }
  memory_.read_row(y, state_.inverted ? 0x0000 : 0xFFFF, out);
}

void Panel::on_pin_level(Time t, unsigned pin, bool level) {
  if (pin == pins_.cs) {
    if (cs_ != level) ignored_reported_ = false;
    cs_ = level;
  } else if (pin == pins_.dc) {
    dc_ = level;
  } else if (pin == pins_.rst) {
    if (rst_ == level) return;
    ignored_reported_ = false;
    rst_ = level;
    if (!level) power_on_state(t);
  }
}

Interests Panel::interests() const {
  Interests i;
  i.pins = Interests::pin(pins_.cs) | Interests::pin(pins_.dc) | Interests::pin(pins_.rst);
  i.spi = true;
  return i;
}

void Panel::add_listener(PanelListener *l) {
  if (l != nullptr && std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) {
    listeners_.push_back(l);
  }
}

void Panel::remove_listener(PanelListener *l) {
  listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), l), listeners_.end());
}

// Every write on the bus comes here: what is checked before the bytes are taken is kept to a few
// fields, and each kind of span goes its own way.
void Panel::on_spi_write(const SpiWrite &w) {
  if (w.controller != pins_.spi || w.sck_pin != static_cast<int>(pins_.sck) ||
      w.mosi_pin != static_cast<int>(pins_.mosi) || w.len == 0) {
    return;
  }
  bus_bytes_ += w.len;
  // The controller latches data on the clock's rising edge, which modes 0 and 3 give; in 1 and 2
  // it would sample each bit as it changes. Taken as sent, with one warning per run of them.
  if (w.mode == 1 || w.mode == 2) {
    report_unlatched(w);
  } else {
    mode_reported_ = false;
  }
  // Chip select, data/command and reset cannot change inside a span: the board splits a write
  // at any change of a pin the panel watches.
  const bool received = !cs_ && rst_;
  if (!listeners_.empty()) tell_bus_bytes(w, received);
  if (!received) {
    report_ignored(w);
  } else if (!dc_) {
    receive_commands(w);
  } else if (stream_.armed || stream_.active) {
    // Only a command arms or ends a memory write, so a data span is all pixels or all
    // parameters.
    receive_pixels(w);
  } else {
    receive_parameters(w);
  }
}

void Panel::report_unlatched(const SpiWrite &w) {
  if (mode_reported_) return;
  mode_reported_ = true;
  warn(w.start(0), format("bus bytes sent in SPI mode %u: the controller latches data on the "
                          "rising clock edge (modes 0 and 3); taken as sent",
                          w.mode));
}

void Panel::report_fast_clock(const SpiWrite &w) {
  stream_.fast_reported = true;
  warn(w.start(0), format("pixel bytes written with a %.3f MHz clock, faster than the "
                          "controller's %.1f MHz write limit: taken as sent",
                          1e3 / w.bit_ns, 1e3 / dcs::kMinWriteBitNs));
}

void Panel::report_ignored(const SpiWrite &w) {
  if (ignored_reported_) return;
  ignored_reported_ = true;
  warn(w.start(0), format("bus byte 0x%02X sent while %s: not received (nor the bytes after it "
                          "until chip select or reset changes)",
                          unsigned{w.data[0]},
                          rst_ ? "chip select is high" : "the controller is held in reset"));
}

// These loops are out of line, so that on_spi_write, holding none, keeps nothing across its
// calls.
[[gnu::noinline]] void Panel::tell_bus_bytes(const SpiWrite &w, bool received) {
  for (PanelListener *l : listeners_) l->on_bus_bytes(w, dc_, received);
}

[[gnu::noinline]] void Panel::receive_commands(const SpiWrite &w) {
  for (std::size_t i = 0; i < w.len; ++i) receive_command(w.start(i), w.data[i]);
}

[[gnu::noinline]] void Panel::receive_parameters(const SpiWrite &w) {
  OpenCommand &c = command_;
  for (std::size_t i = 0; i < w.len; ++i) {
    // A byte the open command still expects is the usual case; the rest are faults or an
    // unknown command's bytes.
    if (c.open && c.known && c.received < c.expected) {
      c.params[c.received++] = w.data[i];
      if (c.received == c.expected) complete_command();
    } else {
      receive_parameter(w, i);
    }
  }
}

void Panel::finish(Time t) {
  close_stream(t);
  close_command(t);
}

void Panel::receive_command(Time t, std::uint8_t code) {
  if (stream_.armed || stream_.active) close_stream(t);
  if (command_.open) close_command(t);
  const CommandInfo *info = find_command(code);
  // Field by field rather than from a fresh OpenCommand: this runs for every command byte, and
  // the parameter buffer needs no clearing.
  command_.open = true;
  command_.known = false;
  command_.reported = false;
  command_.code = code;
  command_.t = t;
  command_.expected = 0;
  command_.received = 0;
  if (!info) {
    warn(t, format("unknown command 0x%02X: ignored, with any parameter bytes after it",
                   unsigned{code}));
    return;
  }
  command_.known = true;
  command_.expected = info->params;
  if (info->params == 0) complete_command();
}

// Byte i of w; its time is worked out only for a warning.
void Panel::receive_parameter(const SpiWrite &w, std::size_t i) {
  const std::uint8_t value = w.data[i];
  if (!command_.open) {
    warn(w.start(i), format("parameter byte 0x%02X with no command to take it", unsigned{value}));
    return;
  }
  if (!command_.known) {
    if (command_.received < std::size(command_.params))
      command_.params[command_.received++] = value;
    return;
  }
  if (command_.received >= command_.expected) {
    warn(w.start(i),
         format("parameter byte 0x%02X beyond the %u that command %s takes", unsigned{value},
                command_.expected, describe_command(command_.code).c_str()));
    return;
  }
  command_.params[command_.received++] = value;
  if (command_.received == command_.expected) complete_command();
}

std::optional<CommandRecord> Panel::open_command() const {
  if (!command_.open || command_.reported) return std::nullopt;
  return CommandRecord{
      command_.t, command_.code,
      std::vector<std::uint8_t>(command_.params, command_.params + command_.received)};
}

std::optional<PixelStream> Panel::open_stream() const {
  if (!stream_.active) return std::nullopt;
  PixelStream record = stream_.record;
  record.end = stream_.last_clock.start_of(stream_.last_index + 1);
  return record;
}

void Panel::report_command() {
  if (listeners_.empty() || !command_.open || command_.reported) return;
  command_.reported = true;
  const CommandRecord record{
      command_.t, command_.code,
      std::vector<std::uint8_t>(command_.params, command_.params + command_.received)};
  for (PanelListener *l : listeners_) l->on_command(record);
}

void Panel::receive_pixels(const SpiWrite &w) {
  Stream &s = stream_;
  if (!s.active) begin_stream(w.start(0));
  if (w.bit_ns < dcs::kMinWriteBitNs && !s.fast_reported) report_fast_clock(w);
  const std::size_t pairs = w.len / 2;
  // Most spans are whole pixels that complete no frame.
  if (!s.high_pending && w.len % 2 == 0 && pairs < s.frame_left) {
    s.frame_left -= pairs;
    s.record.bytes += w.len;
    s.last_clock = w.clock;
    s.last_index = w.first + w.len - 1;
    write_run(w.data, pairs);
    return;
  }
  receive_split_pixels(w);
}

// Spans that carry half a pixel at either end or complete a whole-glass frame.
void Panel::receive_split_pixels(const SpiWrite &w) {
  Stream &s = stream_;
  const std::uint64_t bytes_before = s.record.bytes;
  // n pixels, the first ending at byte `low` of the span: a whole-glass frame completed among
  // them is counted at its very pixel, the callback seeing the panel, and the stream's end and
  // byte count, exactly as of that pixel's last byte.
  const auto take = [&](const std::uint8_t *bytes, std::size_t n, std::size_t low) {
    if (n < s.frame_left) {
      s.frame_left -= n;
      write_run(bytes, n);
      return;
    }
    const std::size_t k = static_cast<std::size_t>(s.frame_left);
    write_run(bytes, k);
    low += 2 * (k - 1);
    s.frame_left = kNoFrame;
    s.counted_full = true;
    s.record.full_panel = true;
    s.last_clock = w.clock;
    s.last_index = w.first + low;
    s.record.bytes = bytes_before + (low + 1);
    s.record.end = s.last_clock.start_of(s.last_index + 1);
    ++full_frames_;
    if (on_full_frame_) on_full_frame_(*this);
    if (n > k) write_run(bytes + 2 * k, n - k);
  };
  std::size_t i = 0;
  if (s.high_pending) {
    s.high_pending = false;
    const std::uint8_t pair[2] = {s.high, w.data[0]};
    take(pair, 1, 0);
    i = 1;
  }
  const std::size_t pairs = (w.len - i) / 2;
  if (pairs > 0) take(w.data + i, pairs, i + 1);
  i += 2 * pairs;
  if (i < w.len) {
    s.high = w.data[i];
    s.high_pending = true;
  }
  s.record.bytes = bytes_before + w.len;
  // The end time is worked out only when someone looks: keep where to find it.
  s.last_clock = w.clock;
  s.last_index = w.first + w.len - 1;
}

// A command acts once all its parameters are in.
void Panel::complete_command() {
  const std::uint8_t *p = command_.params;
  switch (command_.code) {
    case dcs::kSoftReset:
      state_ = ControllerState{};
      break;
    case dcs::kEnterSleepMode:
      state_.sleeping = true;
      break;
    case dcs::kExitSleepMode:
      state_.sleeping = false;
      break;
    case dcs::kExitInvertMode:
      state_.inverted = false;
      break;
    case dcs::kEnterInvertMode:
      state_.inverted = true;
      break;
    case dcs::kSetDisplayOff:
      state_.display_on = false;
      break;
    case dcs::kSetDisplayOn:
      state_.display_on = true;
      break;
    case dcs::kSetColumnAddress:
      state_.window.col_start = be16(p);
      state_.window.col_end = be16(p + 2);
      break;
    case dcs::kSetPageAddress:
      state_.window.row_start = be16(p);
      state_.window.row_end = be16(p + 2);
      break;
    case dcs::kWriteMemoryStart:
      stream_ = Stream{};
      stream_.armed = true;
      break;
    case dcs::kSetAddressMode:
      state_.address_mode = p[0];
      break;
    case dcs::kSetPixelFormat:
      state_.pixel_format = p[0];
      break;
    default:  // recorded only
      break;
  }
  report_command();
}

void Panel::close_command(Time t) {
  report_command();
  if (command_.open && command_.known && command_.received < command_.expected) {
    warn(t, format("command %s ended after %u of its %u parameter bytes: not applied",
                   describe_command(command_.code).c_str(), command_.received, command_.expected));
  }
  command_.open = false;
}

void Panel::power_on_state(Time t) {
  close_stream(t);
  close_command(t);
  stream_ = Stream{};
  state_ = ControllerState{};
}

// The window and mapping are fixed for the whole stream: nothing can change them without a
// command, and a command ends the stream.
void Panel::begin_stream(Time t) {
  Stream &s = stream_;
  const AddressWindow &w = state_.window;
  const std::uint8_t mode = state_.address_mode;
  s.active = true;
  s.fast_reported = false;
  s.record.start = t;
  s.record.window = w;
  s.record.address_mode = mode;

  if (state_.pixel_format != dcs::kPixelFormat16) {
    warn(t, format("pixels written in pixel format 0x%02X, not 0x%02X (16-bit RGB565): taken as "
                   "RGB565",
                   unsigned{state_.pixel_format}, unsigned{dcs::kPixelFormat16}));
  }

  if (w.col_end < w.col_start || w.row_end < w.row_start) {
    const bool cols = w.col_end < w.col_start;
    warn(t, format("memory write into an empty window (%s): %s end %u is before its start %u; "
                   "its pixels are dropped",
                   describe_window(w).c_str(), cols ? "column" : "row",
                   unsigned{cols ? w.col_end : w.row_end},
                   unsigned{cols ? w.col_start : w.row_start}));
    return;
  }
  s.sized = true;
  s.window_pixels = std::uint64_t{w.col_end - w.col_start + 1u} * (w.row_end - w.row_start + 1u);

  const bool exchange = mode & dcs::kAddressExchange;
  const bool mirror_col = mode & dcs::kAddressColumnOrder;
  const bool mirror_row = mode & dcs::kAddressRowOrder;
  // The memory is laid out so that the column address runs along it: memory columns without
  // the exchange, memory rows with it. A line of the window is then a run of cells side by
  // side, forwards or, where its axis is mirrored, backwards.
  memory_.lay_out(exchange);
  const unsigned col_limit = exchange ? kMemoryRows : kMemoryColumns;  // column addresses
  const unsigned row_limit = exchange ? kMemoryColumns : kMemoryRows;  // row addresses
  const bool mirror_along = exchange ? mirror_row : mirror_col;
  const bool mirror_across = exchange ? mirror_col : mirror_row;
  const std::ptrdiff_t line = col_limit;  // cells from one row address to the next
  s.col_step = mirror_along ? -1 : 1;
  s.row_step = mirror_across ? -line : line;
  s.line_origin = (mirror_along ? line - 1 : 0) +
                  (mirror_across ? std::ptrdiff_t{row_limit - 1} * line : 0) +
                  std::ptrdiff_t{w.col_start} * s.col_step;
  s.width = w.col_end - w.col_start + 1u;
  s.width_in = w.col_start < col_limit ? std::min(s.width, col_limit - w.col_start) : 0;
  s.row_limit = row_limit;
  s.row = w.row_start;
  start_line();
  if (w.col_end >= col_limit || w.row_end >= row_limit) {
    warn(t, format("memory write into a window outside the memory (%s): address mode 0x%02X "
                   "allows columns 0-%u, rows 0-%u; pixels outside are dropped",
                   describe_window(w).c_str(), unsigned{mode}, col_limit - 1, row_limit - 1));
    return;
  }

  // The memory rectangle the window lands on decides whether this is a whole-glass transfer.
  unsigned mc_lo = exchange ? w.row_start : w.col_start;
  unsigned mc_hi = exchange ? w.row_end : w.col_end;
  unsigned mr_lo = exchange ? w.col_start : w.row_start;
  unsigned mr_hi = exchange ? w.col_end : w.row_end;
  if (mirror_col) {
    mc_lo = kMemoryColumns - 1 - mc_lo;
    mc_hi = kMemoryColumns - 1 - mc_hi;
    std::swap(mc_lo, mc_hi);
  }
  if (mirror_row) {
    mr_lo = kMemoryRows - 1 - mr_lo;
    mr_hi = kMemoryRows - 1 - mr_hi;
    std::swap(mr_lo, mr_hi);
  }
  if (mc_lo == 0 && mc_hi >= kGlassWidth - 1 && mr_lo == 0 && mr_hi >= kGlassHeight - 1) {
    s.frame_left = s.window_pixels;
  }
}

// The line at the stream's row address, from its first column.
void Panel::start_line() {
  Stream &s = stream_;
  s.line_left = s.width;
  if (s.row < s.row_limit) {
    s.line_in = s.width_in;
    s.at = s.line_origin + static_cast<std::ptrdiff_t>(s.row) * s.row_step;
  } else {
    s.line_in = 0;  // pixels whose address lies outside the memory are dropped
  }
}

void Panel::write_run(const std::uint8_t *bytes, std::size_t count) {
  Stream &s = stream_;
  s.record.pixels += count;
  if (!s.sized) return;
  std::uint16_t *const cells = memory_.data();
  // The lines this finishes; column address fastest, wrapping to the window's start after its
  // last pixel.
  while (count >= s.line_left) {
    if (s.line_in > 0) store_run(cells + s.at, s.col_step, bytes, s.line_in);
    bytes += 2 * std::size_t{s.line_left};
    count -= s.line_left;
    const AddressWindow &w = s.record.window;
    s.row = s.row != w.row_end ? s.row + 1 : w.row_start;
    start_line();
  }
  // Then part of a line.
  if (count == 0) return;
  const std::size_t in = std::min<std::size_t>(count, s.line_in);
  if (in > 0) {
    store_run(cells + s.at, s.col_step, bytes, in);
    s.at += s.col_step * static_cast<std::ptrdiff_t>(in);
    s.line_in -= static_cast<unsigned>(in);
  }
  s.line_left -= static_cast<unsigned>(count);
}

void Panel::close_stream(Time t) {
  Stream &s = stream_;
  if (!s.active) {
    s.armed = false;  // before its first pixel byte a stream has nothing else set
    return;
  }
  // The last byte ends where the next one of its clock would start, as SpiWrite::end() says.
  s.record.end = s.last_clock.start_of(s.last_index + 1);
  const PixelStream &r = s.record;
  if (r.bytes % 2 != 0) {
    warn(t, format("the pixel stream started at %.6f ms ended after an odd number of bytes "
                   "(%llu): its last byte, half a pixel, is dropped",
                   to_ms(r.start), static_cast<unsigned long long>(r.bytes)));
  }
  if (s.sized && r.pixels != s.window_pixels) {
    warn(t, format("the pixel stream started at %.6f ms %s: %llu pixels for a window of %llu (%s)",
                   to_ms(r.start),
                   r.pixels < s.window_pixels ? "stopped short of its window"
                                              : "overran its window and wrapped",
                   static_cast<unsigned long long>(r.pixels),
                   static_cast<unsigned long long>(s.window_pixels),
                   describe_window(r.window).c_str()));
  }
  for (PanelListener *l : listeners_) l->on_stream(r);
  if (!s.counted_full) ++window_writes_;
  s = Stream{};
}

void Panel::warn(Time t, std::string text) {
  if (warnings_.size() >= max_warnings_) {
    ++warnings_suppressed_;
    return;
  }
  warnings_.push_back({t, std::move(text)});
}

}  // namespace sim
