// The key-script parser on arbitrary text: either events (each a known key, within the time
// limit, in time order, none after the end but after a wait) and snapshot names that stay
// inside --out, or one printable line naming the script and line.
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <string>

#include "key_script.h"
#include "keys.h"
#include "one_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  constexpr sim::Time kUntil = sim::Time{3600} * 1'000'000'000;
  const lcdsim::KeyScriptResult result = lcdsim::parse_key_script(in, "keys.txt", kUntil);
  if (result.script) {
    if (!result.error.empty()) std::abort();
    // Before the first wait, nothing after the end; after a wait, times count from its text.
    const auto check = [](const lcdsim::PackedKeyEvents &events,
                          const std::vector<lcdsim::TimedSnapshot> &snapshots, sim::Time until) {
      sim::Time last = 0;
      for (const lcdsim::KeyEvent &e : events) {
        const std::string_view name = lcdsim::key_name(e.gpio);
        if (!lcdsim::find_key(name) || *lcdsim::find_key(name) != e.gpio) std::abort();
        if (e.t > until || e.t < last) std::abort();
        last = e.t;
      }
      for (const lcdsim::TimedSnapshot &s : snapshots) {
        if (s.name.find('/') != std::string::npos || s.t > until) std::abort();
        for (char c : s.name) {
          if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) std::abort();
        }
      }
    };
    check(result.script->events, result.script->snapshots, kUntil);
    for (const lcdsim::ScriptWait &w : result.script->waits) {
      if (w.text.empty()) std::abort();
      check(w.events, w.snapshots, std::numeric_limits<sim::Time>::max());
    }
  } else {
    fuzzcheck::require_one_line(result.error);
    if (result.error.rfind("lcdsim: keys.txt:", 0) != 0) std::abort();
  }
  return 0;
}
