#include "board/console.h"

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

void Console::write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (!started_) {
    dropped_ += bytes.size();
    if (notes_ != nullptr) {
      *notes_ << "lcdsim: console not started: dropped \"" << escape_text(bytes) << "\"\n";
    }
    return;
  }
  text_.append(bytes);
  if (out_ != nullptr) {
    out_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (flush_) out_->flush();
  }
}

}  // namespace sim
