#include "key_recorder.h"

#include <utility>

#include "keys.h"
#include "seconds.h"

namespace lcdsim {

std::string recorded_key_script(const std::vector<RecordedKey> &events, sim::Time end,
                                std::string_view ending) {
  const std::string until = seconds_text(end);
  std::string text =
      "# lcdsim --record-keys: the window's key presses and releases; the run ended "
      "at " +
      until + " s (" + std::string(ending) + ")\n# replay: --keys FILE --until " + until + "\n";
  for (const RecordedKey &e : events) {
    if (e.t > end) continue;
    text += seconds_text(e.t);
    text += e.held ? " press " : " release ";
    text += key_name(e.gpio);
    text += '\n';
  }
  return text;
}

KeyRecorder::KeyRecorder(std::string path) : file_(std::move(path)) {}

void KeyRecorder::add(sim::Time t, unsigned gpio, bool held) {
  events_.push_back({t, static_cast<std::uint8_t>(gpio), held});
}

std::string KeyRecorder::finish(sim::Time end, std::string_view ending) {
  if (!finished_) {
    finished_ = true;
    file_.write(recorded_key_script(events_, end, ending));
    file_.commit();
  }
  return error();
}

std::string KeyRecorder::error() const {
  return file_.error().empty() ? "" : "lcdsim: " + file_.error();
}

}  // namespace lcdsim
