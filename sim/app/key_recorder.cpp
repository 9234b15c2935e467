#include "key_recorder.h"

#include <utility>

#include "keys.h"
#include "seconds.h"

namespace lcdsim {

namespace {

// Text as a script's type line reads it back.
std::string escaped_text(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '#':
        out += "\\#";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string recorded_key_script(const std::vector<RecordedKey> &keys,
                                const std::vector<RecordedTyping> &typing, sim::Time end,
                                std::string_view ending) {
  const std::string until = seconds_text(end);
  std::string text =
      "# lcdsim --record-keys: the window's key presses and releases and typed lines; the run "
      "ended at " +
      until + " s (" + std::string(ending) + ")\n# replay: --keys FILE --until " + until + "\n";
  std::size_t k = 0, y = 0;
  while (k < keys.size() || y < typing.size()) {
    // Each kind comes in time order; at one time the keys go first.
    if (y == typing.size() || (k < keys.size() && keys[k].t <= typing[y].t)) {
      const RecordedKey &e = keys[k++];
      if (e.t > end) continue;
      text += seconds_text(e.t);
      text += e.held ? " press " : " release ";
      text += key_name(e.gpio);
    } else {
      const RecordedTyping &e = typing[y++];
      if (e.t > end || e.text.empty()) continue;
      text += seconds_text(e.t) + " type " + escaped_text(e.text);
    }
    text += '\n';
  }
  return text;
}

KeyRecorder::KeyRecorder(std::string path) : file_(std::move(path)) {}

void KeyRecorder::add(sim::Time t, unsigned gpio, bool held) {
  events_.push_back({t, static_cast<std::uint8_t>(gpio), held});
}

void KeyRecorder::add_typing(sim::Time t, std::string text) {
  typing_.push_back({t, std::move(text)});
}

std::string KeyRecorder::finish(sim::Time end, std::string_view ending) {
  if (!finished_) {
    finished_ = true;
    file_.write(recorded_key_script(events_, typing_, end, ending));
    file_.commit();
  }
  return error();
}

std::string KeyRecorder::error() const {
  return file_.error().empty() ? "" : "lcdsim: " + file_.error();
}

}  // namespace lcdsim
