// assert() for the firmware's host build: a failed one stops the run as a panic does on the board.
#include <string>

#include "sdk_board.h"

#include "sim_libc.h"

void sim___assert_fail(const char *assertion, const char *file, unsigned int line,
                       const char *function) {
  // newlib's wording, which the board's build prints before it aborts.
  std::string text = "assertion \"" + std::string(assertion != nullptr ? assertion : "?") +
                     "\" failed: file \"" + std::string(file != nullptr ? file : "?") +
                     "\", line " + std::to_string(line);
  if (function != nullptr) text += ", function: " + std::string(function);
  sim::end_run(sim::Panic{text});
}
