// The SDK's panic, as its default panic function behaves: the banner and the message on the
// console through the C library's puts and printf (here the board's), then the stop, here the end
// of the run with the message as the panic's text.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "board/run_end.h"
#include "pico/platform.h"
#include "sim_libc.h"

void panic(const char *fmt, ...) {
  sim_puts("\n*** PANIC ***\n");
  std::string text;
  if (fmt != nullptr) {
    va_list args;
    va_start(args, fmt);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, fmt, args);
    va_end(args);
    if (n > 0) {
      text.resize(static_cast<std::size_t>(n) + 1);
      std::vsnprintf(text.data(), text.size(), fmt, again);
      text.resize(static_cast<std::size_t>(n));
    }
    va_end(again);
    sim_printf("%s", text.c_str());
    sim_puts("\n");
  }
  // The run's text is the message alone, one line where it ends in a newline.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  sim::end_run(sim::Panic{text.empty() ? "*** PANIC ***" : text});
}

void panic_unsupported(void) {
  panic("not supported");
}

void hard_assertion_failure(void) {
  panic("Hard assert");
}
