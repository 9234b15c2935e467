#include "bus_log.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "board/wiring.h"
#include "seconds.h"
#include "panel/commands.h"

namespace lcdsim {

namespace {

// Lines held before those that can go are sorted out and written, and bytes gathered per write.
constexpr std::size_t kBatch = 256;
constexpr std::size_t kBufferBytes = 64 * 1024;

std::string hex(std::uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%02X", v);
  return text;
}

std::string hex_bytes(const std::vector<std::uint8_t> &bytes) {
  std::string text;
  for (std::uint8_t b : bytes) text += (text.empty() ? "" : " ") + hex(b);
  return text;
}

// "0-239" from a start and end sent high byte first; nothing when the bytes are short.
std::string range(const std::vector<std::uint8_t> &p) {
  if (p.size() < 4) return "";
  const unsigned start = static_cast<unsigned>(p[0] << 8 | p[1]);
  const unsigned end = static_cast<unsigned>(p[2] << 8 | p[3]);
  return std::to_string(start) + "-" + std::to_string(end);
}

std::string address_mode(std::uint8_t v) {
  std::string bits;
  auto add = [&bits](const char *what) { bits += (bits.empty() ? "" : ", ") + std::string(what); };
  if (v & sim::dcs::kAddressRowOrder) add("rows mirrored (MY)");
  if (v & sim::dcs::kAddressColumnOrder) add("columns mirrored (MX)");
  if (v & sim::dcs::kAddressExchange) add("rows and columns exchanged (MV)");
  if (v & sim::dcs::kAddressRefreshOrder) add("refresh bottom to top (ML)");
  if (v & sim::dcs::kAddressBgr) add("BGR order");
  if (bits.empty()) bits = "rows and columns in memory order, RGB";
  return hex(v) + ": " + bits;
}

std::string pixel_format(std::uint8_t v) {
  const char *bits = nullptr;
  switch (v & 0x07) {
    case 3:
      bits = "12 bits per pixel";
      break;
    case 5:
      bits = "16 bits per pixel (RGB565, high byte first)";
      break;
    case 6:
      bits = "18 bits per pixel";
      break;
    default:
      bits = "no pixel size the controller knows";
      break;
  }
  return hex(v) + ": " + bits;
}

std::string describe_stream(const sim::PixelStream &s) {
  const sim::AddressWindow &w = s.window;
  std::string text = "  pixels: " + std::to_string(s.bytes) + " bytes, " +
                     std::to_string(s.pixels) + " pixels into columns " +
                     std::to_string(w.col_start) + "-" + std::to_string(w.col_end) + ", rows " +
                     std::to_string(w.row_start) + "-" + std::to_string(w.row_end);
  if (s.full_panel) text += " (the whole glass)";
  return text;
}

std::string seconds(sim::Time t) {
  char text[32];
  std::snprintf(text, sizeof text, "%4llu.%09llu",
                static_cast<unsigned long long>(t / 1'000'000'000),
                static_cast<unsigned long long>(t % 1'000'000'000));
  return text;
}

}  // namespace

std::string describe_command(const sim::CommandRecord &command) {
  const sim::CommandInfo *name = sim::find_command(command.code);
  std::string text = hex(command.code);
  if (name == nullptr) {
    text += " (not a command the firmware uses)";
    if (!command.params.empty()) text += "  " + hex_bytes(command.params);
    return text;
  }
  std::string mnemonic = name->mnemonic;
  mnemonic.resize(std::max<std::size_t>(mnemonic.size(), 9), ' ');
  text += " " + mnemonic + " ";
  const std::vector<std::uint8_t> &p = command.params;
  std::string detail;
  switch (command.code) {
    case sim::dcs::kSetColumnAddress:
      detail = p.size() >= 4 ? "columns " + range(p) : "";
      break;
    case sim::dcs::kSetPageAddress:
      detail = p.size() >= 4 ? "rows " + range(p) : "";
      break;
    case sim::dcs::kSetAddressMode:
      detail = p.empty() ? "" : "address mode " + address_mode(p[0]);
      break;
    case sim::dcs::kSetPixelFormat:
      detail = p.empty() ? "" : "pixel format " + pixel_format(p[0]);
      break;
    default:
      detail = name->description;
      if (!p.empty()) detail += ": " + hex_bytes(p);
      break;
  }
  if (detail.empty()) detail = p.empty() ? "(no parameters)" : "(short) " + hex_bytes(p);
  return text + detail;
}

sim::Interests BusLog::interests() const {
  sim::Interests i;
  i.pins = sim::Interests::pin(sim::wiring::kLcdRst);
  i.pwm_levels = true;
  return i;
}

void BusLog::add(sim::Time t, int order, std::string text) {
  latest_ = std::max(latest_, t);
  pending_.push_back({t, order, std::move(text)});
  if (pending_.size() < kBatch) return;
  // Nothing still to be told starts before the open command, a memory write whose stream is
  // still coming, or the board's present.
  sim::Time before = board_.now();
  if (const std::optional<sim::CommandRecord> open = panel_.open_command()) {
    before = std::min(before, open->t);
  }
  if (memory_write_) before = std::min(before, *memory_write_);
  flush(before);
}

void BusLog::take_warnings() {
  const std::vector<sim::Warning> &warnings = panel_.warnings();
  for (; warnings_taken_ < warnings.size(); ++warnings_taken_) {
    const sim::Warning &w = warnings[warnings_taken_];
    latest_ = std::max(latest_, w.t);
    pending_.push_back({w.t, 4, "warning: " + w.text});
  }
}

void BusLog::flush(sim::Time before) {
  take_warnings();
  std::stable_sort(pending_.begin(), pending_.end(), [](const Line &a, const Line &b) {
    return a.t != b.t ? a.t < b.t : a.order < b.order;
  });
  std::size_t done = 0;
  for (; done < pending_.size() && pending_[done].t < before; ++done) {
    write(seconds(pending_[done].t) + "  " + pending_[done].text + "\n", false);
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(done));
}

void BusLog::write(const std::string &text, bool now) {
  buffer_ += text;
  if (!now && buffer_.size() < kBufferBytes) return;
  if (!failed_ && !buffer_.empty()) failed_ = !out_(buffer_);
  buffer_.clear();
}

void BusLog::on_command(const sim::CommandRecord &c) {
  // Its stream, if any, starts after it; an earlier one was told before this command.
  if (c.code == sim::dcs::kWriteMemoryStart) memory_write_ = c.t;
  add(c.t, 2, describe_command(c));
}

void BusLog::on_stream(const sim::PixelStream &s) {
  memory_write_.reset();
  add(s.start, 3, describe_stream(s) + ", ending at " + seconds_text(s.end) + " s");
}

void BusLog::on_pin_level(sim::Time t, unsigned pin, bool level) {
  if (pin != sim::wiring::kLcdRst) return;
  add(t, 0, level ? "RST high: reset released" : "RST low: the controller is held in reset");
}

void BusLog::on_pwm_level(sim::Time t, unsigned slice, unsigned channel, std::uint16_t level) {
  if (slice != sim::Pwm::slice_of(sim::wiring::kLcdBl) ||
      channel != sim::Pwm::channel_of(sim::wiring::kLcdBl)) {
    return;
  }
  if (have_backlight_ && backlight_ == level) return;
  have_backlight_ = true;
  backlight_ = level;
  const unsigned counts = board_.pwm().slice(slice).wrap() + 1u;
  char text[96];
  std::snprintf(text, sizeof text, "backlight: PWM level %u of %u (%.1f %%)", level, counts,
                100.0 * std::min<double>(level, counts) / counts);
  add(t, 1, text);
}

bool BusLog::finish(sim::Time t, const std::string &how) {
  pending_.push_back({t, 6, "end of the run (" + how + ")"});
  latest_ = std::max(latest_, t);
  // A command cut off by the end of the run is not yet told: it is logged as it stands.
  if (const std::optional<sim::CommandRecord> open = panel_.open_command()) {
    latest_ = std::max(latest_, open->t);
    pending_.push_back({open->t, 2, describe_command(*open)});
  }
  // So is a pixel stream the run ended in (the panel is not finished at a deadline).
  if (const std::optional<sim::PixelStream> open = panel_.open_stream()) {
    latest_ = std::max(latest_, open->start);
    pending_.push_back({open->start, 3,
                        describe_stream(*open) +
                            ", still open at the end of the run (its last "
                            "byte so far ends at " +
                            seconds_text(open->end) + " s)"});
  }
  take_warnings();
  if (panel_.warnings_suppressed() > 0) {
    pending_.push_back(
        {latest_, 5,
         "warning: " + std::to_string(panel_.warnings_suppressed()) + " more warnings not logged"});
  }
  flush(std::numeric_limits<sim::Time>::max());
  for (const Line &l : pending_) write(seconds(l.t) + "  " + l.text + "\n", false);
  pending_.clear();
  write("", true);
  return !failed_;
}

}  // namespace lcdsim
