// The key-script parser on arbitrary text: either events (each a known key, within the time
// limit) or one printable line naming the script and line.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "keys.h"
#include "one_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::istringstream in(std::string(reinterpret_cast<const char *>(data), size));
  const lcdsim::KeyScriptResult result = lcdsim::parse_key_script(in, "keys.txt");
  if (result.events) {
    if (!result.error.empty()) std::abort();
    for (const lcdsim::KeyEvent &e : *result.events) {
      const std::string_view name = lcdsim::key_name(e.gpio);
      if (!lcdsim::find_key(name) || *lcdsim::find_key(name) != e.gpio) std::abort();
      if (e.t > sim::Time{lcdsim::kMaxSeconds} * 1'000'000'000) std::abort();
    }
  } else {
    fuzzcheck::require_one_line(result.error);
    if (result.error.rfind("lcdsim: keys.txt:", 0) != 0) std::abort();
  }
  return 0;
}
