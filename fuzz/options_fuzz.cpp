// lcdsim's option parser on arbitrary command lines (arguments separated by NUL bytes): either
// options within their limits or one printable line starting "lcdsim: ".
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "one_line.h"
#include "options.h"
#include "seconds.h"
#include "window_scale.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::vector<std::string> args{"lcdsim"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  if (!current.empty()) args.push_back(current);
  // A key script is read from the file it names; the fuzzer names none it could hang on.
  for (const std::string &a : args) {
    if (a.find("/dev/") != std::string::npos || a.find("/proc/") != std::string::npos) return -1;
  }
  std::vector<const char *> argv;
  for (const std::string &a : args) argv.push_back(a.c_str());
  const lcdsim::ParseResult result =
      lcdsim::parse_options(static_cast<int>(argv.size()), argv.data());
  if (result.options) {
    const lcdsim::Options &o = *result.options;
    if (!result.error.empty()) std::abort();
    if (o.heap_bytes > lcdsim::kMaxHeapBytes) std::abort();
    if (o.scale < 1 || o.scale > lcdsim::kMaxWindowScale) std::abort();
    if (!(o.until_s >= 0) || o.until_s > lcdsim::kMaxSeconds) std::abort();
    if (o.speed != 0 && (o.speed < lcdsim::kMinSpeed || o.speed > lcdsim::kMaxSpeed)) std::abort();
  } else {
    fuzzcheck::require_one_line(result.error);
    if (result.error.rfind("lcdsim: ", 0) != 0) std::abort();
  }
  return 0;
}
