#include "board/console.h"

#include <algorithm>
#include <cstdio>

namespace sim {

std::string escape_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '\r':
        out += "\\r";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\t':
        out += "\\t";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", c);
          out += hex;
        } else {
          out += ch;
        }
    }
  }
  return out;
}

std::string Console::text() const {
  if (tail_.size() <= tail_limit_) return head_ + tail_;
  const std::size_t cut = tail_.size() - tail_limit_;
  return head_ + tail_.substr(cut);
}

std::uint64_t Console::omitted_bytes() const {
  return omitted_ + (tail_.size() > tail_limit_ ? tail_.size() - tail_limit_ : 0);
}

std::string Console::since(std::uint64_t pos) const {
  const std::uint64_t total = total_bytes();
  const std::uint64_t tail_start = total - tail_.size();
  std::string out;
  if (pos < head_.size()) out.append(head_, static_cast<std::size_t>(pos), std::string::npos);
  const std::uint64_t from = std::max(pos, tail_start);
  if (from < total) {
    out.append(tail_, static_cast<std::size_t>(from - tail_start), std::string::npos);
  }
  return out;
}

void Console::drop(std::string_view bytes) {
  dropped_ += bytes.size();
  if (dropped_text_) dropped_text_(bytes);
}

void Console::keep(std::string_view bytes) {
  if (bytes.empty()) return;
  const std::size_t to_head = std::min(bytes.size(), head_limit_ - head_.size());
  head_.append(bytes.substr(0, to_head));
  tail_.append(bytes.substr(to_head));
  // Trimmed once it holds twice what it keeps: each byte is moved at most once.
  if (tail_.size() > 2 * tail_limit_ && tail_.size() > 4096) {
    const std::size_t cut = tail_.size() - tail_limit_;
    tail_.erase(0, cut);
    omitted_ += cut;
  }
  if (out_ != nullptr) out_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void Console::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!started_) return drop(bytes);
  keep(bytes);
  finish_write();
}

void Console::print(std::string_view text) {
  if (text.empty()) return;
  if (!started_) return drop(text);
  if (!crlf_) return write(text);
  // As the SDK's stdio_out_chars_crlf: the runs between the bare "\n"s as they are, each of
  // those as "\r\n".
  std::size_t from = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos;
       at = text.find('\n', at + 1)) {
    const bool after_cr = at > 0 ? text[at - 1] == '\r' : last_cr_;
    if (after_cr) continue;
    keep(text.substr(from, at - from));
    keep("\r\n");
    from = at + 1;
  }
  keep(text.substr(from));
  last_cr_ = text.back() == '\r';
  finish_write();
}

void Console::receive_at(Time t, std::string_view bytes) {
  if (bytes.empty()) return;
  // Nearly always an append: scripts and terminals come in time order.
  auto at = input_.end();
  while (at != input_.begin() && std::prev(at)->t > t) --at;
  input_.insert(at, Input{t, std::string(bytes), 0});
}

int Console::take(Time now) {
  if (!started_ || input_.empty() || input_.front().t > now) return -1;
  Input &in = input_.front();
  const auto c = static_cast<unsigned char>(in.bytes[in.taken++]);
  if (in.taken == in.bytes.size()) input_.pop_front();
  return c;
}

}  // namespace sim
