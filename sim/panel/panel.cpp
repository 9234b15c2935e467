#include "panel/panel.h"

#include <cstdarg>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "board/wiring.h"
#include "panel/commands.h"

namespace sim {
namespace {

struct CommandInfo {
  std::uint8_t code;
  unsigned params;
  const char *name;
};

// Parameter counts decide where one command's bytes end and the next fault begins. The memory
// write takes no parameters: its data bytes are pixels.
constexpr CommandInfo kCommands[] = {
    {dcs::kNop, 0, "no operation"},
    {dcs::kSoftReset, 0, "software reset"},
    {dcs::kEnterSleepMode, 0, "sleep in"},
    {dcs::kExitSleepMode, 0, "sleep out"},
    {dcs::kEnterNormalMode, 0, "normal mode"},
    {dcs::kExitInvertMode, 0, "inversion off"},
    {dcs::kEnterInvertMode, 0, "inversion on"},
    {dcs::kSetDisplayOff, 0, "display off"},
    {dcs::kSetDisplayOn, 0, "display on"},
    {dcs::kSetColumnAddress, 4, "column address"},
    {dcs::kSetPageAddress, 4, "row address"},
    {dcs::kWriteMemoryStart, 0, "memory write"},
    {dcs::kSetAddressMode, 1, "address mode"},
    {dcs::kSetPixelFormat, 1, "pixel format"},
    {maker::kPorchControl, 5, "porch control"},
    {maker::kGateControl, 1, "gate control"},
    {maker::kVcomSetting, 1, "VCOM setting"},
    {maker::kLcmControl, 1, "LCM control"},
    {maker::kVdvVrhEnable, 1, "VDV and VRH enable"},
    {maker::kVrhSet, 1, "VRH set"},
    {maker::kVdvSet, 1, "VDV set"},
    {maker::kFrameRateControl, 1, "frame rate control"},
    {maker::kPowerControl, 2, "power control"},
    {maker::kPositiveGamma, 14, "positive gamma"},
    {maker::kNegativeGamma, 14, "negative gamma"},
    {maker::kGateScanControl, 3, "gate scan control"},
};

// An unknown command's bytes are kept for the log, up to this many.
constexpr std::size_t kMaxUnknownParams = 64;

const CommandInfo *find_command(std::uint8_t code) {
  for (const CommandInfo &info : kCommands) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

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
  return info ? format("0x%02X (%s)", code, info->name) : format("0x%02X", code);
}

std::string describe_window(const AddressWindow &w) {
  return format("columns %u-%u, rows %u-%u", unsigned{w.col_start}, unsigned{w.col_end},
                unsigned{w.row_start}, unsigned{w.row_end});
}

double to_ms(Time t) {
  return static_cast<double>(t) / 1e6;
}

// When a byte's last bit has gone out. A nonsensical bit time counts as zero.
Time byte_end(Time start, double bit_ns) {
  double ns = 8.0 * bit_ns;
  if (!(ns > 0)) return start;
  if (ns > 1e15) ns = 1e15;
  return start + static_cast<Time>(ns + 0.5);
}

std::uint16_t be16(const std::uint8_t *p) {
  return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

}  // namespace

Panel::Panel(const PanelConfig &config)
    : memory_(std::size_t{kMemoryColumns} * kMemoryRows, config.fill),
      cs_(config.cs_level),
      dc_(config.dc_level),
      rst_(config.rst_level),
      max_warnings_(config.max_warnings) {}

Panel::Panel(std::uint16_t fill) : Panel(PanelConfig{fill}) {}

void Panel::on_full_frame(std::function<void(const Panel &)> callback) {
  on_full_frame_ = std::move(callback);
}

std::uint16_t Panel::memory(unsigned col, unsigned row) const {
  if (col >= kMemoryColumns || row >= kMemoryRows) {
    throw std::out_of_range(format("panel memory has no column %u, row %u", col, row));
  }
  return memory_[std::size_t{row} * kMemoryColumns + col];
}

std::uint16_t Panel::glass(unsigned x, unsigned y) const {
  if (x >= kGlassWidth || y >= kGlassHeight) {
    throw std::out_of_range(format("the glass has no pixel (%u, %u)", x, y));
  }
  if (state_.sleeping || !state_.display_on) return 0x0000;
  const std::uint16_t c = memory_[std::size_t{y} * kMemoryColumns + x];
  // This glass shows true colours only with inversion on.
  return state_.inverted ? c : static_cast<std::uint16_t>(~c);
}

void Panel::on_pin_level(Time t, unsigned pin, bool level) {
  if (pin == wiring::kLcdCs) {
    if (cs_ != level) ignored_reported_ = false;
    cs_ = level;
  } else if (pin == wiring::kLcdDc) {
    dc_ = level;
  } else if (pin == wiring::kLcdRst) {
    if (rst_ == level) return;
    ignored_reported_ = false;
    rst_ = level;
    if (!level) power_on_state(t);
  }
}

void Panel::on_spi_byte(const SpiByte &byte) {
  if (byte.controller != wiring::kLcdSpi || byte.sck_pin != static_cast<int>(wiring::kLcdSck) ||
      byte.mosi_pin != static_cast<int>(wiring::kLcdMosi)) {
    return;
  }
  ++bus_bytes_;
  const bool received = !cs_ && rst_;
  if (record_bytes_) bytes_.push_back({byte.start, byte.value, dc_, received});
  if (!received) {
    if (!ignored_reported_) {
      ignored_reported_ = true;
      warn(byte.start,
           format("bus byte 0x%02X sent while %s: not received (nor the bytes after it until "
                  "chip select or reset changes)",
                  unsigned{byte.value},
                  rst_ ? "chip select is high" : "the controller is held in reset"));
    }
    return;
  }
  if (dc_) {
    receive_data(byte);
  } else {
    receive_command(byte.start, byte.value);
  }
}

void Panel::finish(Time t) {
  close_stream(t);
  close_command(t);
}

void Panel::receive_command(Time t, std::uint8_t code) {
  close_stream(t);
  close_command(t);
  commands_.push_back({t, code, {}});
  const CommandInfo *info = find_command(code);
  command_ = OpenCommand{};
  command_.open = true;
  command_.code = code;
  if (!info) {
    warn(t, format("unknown command 0x%02X: ignored, with any parameter bytes after it",
                   unsigned{code}));
    return;
  }
  command_.known = true;
  command_.expected = info->params;
  if (info->params == 0) complete_command();
}

void Panel::receive_data(const SpiByte &byte) {
  const Time t = byte.start;
  const std::uint8_t value = byte.value;
  if (stream_.armed || stream_.active) {
    if (!stream_.active) begin_stream(t);
    ++stream_.record.bytes;
    // The end time is worked out only when someone looks: this runs for every pixel byte.
    stream_.last_start = t;
    stream_.last_bit_ns = byte.bit_ns;
    if (stream_.high_pending) {
      stream_.high_pending = false;
      write_pixel(static_cast<std::uint16_t>(stream_.high << 8 | value));
    } else {
      stream_.high = value;
      stream_.high_pending = true;
    }
    return;
  }
  if (!command_.open) {
    warn(t, format("parameter byte 0x%02X with no command to take it", unsigned{value}));
    return;
  }
  if (!command_.known) {
    if (commands_.back().params.size() < kMaxUnknownParams)
      commands_.back().params.push_back(value);
    return;
  }
  if (command_.received >= command_.expected) {
    warn(t, format("parameter byte 0x%02X beyond the %u that command %s takes", unsigned{value},
                   command_.expected, describe_command(command_.code).c_str()));
    return;
  }
  command_.params[command_.received++] = value;
  commands_.back().params.push_back(value);
  if (command_.received == command_.expected) complete_command();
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
}

void Panel::close_command(Time t) {
  if (command_.open && command_.known && command_.received < command_.expected) {
    warn(t, format("command %s ended after %u of its %u parameter bytes: not applied",
                   describe_command(command_.code).c_str(), command_.received, command_.expected));
  }
  command_ = OpenCommand{};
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
  s.record.start = t;
  s.record.window = w;
  s.record.address_mode = mode;
  s.col = w.col_start;
  s.row = w.row_start;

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
  const unsigned col_limit = exchange ? kMemoryRows - 1 : kMemoryColumns - 1;
  const unsigned row_limit = exchange ? kMemoryColumns - 1 : kMemoryRows - 1;
  if (w.col_end > col_limit || w.row_end > row_limit) {
    warn(t, format("memory write into a window outside the memory (%s): address mode 0x%02X "
                   "allows columns 0-%u, rows 0-%u; pixels outside are dropped",
                   describe_window(w).c_str(), unsigned{mode}, col_limit, row_limit));
    return;
  }

  // The memory rectangle the window lands on decides whether this is a whole-glass transfer.
  unsigned mc_lo = exchange ? w.row_start : w.col_start;
  unsigned mc_hi = exchange ? w.row_end : w.col_end;
  unsigned mr_lo = exchange ? w.col_start : w.row_start;
  unsigned mr_hi = exchange ? w.col_end : w.row_end;
  if (mode & dcs::kAddressColumnOrder) {
    mc_lo = kMemoryColumns - 1 - mc_lo;
    mc_hi = kMemoryColumns - 1 - mc_hi;
    std::swap(mc_lo, mc_hi);
  }
  if (mode & dcs::kAddressRowOrder) {
    mr_lo = kMemoryRows - 1 - mr_lo;
    mr_hi = kMemoryRows - 1 - mr_hi;
    std::swap(mr_lo, mr_hi);
  }
  s.covers_glass =
      mc_lo == 0 && mc_hi >= kGlassWidth - 1 && mr_lo == 0 && mr_hi >= kGlassHeight - 1;
}

void Panel::write_pixel(std::uint16_t colour) {
  Stream &s = stream_;
  ++s.record.pixels;
  if (!s.sized) return;

  const std::uint8_t mode = s.record.address_mode;
  const bool exchange = mode & dcs::kAddressExchange;
  unsigned mc = exchange ? s.row : s.col;
  unsigned mr = exchange ? s.col : s.row;
  if (mc < kMemoryColumns && mr < kMemoryRows) {
    if (mode & dcs::kAddressColumnOrder) mc = kMemoryColumns - 1 - mc;
    if (mode & dcs::kAddressRowOrder) mr = kMemoryRows - 1 - mr;
    memory_[std::size_t{mr} * kMemoryColumns + mc] = colour;
  }

  // Column address fastest, wrapping to the window's start after its last pixel.
  const AddressWindow &w = s.record.window;
  if (s.col != w.col_end) {
    ++s.col;
  } else {
    s.col = w.col_start;
    s.row = s.row != w.row_end ? static_cast<std::uint16_t>(s.row + 1) : w.row_start;
  }

  if (s.covers_glass && !s.counted_full && s.record.pixels == s.window_pixels) {
    s.counted_full = true;
    s.record.full_panel = true;
    s.record.end = byte_end(s.last_start, s.last_bit_ns);
    ++full_frames_;
    if (on_full_frame_) on_full_frame_(*this);
  }
}

void Panel::close_stream(Time t) {
  Stream &s = stream_;
  if (!s.active) {
    s = Stream{};
    return;
  }
  s.record.end = byte_end(s.last_start, s.last_bit_ns);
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
  streams_.push_back(r);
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
