// The drawing calls against the plain walk they stand for. Random calls in every format,
// rotation and mirror, clipped and unclipped, on buffers at every alignment, must give the same
// bytes (guard bytes included) and the same console lines in the same order. Needs no test
// framework: the same rounds run on the host and on the board's processor.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

namespace painttest {

// Runs f and returns what it printed on standard output.
using ConsoleCapture = std::function<std::string(const std::function<void()> &f)>;

// rounds images of random size and format, a dozen random calls each, from seed. Returns ""
// when every call matched, else the first mismatch: the image, the call and what differed.
std::string RunDifferential(uint64_t seed, int rounds, const ConsoleCapture &capture);

}  // namespace painttest
