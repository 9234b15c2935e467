#include "report.h"

#include <cmath>
#include <cstdio>

#include "board/pwm.h"
#include "board/wiring.h"

namespace lcdsim {

namespace {

// The length of the well-formed UTF-8 sequence at the start of s, or 0: no overlong forms, no
// surrogates, nothing past U+10FFFF.
std::size_t utf8_length(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) {
    return i < s.size() && byte(i) >= lo && byte(i) <= hi;
  };
  unsigned b = byte(0);
  if (b < 0x80) return 1;
  if (b >= 0xC2 && b <= 0xDF) return cont(1) ? 2 : 0;
  if (b >= 0xE0 && b <= 0xEF) {
    unsigned lo = b == 0xE0 ? 0xA0 : 0x80;
    unsigned hi = b == 0xED ? 0x9F : 0xBF;
    return cont(1, lo, hi) && cont(2) ? 3 : 0;
  }
  if (b >= 0xF0 && b <= 0xF4) {
    unsigned lo = b == 0xF0 ? 0x90 : 0x80;
    unsigned hi = b == 0xF4 ? 0x8F : 0xBF;
    return cont(1, lo, hi) && cont(2) && cont(3) ? 4 : 0;
  }
  return 0;
}

void append_u00(std::string &out, unsigned char c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\u%04x", c);
  out += buf;
}

std::string quoted(std::string_view text) {
  return "\"" + json_escape(text) + "\"";
}

}  // namespace

std::string json_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"':
        out += "\\\"";
        ++i;
        continue;
      case '\\':
        out += "\\\\";
        ++i;
        continue;
      case '\n':
        out += "\\n";
        ++i;
        continue;
      case '\r':
        out += "\\r";
        ++i;
        continue;
      case '\t':
        out += "\\t";
        ++i;
        continue;
      case '\b':
        out += "\\b";
        ++i;
        continue;
      case '\f':
        out += "\\f";
        ++i;
        continue;
      default:
        break;
    }
    if (c < 0x20 || c == 0x7F) {
      append_u00(out, c);
      ++i;
      continue;
    }
    std::size_t n = utf8_length(text.substr(i));
    if (n == 0) {
      append_u00(out, c);
      ++i;
    } else {
      out.append(text.substr(i, n));
      i += n;
    }
  }
  return out;
}

std::string json_seconds(double seconds) {
  if (!std::isfinite(seconds)) return "null";
  char buf[400];  // %.9f of the largest double fits
  std::snprintf(buf, sizeof buf, "%.9f", seconds);
  std::string text = buf;
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  if (text == "-0") text = "0";
  return text;
}

std::string to_json(const Report &r) {
  std::string j = "{\n";
  auto field = [&](const char *name, const std::string &value, bool last = false) {
    j += "  \"";
    j += name;
    j += "\": ";
    j += value;
    j += last ? "\n" : ",\n";
  };
  // One element per line, or [] when there are none.
  auto list = [](const std::vector<std::string> &items) {
    if (items.empty()) return std::string("[]");
    std::string s = "[\n";
    for (std::size_t i = 0; i < items.size(); ++i) {
      s += "    " + items[i] + (i + 1 < items.size() ? ",\n" : "\n");
    }
    return s + "  ]";
  };
  std::vector<std::string> items;

  if (!r.firmware.empty()) field("firmware", quoted(r.firmware));
  if (!r.app.name.empty()) {
    field("app",
          "{\"name\": " + quoted(r.app.name) + ", \"version\": " + quoted(r.app.version) + "}");
  }
  field("sim_time_s", json_seconds(r.sim_time_s));
  field("console", quoted(r.console));
  // What a long run left out is said only when there is some, so that short runs read as before.
  if (r.console_omitted_bytes != 0) {
    field("console_omitted_bytes", std::to_string(r.console_omitted_bytes));
  }
  if (r.console_unwritten_bytes != 0) {
    field("console_unwritten_bytes", std::to_string(r.console_unwritten_bytes));
  }
  if (r.console_dropped_bytes != 0) {
    field("console_dropped", quoted(r.console_dropped));
    field("console_dropped_bytes", std::to_string(r.console_dropped_bytes));
  }
  field("spi_hz", std::to_string(r.spi_hz));
  field("bus_bytes", std::to_string(r.bus_bytes));
  field("full_frames", std::to_string(r.full_frames));
  field("window_writes", std::to_string(r.window_writes));
  for (const auto &[t_s, level] : r.backlight) {
    items.push_back("[" + json_seconds(t_s) + ", " + std::to_string(level) + "]");
  }
  field("backlight", list(items));
  if (r.backlight_omitted != 0) field("backlight_omitted", std::to_string(r.backlight_omitted));
  items.clear();
  for (const Warning &w : r.warnings) {
    items.push_back("{\"t_s\": " + json_seconds(w.t_s) + ", \"text\": " + quoted(w.text) + "}");
  }
  field("warnings", list(items));
  if (r.warnings_omitted != 0) field("warnings_omitted", std::to_string(r.warnings_omitted));
  field("end", quoted(r.end));
  field("lcdsim_exit_code", std::to_string(r.lcdsim_exit_code));
  if (!r.output_error.empty()) field("output_error", quoted(r.output_error));
  field("exit_status", std::to_string(r.exit_status));
  field("panic", quoted(r.panic));
  if (!r.crash.empty()) field("crash", quoted(r.crash));
  items.clear();
  for (const std::string &f : r.frames) items.push_back(quoted(f));
  field("frames", list(items));
  items.clear();
  for (double t_s : r.frame_times_s) items.push_back(json_seconds(t_s));
  field("frame_times_s", list(items));
  items.clear();
  for (const auto &[file, t_s] : r.snapshots) {
    items.push_back("{\"file\": " + quoted(file) + ", \"t_s\": " + json_seconds(t_s) + "}");
  }
  field("snapshots", list(items));
  items.clear();
  for (const std::string &f : r.failures) items.push_back(quoted(f));
  field("failures", list(items), true);
  return j + "}\n";
}

void BacklightLog::on_pwm_level(sim::Time t, unsigned slice, unsigned channel,
                                std::uint16_t level) {
  if (slice != sim::Pwm::slice_of(sim::wiring::kLcdBl) ||
      channel != sim::Pwm::channel_of(sim::wiring::kLcdBl)) {
    return;
  }
  if (!entries_.empty() && entries_.back().second == level) return;
  const std::pair<double, std::uint16_t> entry{static_cast<double>(t) / 1e9, level};
  if (entries_.size() < keep_) {
    entries_.push_back(entry);
  } else {
    // Full: the last entry follows the latest change, so the final level is always there.
    entries_.back() = entry;
    ++omitted_;
  }
}

}  // namespace lcdsim
