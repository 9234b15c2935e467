#include "pico/stdlib.h"

#include <string>
#include <string_view>

#include "sdk_board.h"

using sim::sdk::Call;

// The SDK's console outputs. Both are the simulated board's one console: an object each, so that
// their addresses are what the firmware passes, and nothing in them.
struct stdio_driver {};
stdio_driver_t stdio_uart;
stdio_driver_t stdio_usb;

bool stdio_init_all(void) {
  Call call;
  call.board().console().start();
  call.write_cost();
  return true;
}

void stdio_set_translate_crlf(stdio_driver_t *driver, bool translate) {
  if (driver != &stdio_uart && driver != &stdio_usb) {
    sim::end_run(
        sim::Panic{"stdio_set_translate_crlf: not a console driver (&stdio_uart or &stdio_usb)"});
  }
  Call call;
  call.board().console().set_translate_crlf(translate);
}

void sleep_ms(uint32_t ms) {
  Call call;
  if (ms == 0) {
    call.write_cost();
    return;
  }
  call.board().sleep_ms(ms);
}

void stdio_flush(void) {
  Call call;
  call.board().console().flush();
  call.write_cost();
}

int stdio_getchar_timeout_us(uint32_t timeout_us) {
  Call call;
  const int c = call.board().console_getchar(sim::Time{timeout_us} * 1000);
  // A loop may poll with no timeout at all: the read costs its time.
  if (timeout_us == 0) call.poll_cost();
  return c < 0 ? PICO_ERROR_TIMEOUT : c;
}

int getchar_timeout_us(uint32_t timeout_us) {
  return stdio_getchar_timeout_us(timeout_us);
}

int stdio_putchar_raw(int c) {
  Call call;
  const char byte = static_cast<char>(c);
  call.board().console().write(std::string_view(&byte, 1));
  call.write_cost();
  return c;
}

int putchar_raw(int c) {
  return stdio_putchar_raw(c);
}

int stdio_puts_raw(const char *s) {
  if (s == nullptr) sim::end_run(sim::Panic{"puts_raw: null string"});
  Call call;
  std::string line(s);
  line += '\n';
  sim::Console &console = call.board().console();
  console.write(line);
  console.flush();
  call.write_cost();
  return static_cast<int>(line.size() - 1);
}

int puts_raw(const char *s) {
  return stdio_puts_raw(s);
}
