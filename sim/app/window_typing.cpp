#include "window_typing.h"

#include <algorithm>
#include <utility>

#include "window_keys.h"

namespace lcdsim {

namespace {

bool continuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the UTF-8 character that starts with lead: 1 for ASCII and for a stray byte.
std::size_t char_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

bool ConsoleTyping::key_down(std::int32_t keycode, bool repeat) {
  if (keycode == hostkey::kF2) {
    if (!repeat) mode_ = typing() ? Mode::Keys : Mode::Console;
    return true;
  }
  if (!typing()) return false;
  switch (keycode) {
    case hostkey::kEscape:
      if (!repeat) mode_ = Mode::Keys;
      return true;
    case hostkey::kBackspace:
      // A whole character: its continuation bytes and its lead.
      while (!line_.empty() && continuation(static_cast<unsigned char>(line_.back()))) {
        line_.pop_back();
      }
      if (!line_.empty()) line_.pop_back();
      return true;
    case hostkey::kReturn:
    case hostkey::kKeypadEnter:
      sent_ += line_;
      sent_ += '\n';
      line_.clear();
      return true;
    default:
      return false;
  }
}

void ConsoleTyping::text(std::string_view utf8) {
  if (!typing()) return;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = std::min(char_length(lead), utf8.size() - i);
    const bool control = lead < 0x20 || lead == 0x7F;
    // A character is kept whole or not at all.
    if (!control && line_.size() + n <= kMaxLine) line_.append(utf8.substr(i, n));
    i += n;
  }
}

void ConsoleTyping::reset() {
  mode_ = Mode::Keys;
  line_.clear();
  sent_.clear();
}

std::string ConsoleTyping::take_sent() {
  return std::exchange(sent_, std::string());
}

}  // namespace lcdsim
